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

QByteArray readRest(QIODevice& device) {
    constexpr qsizetype kSpare = 64;  // the JSON parser reads up to 64 bytes past the end
    const qint64 expected = device.isSequential() ? 0 : device.size() - device.pos();
    if (expected <= 0) {
        QByteArray bytes = device.readAll();
        bytes.reserve(bytes.size() + kSpare);
        return bytes;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(expected) + kSpare);
    bytes.resize(qsizetype(expected));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const qint64 n = device.read(bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += qsizetype(n);
    }
    bytes.resize(got);
    // A file that grew while it was read: take the rest too.
    if (!device.atEnd()) bytes += device.readAll();
    return bytes;
}

std::optional<QByteArray> readAll(const QString& path) {
    if (QFileInfo(path).isDir()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = readRest(file);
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
