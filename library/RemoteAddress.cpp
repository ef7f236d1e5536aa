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
    // The authority's user part runs to its last "@" before the path.
    thread_local const QRegularExpression schemeForm(QStringLiteral("([A-Za-z][A-Za-z0-9+.\\-]*://)[^/\\s]*@"));
    thread_local const QRegularExpression shortForm(QStringLiteral("^[^/@:\\s]+@(?=[^/:\\s]+:)"));
    QString result = text;
    result.replace(schemeForm, QStringLiteral("\\1"));
    if (!result.contains(QLatin1String("://"))) result.remove(shortForm);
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
    // Read one byte more than allowed, so a file that grew is noticed.
    QByteArray bytes;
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

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace velmora::files
