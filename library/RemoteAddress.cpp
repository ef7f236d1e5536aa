#include "RemoteAddress.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::remote {

QString withoutCredentials(const QString& text) {
    // Control characters (other than line feeds) are dropped first: inside a
    // scheme they would hide an address from the patterns below.
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c.category() != QChar::Other_Control) result += c;

    // "scheme://user:pass@host": whatever stands before "://", the authority's
    // user part runs to its last "@" before the path.
    thread_local const QRegularExpression schemeForm(QStringLiteral("(://)[^/?#\\s]*@"));
    // The short form "user@host:path" or "user:pass@host:path", as a word of its own.
    thread_local const QRegularExpression shortForm(
        QStringLiteral("(^|[\\s'\"(<\\[=])[^/@:\\s'\"]+(?::[^/@\\s'\"]*)?@(?=[^/@:\\s'\"]+:)"));
    // Secrets in query parameters: the value goes, the name stays.
    thread_local const QRegularExpression tokenQuery(
        QStringLiteral("([?&;](?:[A-Za-z0-9_.\\-]*(?:token|secret|passw(?:or)?d|pwd|api[_\\-]?key|auth|credential|"
                       "signature)[A-Za-z0-9_.\\-]*|key|sig|code)=)[^&#;\\s'\"]*"),
        QRegularExpression::CaseInsensitiveOption);
    result.replace(schemeForm, QStringLiteral("\\1"));
    result.replace(shortForm, QStringLiteral("\\1"));
    result.replace(tokenQuery, QStringLiteral("\\1"));
    return result;
}

QString withoutControlCharacters(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) continue;
            result += QLatin1Char('\n');
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\t') || c.category() != QChar::Other_Control) {
            result += c;
        }
    }
    return result;
}

}  // namespace velmora::remote

namespace velmora::files {

std::optional<QByteArray> readSmallRegularFile(const QString& path, qint64 maxBytes) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) return std::nullopt;
    // Read one byte more than allowed, so a file that grew is noticed; the
    // spare room past the end lets the JSON parser read the bytes in place.
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size) + 65);
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    while (filled <= maxBytes) {
        if (filled == bytes.size()) bytes.resize(qMin<qsizetype>(filled + 65536, maxBytes + 1));
        const ssize_t n = ::read(fd, bytes.data() + filled, std::size_t(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        filled += n;
    }
    if (filled > maxBytes) return std::nullopt;
    bytes.truncate(filled);
    return bytes;
}

bool isReadableRegularFile(const QString& path, qint64 maxBytes) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) return false;
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        total += n;
        if (total > maxBytes) return false;
    }
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace velmora::files
