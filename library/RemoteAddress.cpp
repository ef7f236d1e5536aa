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

QString Address::text() const {
    if (shortForm) return authority + QLatin1Char(':') + path;
    return scheme + QStringLiteral("://") + authority + path;
}

std::optional<Address> splitAddress(const QString& value) {
    QString text;
    text.reserve(value.size());
    for (const QChar c : value)
        if (c.category() != QChar::Other_Control) text += c;
    // Everything from the first "?" or "#" on is query or fragment: even a
    // user part cannot hold them, so nothing before them is cut off wrongly.
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')})
        if (const qsizetype at = text.indexOf(mark); at >= 0) text.truncate(at);

    Address address;
    QStringView rest = text;
    QStringView authority;
    // A scheme is a letter, then letters, digits, "+", "-" and "."; before a
    // "://" anything else is no scheme, and the value is read in the short form.
    auto isScheme = [](QStringView s) {
        if (s.isEmpty() || !s.front().isLetter() || s.front().unicode() > 127) return false;
        for (const QChar c : s)
            if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
                                       c == QLatin1Char('.')))
                return false;
        return true;
    };
    if (const qsizetype scheme = text.indexOf(QLatin1String("://")); scheme >= 0 && isScheme(rest.left(scheme))) {
        address.scheme = text.left(scheme);
        rest = rest.mid(scheme + 3);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        authority = slash < 0 ? rest : rest.left(slash);
        address.path = slash < 0 ? QString() : rest.mid(slash).toString();
        if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) authority = authority.mid(at + 1);
    } else {
        // git's short form: a ":" after the host and before any "/"; without
        // one the value is a local path.
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QStringView head = slash < 0 ? rest : rest.left(slash);
        const qsizetype at = head.lastIndexOf(QLatin1Char('@'));
        const qsizetype colon = head.indexOf(QLatin1Char(':'), at + 1);
        if (colon < 0) return std::nullopt;
        authority = rest.mid(at + 1, colon - at - 1);
        address.path = rest.mid(colon + 1).toString();
        address.shortForm = true;
    }

    // The host, and a port of digits only.
    QStringView host = authority;
    QStringView port;
    bool hasPort = false;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0) return std::nullopt;
        host = authority.left(close + 1);
        const QStringView after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) return std::nullopt;
            port = after.mid(1);
            hasPort = true;
        }
    } else if (const qsizetype colon = authority.indexOf(QLatin1Char(':')); colon >= 0) {
        host = authority.left(colon);
        port = authority.mid(colon + 1);
        hasPort = true;
    }
    if (hasPort && address.shortForm) return std::nullopt;
    for (const QChar c : port)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    // A host name of letters, digits, "-", "_" and "."; an address in brackets
    // of hexadecimal digits, ":" and ".". Anything else (a "%" of an encoded
    // "@", a space) is no host.
    auto isHostCharacter = [bracketed = host.startsWith(QLatin1Char('['))](QChar c) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (bracketed) return alnum || u == ':' || u == '.' || u == '[' || u == ']';
        return alnum || u == '-' || u == '_' || u == '.';
    };
    for (const QChar c : host)
        if (!isHostCharacter(c)) return std::nullopt;
    address.authority = authority.toString();
    address.host = host.toString();
    return address;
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
