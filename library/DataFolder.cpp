/*
 * Locates the per-user data folder, reads whole files into buffers with 64 spare bytes, and
 * replaces files atomically through StagedFile. A StagedFile opens an unnamed file in the target
 * folder, or a hidden named one when that is refused. write appends and counts bytes, readAll
 * reads them back by offset, and placeAt flushes the file and moves it over its target. The
 * destructor closes the file and removes any unplaced named one. Built-in resources come from
 * ":/catalog/", or from a test folder set under a mutex.
 */
#include "DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

namespace datafolder {

// The first standard location wins, then the writable one, then the home folder; for example a
// base of "/home/u/.local/share" gives "/home/u/.local/share/velmora".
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
    // On a random-access device the remaining length is known, so the buffer is sized once: a
    // 1000-byte file read from position 200 gives 800 bytes with room for 864.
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
        // A zero or negative count ends the loop; a read error stays in the device's error state
        // for the caller to check.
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
    // A link at the path is replaced, never followed: the file it points to
    // may be anything of the user's.
    StagedFile file(QFileInfo(path).absolutePath());
    // Staging in the target's own folder keeps the final rename within one file system, where it
    // replaces the target in one step.
    if (!file.isOpen()) return file.errorString();
    if (!file.write(bytes.constData(), bytes.size())) return file.errorString();
    return file.placeAt(path);
}

namespace {

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A name in the folder that nothing has yet: prefix plus random letters.
QString freshName(const QString& folder, const QString& prefix) {
    // There are 62 letters and digits; bounded(62) yields indexes 0 to 61, so each of the eight
    // characters is one of them.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = prefix;
    for (int i = 0; i < 8; ++i) name += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return folder + QLatin1Char('/') + name;
}

}  // namespace

StagedFile::StagedFile(const QString& folder) : m_folder(folder) {
    const QByteArray nativeFolder = QFile::encodeName(folder);
    // O_TMPFILE asks for a file with no name in the folder, open to the owner only; O_CLOEXEC
    // keeps launched programs from inheriting it.
    m_fd = ::open(nativeFolder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0) return;
    // No unnamed files here: a hidden named one, removed unless placed.
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        // O_EXCL makes a name clash fail with EEXIST, so up to 16 random names are tried; any
        // other error ends the attempts.
        const QString candidate = freshName(folder, QStringLiteral(".staged-"));
        m_fd = ::open(QFile::encodeName(candidate).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_namedPath = candidate;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (m_fd < 0) m_error = QStringLiteral("Cannot create a file in %1: %2").arg(folder, errnoText(errno));
}

StagedFile::~StagedFile() {
    if (m_fd >= 0) ::close(m_fd);
    // m_namedPath is cleared once the file is placed, so only an unplaced named file is removed
    // here.
    if (!m_namedPath.isEmpty()) ::unlink(QFile::encodeName(m_namedPath).constData());
}

bool StagedFile::write(const char* data, qint64 size) {
    if (m_fd < 0) return false;
    qint64 done = 0;
    // Loops over partial writes and retries on EINTR; m_size grows only after the whole block is
    // written, and readAll relies on it.
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, std::size_t(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = errnoText(errno);
            return false;
        }
        done += n;
    }
    m_size += size;
    return true;
}

std::optional<QByteArray> StagedFile::readAll(qint64 maxBytes) const {
    // The size limit is checked before anything is allocated; pread reads at explicit offsets, so
    // the file position that write left at the end does not matter.
    if (m_fd < 0 || m_size > maxBytes) return std::nullopt;
    constexpr qsizetype kSpare = 64;
    QByteArray bytes;
    bytes.reserve(qsizetype(m_size) + kSpare);
    bytes.resize(qsizetype(m_size));
    qint64 done = 0;
    while (done < m_size) {
        const ssize_t n = ::pread(m_fd, bytes.data() + done, std::size_t(m_size - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        done += n;
    }
    return bytes;
}

std::optional<QString> StagedFile::placeAt(const QString& path) {
    if (m_fd < 0) return m_error;
    if (::fsync(m_fd) != 0) return errnoText(errno);
    const QByteArray target = QFile::encodeName(path);
    if (!m_namedPath.isEmpty()) {
        if (::rename(QFile::encodeName(m_namedPath).constData(), target.constData()) != 0) return errnoText(errno);
        m_namedPath.clear();
        return std::nullopt;
    }
    // Give the unnamed file a temporary name, then move it over the target.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray named = QFile::encodeName(freshName(m_folder, QStringLiteral(".staged-")));
        // Linking the descriptor's /proc entry with AT_SYMLINK_FOLLOW names the open file itself;
        // linkat never overwrites, so a fresh name comes first and rename then moves it over the
        // target.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, named.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return errnoText(errno);
        }
        if (::rename(named.constData(), target.constData()) != 0) {
            // errno is saved first because unlink may change it; removing the temporary name means
            // the failure leaves nothing behind.
            const int err = errno;
            ::unlink(named.constData());
            return errnoText(err);
        }
        return std::nullopt;
    }
    return QStringLiteral("Cannot name the new file in %1").arg(m_folder);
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
