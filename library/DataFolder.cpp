#include "DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

namespace velmora {

namespace datafolder {

QString path() {
    QStringList locations = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    QString base = locations.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                       : locations.first();
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/velmora");
}

QString ensure() {
    const QString p = path();
    QDir().mkpath(p);
    return p;
}

}  // namespace datafolder

namespace files {

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (QFileInfo(file).isDir()) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace files

namespace builtin {

namespace {
QMutex g_mutex;
QString g_override;
}  // namespace

std::optional<QString> resourcePath(const QString& name, const QString& extension) {
    QString overrideDir;
    {
        QMutexLocker lock(&g_mutex);
        overrideDir = g_override;
    }
    const QString fileName = name + QLatin1Char('.') + extension;
    const QString path = overrideDir.isEmpty() ? QStringLiteral(":/catalog/") + fileName
                                               : overrideDir + QLatin1Char('/') + fileName;
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

void setOverrideDirectoryForTesting(const QString& directory) {
    QMutexLocker lock(&g_mutex);
    g_override = directory;
}

}  // namespace builtin

}  // namespace velmora
