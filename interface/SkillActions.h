#pragma once

// Plain values and helpers of the skill actions: the buttons of the action row
// as the detail pane draws them, the process-wide set of installs in flight,
// the checks a deletion makes at delete time and the way a folder is revealed
// in the file manager. No widgets.

#include "Expected.h"
#include "Skill.h"
#include "SkillInstaller.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QDBusConnection;

namespace velmora {

// One button of the action row under a skill's details.
struct SkillActionButton {
    enum class Kind {
        Reveal,         // "Open": reveals the skill folder in the file manager
        OpenSkillFile,  // "SKILL.md"
        OpenGitHub,     // "GitHub"
        Share,          // "Share": a share button; `shareText` is the item shared
        CrossInstall,   // "Install on Claude" / "Install on Codex"
        Delete,         // "Delete": asks for confirmation
        InstallClaude,  // catalog install for Claude
        InstallCodex,   // catalog install for Codex
    };
    enum class Role { Normal, Destructive, Prominent };

    Kind kind = Kind::Reveal;
    QString title;
    QString symbolName;  // a system symbol name ("folder", "doc.text", ...)
    Role role = Role::Normal;
    bool enabled = true;
    QString accessibilityLabel;  // empty: the title
    QString accessibilityHint;   // empty: none
    // The text a Share button shares; none for the other kinds.
    std::optional<QString> shareText;
    // What pressing the button does. For Share it records the press (the view
    // shows the share picker with `shareText` itself).
    std::function<void()> action;
};

// The installs that run in this process, one entry per (skill id, agent), so
// that a second install of the same skill for the same agent does nothing while
// the first runs, whichever view state started it. Main thread only.
namespace installsInFlight {
bool contains(const QString& skillId, SkillInstaller::Target target);
// False when the pair was already in flight (nothing is added).
bool insert(const QString& skillId, SkillInstaller::Target target);
void remove(const QString& skillId, SkillInstaller::Target target);
}  // namespace installsInFlight

namespace skillfiles {

// The path cleaned of "." and ".." components (links are not resolved) when it
// is absolute and a direct child of ~/.codex/skills, ~/.claude/skills or
// ~/.agents/skills under `home`; none otherwise.
std::optional<QString> deletableSkillEntry(const QString& path, const QString& home);

// Removes the entry of an installed skill as it is on disk now: a symbolic link
// is unlinked (its destination stays), a real folder goes to the Trash, anything
// else is refused. Never removes recursively and never deletes outright. The
// error is the text shown to the user.
Expected<bool> removeInstalledSkillEntry(const QString& cleanedPath);

// Moves a file or folder to the user's Trash. Succeeds only when the item ended
// up inside a Trash "files" folder.
Expected<QString> moveToTrash(const QString& path);

// Reveals a file in the file manager: org.freedesktop.FileManager1.ShowItems on
// the session bus, asynchronously; on an error, after `timeoutMs` or without a
// session bus, the parent folder is opened instead. `context` bounds the wait.
void revealInFileManager(const QString& path, QObject* context, int timeoutMs = 1500);
// The same on a given bus connection.
void revealInFileManager(const QString& path, QObject* context, int timeoutMs, QDBusConnection bus);

}  // namespace skillfiles

}  // namespace velmora
