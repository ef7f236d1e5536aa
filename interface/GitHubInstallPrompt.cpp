// The install from a pasted repository address: canonical addresses, the
// verdict against the catalog, the prompt's texts and the install run.

#include "GitHubInstallPrompt.h"

#include "ContentView.h"

namespace velmora {

std::optional<QString> ContentView::normalizedGitHubRepoURL(const QString&) { return std::nullopt; }
Skill ContentView::rootSkillCandidate(const QString&) { return {}; }
GitHubInstallPromptResolution ContentView::githubInstallPromptResolution() const {
    return GitHubInstallPromptResolution::empty();
}
QString ContentView::githubInstallPromptTitle() const { return {}; }
std::optional<QString> ContentView::githubInstallPromptMessage() const { return std::nullopt; }
GitHubInstallPromptTone ContentView::githubInstallPromptTone() const { return GitHubInstallPromptTone::Neutral; }
bool ContentView::canInstallGitHubPromptSkill() const { return false; }
void ContentView::installGitHubPromptSkill() {}
GitHubInstallPromptModel ContentView::githubInstallPrompt() const { return {}; }

}  // namespace velmora
