#pragma once

// Installs catalog skills for an agent (a git clone into the repository cache
// plus a symbolic link in the agent's skills folder) and links an installed
// skill into the other agent's folder.

#include "Expected.h"
#include "Skill.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

namespace velmora {

class SkillInstaller {
public:
    SkillInstaller() = delete;

    enum class Target { Claude, Codex };
    static QString targetName(Target target);  // "Claude", "Codex" (also the "target" signal parameter)
    // The agent's skills folder under the home folder: ~/.claude/skills or ~/.codex/skills.
    static QString skillsFolder(Target target);

    enum class InstallResult { Installed, AlreadyInstalled };

    struct InstallationSpec {
        QString repoURL;            // the code host's HTTPS base address + owner/repo
        QString repoCacheName;      // "owner--repo"
        QString skillRelativePath;  // "." or a relative folder inside the clone
        QString targetName;         // folder name in the agent's skills folder
        bool operator==(const InstallationSpec&) const = default;
    };

    // The description texts of the installer's own errors.
    static QString invalidGitHubURLText();        // "Invalid GitHub URL"
    static QString invalidInstallCommandText();   // "Could not read install path"
    static QString missingGitText();              // "Git is not available"
    static QString missingSkillFileText();        // "Installed repo has no SKILL.md"
    static QString installFailedText();           // "Install failed"

    // Installs off the main thread; the error is the text shown to the user.
    static QFuture<Expected<InstallResult>> install(const Skill& skill, Target target);
    // The same on the calling thread (blocks while git runs).
    static Expected<InstallResult> installBlocking(const Skill& skill, Target target);
    // Synchronous file test; never fails. True when the agent's entry holds
    // SKILL.md and is not known to be another repository's skill. It is known
    // to be when its folder (links resolved) lies in a git checkout, a clone
    // or a worktree of one, whose remotes name repositories on the code host
    // and none of them this skill's. A plain copy, a folder in no checkout, a
    // checkout without a remote on the code host and a checkout of the user's
    // own folders (home, an agent's folder or its skills folder, or a folder
    // above one, as a dotfiles repository is) count as installed. Another
    // repository's skill of the same name makes install() fail with "Skill
    // already exists at target".
    static bool isInstalled(const Skill& skill, Target target);
    static Expected<InstallationSpec> installationSpec(const Skill& skill);

    // Steps, exposed for tests.
    static std::optional<std::pair<QString, QString>> repoParts(const QString& githubUrl);
    // A name the code host accepts for an owner or a repository: letters, digits,
    // '.', '-' and '_', and neither "." nor "..".
    static bool isValidRepoName(const QString& name);
    // One path component: no "/", not "." or ".."; trailing slashes are dropped.
    static std::optional<QString> targetName(const QString& installCmd);
    // "." or a relative path without ".." components; none when unusable.
    static std::optional<QString> skillRelativePath(const QString& installCmd, const QString& repoName);
    // The first of /usr/bin/git, /opt/homebrew/bin/git and /usr/local/bin/git
    // that is an executable file; no search path is used.
    static std::optional<QString> gitExecutablePath();
    // Runs git with standard input closed, both output streams in one pipe read
    // while it runs, GIT_TERMINAL_PROMPT=0 and a time limit. None on success,
    // otherwise the error text (user names and passwords removed).
    static std::optional<QString> runGit(const QStringList& arguments);

    // Test hooks: the places where git is looked for, and git's time limit
    // (empty list / zero: the defaults again).
    static void setGitCandidatesForTesting(const QStringList& paths);
    static void setGitTimeLimitForTesting(std::chrono::milliseconds limit);
};

class LocalSkillCrossInstaller {
public:
    LocalSkillCrossInstaller() = delete;

    static QString missingSourceSkillText();  // "Local skill is missing SKILL.md"
    static QString targetExistsText();        // "Skill already exists at target"

    // Links an installed skill into the target agent's folder. Synchronous; call
    // it from a background task.
    static Expected<SkillInstaller::InstallResult> install(const Skill& installed, SkillInstaller::Target target);
    static Expected<SkillInstaller::InstallResult> install(const Skill& installed, const QString& targetRoot);
};

}  // namespace velmora
