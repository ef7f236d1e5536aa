// The installs in flight, the checks and steps of deleting an installed skill,
// the Trash and revealing a folder in the file manager.

#include "SkillActions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

// Made on first use and shared by every caller; it has no lock, so every call must come from the
// main thread.
QSet<QString>& inFlight() {
    static QSet<QString> installs;
    return installs;
}

// The target name and the id are joined by a newline character, so one id under two agents gives
// two distinct keys.
QString inFlightKey(const QString& skillId, SkillInstaller::Target target) {
    return SkillInstaller::targetName(target) + QLatin1Char('\n') + skillId;
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Uses lstat, so a symbolic link counts as existing even when its destination is gone.
bool entryExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A path inside a freedesktop Trash's "files" folder: the home Trash
// (<data>/Trash/files) or a volume's (.Trash/<uid>/files, .Trash-<uid>/files).
bool isInsideTrashFiles(const QString& path) {
    // Example: <data>/Trash/files/foo passes at the "Trash" name, and /vol/.Trash/<uid>/files/foo
    // passes on the last check after two steps up; cdUp fails when the parent folder cannot be
    // entered, so a path whose folders do not exist is rejected.
    const QFileInfo item(path);
    const QDir files(item.absolutePath());
    if (files.dirName() != QLatin1String("files")) return false;
    QDir trash = files;
    if (!trash.cdUp()) return false;
    const QString name = trash.dirName();
    if (name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-"))) return true;
    QDir volume = trash;
    return volume.cdUp() && volume.dirName() == QLatin1String(".Trash");
}

}  // namespace

namespace installsInFlight {

bool contains(const QString& skillId, SkillInstaller::Target target) {
    return inFlight().contains(inFlightKey(skillId, target));
}

// A caller that gets true is the first starter and must call remove when its install ends, or
// later installs of the same pair keep returning false here.
bool insert(const QString& skillId, SkillInstaller::Target target) {
    const QString key = inFlightKey(skillId, target);
    if (inFlight().contains(key)) return false;
    inFlight().insert(key);
    return true;
}

void remove(const QString& skillId, SkillInstaller::Target target) { inFlight().remove(inFlightKey(skillId, target)); }

}  // namespace installsInFlight

namespace skillfiles {

std::optional<QString> deletableSkillEntry(const QString& path, const QString& home) {
    if (path.isEmpty() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) return std::nullopt;
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) return std::nullopt;
    // Cleaned as text: "." and ".." components go, links are not resolved.
    const QString cleaned = QDir::cleanPath(path);
    const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
    // No slash, or only the leading one (as in "/foo"), means the entry has no parent below the
    // root, so it cannot sit inside a skills folder.
    if (slash <= 0) return std::nullopt;
    const QString name = cleaned.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return std::nullopt;
    const QString parent = cleaned.left(slash);
    // Only a direct child matches: with home /home/u, /home/u/.claude/skills/a/../b cleans to
    // /home/u/.claude/skills/b and is returned, while /home/u/.claude/skills itself or
    // /home/u/.claude/skills/b/c has the wrong parent; home is cleaned too, so a trailing slash on
    // it does not matter.
    for (const char* folder : {"/.codex/skills", "/.claude/skills", "/.agents/skills"}) {
        if (parent == QDir::cleanPath(home + QLatin1String(folder))) return cleaned;
    }
    return std::nullopt;
}

Expected<bool> removeInstalledSkillEntry(const QString& cleanedPath) {
    const QByteArray native = QFile::encodeName(cleanedPath);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) return Expected<bool>::failure(errnoText(errno));
    if (S_ISLNK(info.st_mode)) {
        // Only the link goes; the folder it leads to stays.
        if (::unlink(native.constData()) != 0) return Expected<bool>::failure(errnoText(errno));
        return true;
    }
    if (S_ISDIR(info.st_mode)) {
        const Expected<QString> trashed = moveToTrash(cleanedPath);
        if (!trashed.ok()) return Expected<bool>::failure(trashed.error());
        return true;
    }
    // Regular files, sockets and other kinds of entry are refused with the ENOTDIR text, and
    // nothing is removed.
    return Expected<bool>::failure(errnoText(ENOTDIR));
}

Expected<QString> moveToTrash(const QString& path) {
    // Without the data folder, moving to the Trash may "succeed" by moving the
    // item somewhere else; make sure the home Trash can be made.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) QDir().mkpath(data);

    QFile file(path);
    if (!file.moveToTrash()) {
        const QString reason = file.errorString();
        return Expected<QString>::failure(reason.isEmpty() ? QStringLiteral("Could not move the skill to the Trash")
                                                           : reason);
    }
    // QFile::moveToTrash sets the file name to the new location, so this is where the item
    // actually went.
    const QString movedTo = QFileInfo(file.fileName()).absoluteFilePath();
    // Success needs all three: a new path, one inside a Trash "files" folder, and an entry there
    // now.
    if (movedTo != path && isInsideTrashFiles(movedTo) && entryExists(movedTo)) return movedTo;

    // It went somewhere else (a "files" folder in the working directory): put
    // it back where it was and drop the record written beside it.
    QString text = QStringLiteral("Could not move the skill to the Trash");
    // The item is put back only when it exists at the new place and nothing has taken the old
    // path, so the rename never overwrites an entry.
    if (movedTo != path && entryExists(movedTo) && !entryExists(path)) {
        if (::rename(QFile::encodeName(movedTo).constData(), QFile::encodeName(path).constData()) != 0) {
            text += QStringLiteral(": it was moved to ") + movedTo;
        } else {
            const QFileInfo moved(movedTo);
            QDir root(moved.absolutePath());
            root.cdUp();
            // The record sits in the info folder beside files as <name>.trashinfo; rmdir removes
            // info and files only when they are empty, so any other items there stay.
            QFile::remove(root.filePath(QStringLiteral("info/") + moved.fileName() + QStringLiteral(".trashinfo")));
            root.rmdir(QStringLiteral("info"));
            root.rmdir(QStringLiteral("files"));
        }
    }
    return Expected<QString>::failure(text);
}

void revealInFileManager(const QString& path, QObject* context, int timeoutMs) {
    revealInFileManager(path, context, timeoutMs, QDBusConnection::sessionBus());
}

void revealInFileManager(const QString& path, QObject* context, int timeoutMs, QDBusConnection bus) {
    const QString parent = QFileInfo(path).absolutePath();
    const auto openParent = [parent]() { QDesktopServices::openUrl(QUrl::fromLocalFile(parent)); };
    if (!bus.isConnected() || !context) {
        openParent();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, sent here as an empty string.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The watcher is a child of context and the connection uses context as receiver, so destroying
    // context drops both the watcher and the fallback; a reply that does not come within timeoutMs
    // arrives as an error, which opens the parent.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, openParent]() {
        watcher->deleteLater();
        if (watcher->isError()) openParent();
    });
}

}  // namespace skillfiles

}  // namespace velmora
