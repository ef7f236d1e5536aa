/*
 * Finds the application's resource files. candidates lists the built-in resource path and, in
 * development builds, a file in the development folder. path returns the first candidate that
 * exists, accepting a development file only when isTrustedDevelopmentFile passes, and read returns
 * that file's bytes.
 */
#include "AppResource.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::views::AppResource {

QStringList candidates(const QString& name, const QString& extension) {
    const QString fileName = name + QLatin1Char('.') + extension;
    QStringList list{QStringLiteral(":/resources/") + fileName};
#ifdef VELMORA_DEV_RESOURCES_DIR
    list << QStringLiteral(VELMORA_DEV_RESOURCES_DIR "/") + fileName;
#endif
    return list;
}

bool isTrustedDevelopmentFile(const QString& path) {
    struct stat st {};
    // lstat does not follow symbolic links, so a link fails the S_ISREG test even when it points
    // to a regular file; a path that cannot be examined is rejected.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & S_IWOTH) == 0;
}

std::optional<QString> path(const QString& name, const QString& extension) {
    for (const QString& candidate : candidates(name, extension)) {
        if (candidate.startsWith(QLatin1Char(':'))) {
            if (QFileInfo(candidate).isFile()) return candidate;
        } else if (isTrustedDevelopmentFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> read(const QString& name, const QString& extension) {
    const auto found = path(name, extension);
    if (!found) return std::nullopt;
    QFile file(*found);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

}  // namespace velmora::views::AppResource
