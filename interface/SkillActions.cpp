// ContentView's skill actions: installs, links into the other agent's folder,
// sharing, the keyboard actions, the action row and deleting an installed skill.

#include "ContentView.h"

namespace velmora {

struct ContentView::ActionsState {};

ContentView::ActionsState& ContentView::actions() const {
    if (!m_actions) m_actions = std::make_shared<ActionsState>();
    return *m_actions;
}

void ContentView::installSkill(const Skill&, SkillInstaller::Target) {}
void ContentView::setInstallState(const SkillInstallState& state, SkillInstaller::Target target) {
    if (target == SkillInstaller::Target::Codex) setCodexInstallState(state);
    else setClaudeInstallState(state);
}
const SkillInstallState& ContentView::installState(SkillInstaller::Target target) const {
    return target == SkillInstaller::Target::Codex ? m_codexInstallState : m_claudeInstallState;
}
std::optional<SkillInstaller::Target> ContentView::crossInstallTarget(const Skill&) const { return std::nullopt; }
void ContentView::crossInstallSkill(const Skill&, SkillInstaller::Target) {}
QString ContentView::crossInstallButtonTitle(SkillInstaller::Target) const { return {}; }
QString ContentView::crossInstallAccessibilityLabel(const Skill&, SkillInstaller::Target) { return {}; }
std::optional<QString> ContentView::skillShareText(const Skill&) { return std::nullopt; }
void ContentView::trackSkillShareStarted(const Skill&, const QString&) {}
UsageParameters ContentView::analyticsParameters(const Skill&, std::optional<SkillInstaller::Target>,
                                                 const std::optional<QString>&) const {
    return {};
}
bool ContentView::openSkillMd() { return false; }
bool ContentView::openInFinder() { return false; }
bool ContentView::openGitHub() { return false; }
bool ContentView::copyInstall(InstallTarget) { return false; }
bool ContentView::copyPath() { return false; }
bool ContentView::copyGithubURL() { return false; }
QList<SkillActionButton> ContentView::actionButtons(const Skill&) { return {}; }
QList<SkillActionButton> ContentView::actionButtons() { return {}; }
QStringList ContentView::actionErrorLines() const { return {}; }
void ContentView::requestDeleteInstalledSkill(const Skill& skill) {
    UpdateScope scope(*this);
    setDeleteError(std::nullopt);
    setSkillPendingDelete(skill);
}
QString ContentView::deleteConfirmationTitle() const { return {}; }
QString ContentView::deleteConfirmationMessage() const { return {}; }
void ContentView::confirmDelete() {}
void ContentView::cancelDelete() { setSkillPendingDelete(std::nullopt); }
bool ContentView::isSafeInstalledSkillURL(const QString&) { return false; }
void ContentView::deleteInstalledSkill(const Skill&) {}

}  // namespace velmora
