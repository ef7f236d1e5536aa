#pragma once

// The install prompt for a pasted repository address: reducing the text to one
// canonical address, the record built for a repository the catalog lacks, the
// prompt's tone and the plain value the prompt view draws, and the lookup table
// from canonical address to the catalog records that carry it.

#include "Skill.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

// The colour of the prompt's status title.
enum class GitHubInstallPromptTone { Neutral, Success, Error };

// Everything the prompt view shows, computed by ContentView::githubInstallPrompt().
struct GitHubInstallPromptModel {
    QString urlText;       // the field's text (githubInstallURLText)
    bool installCodex = true;
    bool installClaude = true;
    QString title;         // empty: no title line
    std::optional<QString> message;
    GitHubInstallPromptTone tone = GitHubInstallPromptTone::Neutral;
    bool showInstallControls = false;  // the toggles and the Install button show
    bool canInstall = false;           // Install may be pressed
    bool isInstalling = false;
    QString buttonTitle;  // "Installing..." while installing, else "Install"

    bool operator==(const GitHubInstallPromptModel&) const = default;
};

namespace githubaddress {

// The canonical repository address of a pasted text: https://<code host>/owner/repo,
// keeping a port, without user name, password, query, fragment, trailing "/"
// or ".git". None when the text is not the address of one repository of the
// code host (the scheme must be "http" or "https" as typed; owner and
// repository are letters, digits, ".", "-" and "_", not "." or "..").
std::optional<QString> normalizedRepoURL(const QString& text);

// The record installed for a repository that the catalog does not list.
Skill rootSkillCandidate(const QString& canonicalAddress);

// Catalog records by canonical address: how many records carry an address and
// the first of them. Built once per published list, off the main thread.
class RepoIndex {
public:
    struct Entry {
        qsizetype count = 0;
        qsizetype first = -1;  // index into the list
    };

    static std::shared_ptr<const RepoIndex> build(const QList<Skill>& skills);

    const QList<Skill>& skills() const { return m_skills; }
    // Entry of an address; count 0 when no record carries it.
    Entry lookup(const QString& canonicalAddress) const { return m_entries.value(canonicalAddress); }

private:
    QList<Skill> m_skills;  // kept alive: its storage identifies the list
    QHash<QString, Entry> m_entries;
};

using RepoIndexPtr = std::shared_ptr<const RepoIndex>;

}  // namespace githubaddress

}  // namespace velmora
