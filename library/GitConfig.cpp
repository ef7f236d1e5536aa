#include "GitConfig.h"

#include "RemoteAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace velmora::gitconfig {

namespace {

// A configuration larger than this is not read.
constexpr qint64 kMaxConfigBytes = 1024 * 1024;
// A ".git" file or a "commondir" file holds one path.
constexpr qint64 kMaxPathFileBytes = 64 * 1024;

// ---------------------------------------------------------------------------
// Locating the configuration file

// Whether `folder` is `path` or a folder above it.
bool holds(const QString& folder, const QString& path) {
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString parentOf(const QString& folder) {
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return QStringLiteral("/");
    return folder.left(slash);
}

// A path read from a file, relative to `base` when it is not absolute.
QString pathFrom(const QString& text, const QString& base) {
    if (QDir::isAbsolutePath(text)) return QDir::cleanPath(text);
    return QDir::cleanPath(base + QLatin1Char('/') + text);
}

// The one path a ".git" file or "commondir" file holds, with its line ends
// removed as git removes them; none when the file is not a small regular file.
std::optional<QString> pathInFile(const QString& file) {
    std::optional<QByteArray> bytes = files::readSmallRegularFile(file, kMaxPathFileBytes);
    if (!bytes) return std::nullopt;
    while (!bytes->isEmpty() && (bytes->back() == '\n' || bytes->back() == '\r')) bytes->chop(1);
    if (bytes->isEmpty() || bytes->contains('\0')) return std::nullopt;
    return QFile::decodeName(*bytes);
}

enum class EntryKind { Missing, Folder, File, Other };

// What a ".git" entry is, its link followed; a link that leads nowhere, a pipe
// or a device is Other. stat() never opens the file, so nothing blocks.
EntryKind kindOf(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return EntryKind::Missing;
    if (::stat(native.constData(), &st) != 0) return EntryKind::Other;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Other;
}

// The configuration file of the git dir a ".git" entry leads to; none when the
// entry is no usable ".git".
std::optional<QString> configOfDotGit(const QString& dotGit, const QString& checkout) {
    QString gitDir;
    switch (kindOf(dotGit)) {
    case EntryKind::Folder:
        gitDir = dotGit;
        break;
    case EntryKind::File: {
        // "gitdir: <path>", the path relative to the checkout's folder.
        const std::optional<QString> text = pathInFile(dotGit);
        const QLatin1String prefix("gitdir: ");
        if (!text || !text->startsWith(prefix) || text->size() == prefix.size()) return std::nullopt;
        gitDir = pathFrom(text->mid(prefix.size()), checkout);
        break;
    }
    default:
        return std::nullopt;
    }
    // A worktree's git dir names the main git dir, which holds the remotes.
    if (const std::optional<QString> common = pathInFile(gitDir + QStringLiteral("/commondir")))
        return pathFrom(*common, gitDir) + QStringLiteral("/config");
    return gitDir + QStringLiteral("/config");
}

// ---------------------------------------------------------------------------
// The "url = " lines

std::optional<QStringList> urlLines(const QByteArray& config) {
    const std::optional<QString> text = files::decodeUtf8(config);
    if (!text) return std::nullopt;
    auto trimmed = [](QStringView s) {
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (!s.isEmpty() && blank(s.front())) s = s.mid(1);
        while (!s.isEmpty() && blank(s.back())) s.chop(1);
        return s;
    };
    const QLatin1String marker("url = ");
    QStringList urls;
    for (QStringView line : QStringView(*text).split(QLatin1Char('\n'))) {
        line = trimmed(line);
        if (line.startsWith(marker)) urls.append(trimmed(line.mid(marker.size())).toString());
    }
    return urls;
}

// ---------------------------------------------------------------------------
// git's syntax, read as git reads it: a file it would refuse gives nothing.

class GitSyntaxReader {
public:
    explicit GitSyntaxReader(const QByteArray& bytes) : m_bytes(bytes) {
        if (m_bytes.startsWith("\xEF\xBB\xBF")) m_at = 3;
    }

    std::optional<QStringList> remoteUrls() {
        QStringList urls;
        bool comment = false;
        for (;;) {
            int c = next();
            if (c == '\n') {
                if (m_eof) return urls;
                comment = false;
                continue;
            }
            if (comment || isSpace(c)) continue;
            if (c == '#' || c == ';') {
                comment = true;
                continue;
            }
            if (c == '[') {
                if (!readSectionHeader()) return std::nullopt;
                continue;
            }
            if (!isAlpha(c)) return std::nullopt;
            QByteArray key(1, toLower(c));
            for (;;) {
                c = next();
                if (m_eof || !isKeyChar(c)) break;
                key += toLower(c);
            }
            while (c == ' ' || c == '\t') c = next();
            if (c == '\n') {
                // A key without a value; the line (and maybe the file) ends here.
                if (m_eof) return urls;
                continue;
            }
            if (c != '=') return std::nullopt;
            std::optional<QByteArray> value = readValue();
            if (!value) return std::nullopt;
            if (key == "url" && m_inRemote && !value->isEmpty()) urls.append(QString::fromUtf8(*value));
            if (m_eof) return urls;
        }
    }

private:
    static bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isKeyChar(int c) { return isAlpha(c) || (c >= '0' && c <= '9') || c == '-'; }
    static char toLower(int c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

    // The next byte; "\r\n" reads as "\n", and the end of the file as a last "\n".
    int next() {
        if (m_at >= m_bytes.size()) {
            m_eof = true;
            return '\n';
        }
        int c = quint8(m_bytes[m_at++]);
        if (c == '\r' && m_at < m_bytes.size() && m_bytes[m_at] == '\n') c = quint8(m_bytes[m_at++]);
        return c;
    }

    // After "[": "name]", "name.sub]" (the old form) or "name "sub"]".
    bool readSectionHeader() {
        QByteArray name;
        for (;;) {
            int c = next();
            if (m_eof) return false;
            if (c == ']') {
                // The old form [section.subsection] is read in lower case, as git does.
                const qsizetype dot = name.indexOf('.');
                setSection(dot < 0 ? name : name.left(dot), dot < 0 ? std::optional<QByteArray>()
                                                                    : std::optional<QByteArray>(name.mid(dot + 1)));
                return true;
            }
            if (isSpace(c)) return readQuotedSubsection(name, c);
            if (!isKeyChar(c) && c != '.') return false;
            name += toLower(c);
        }
    }

    bool readQuotedSubsection(const QByteArray& name, int c) {
        do {
            if (c == '\n') return false;
            c = next();
        } while (isSpace(c));
        if (c != '"') return false;
        QByteArray subsection;
        for (;;) {
            c = next();
            if (c == '\n') return false;
            if (c == '"') break;
            if (c == '\\') {
                c = next();
                if (c == '\n') return false;
            }
            subsection += char(c);
        }
        if (next() != ']') return false;
        setSection(name, subsection);
        return true;
    }

    void setSection(const QByteArray& name, const std::optional<QByteArray>& subsection) {
        m_inRemote = name == "remote" && subsection && !subsection->isEmpty();
    }

    // After "=": the value to the end of its line.
    std::optional<QByteArray> readValue() {
        QByteArray value;
        bool quote = false;
        bool comment = false;
        int spaces = 0;
        for (;;) {
            int c = next();
            if (c == '\n') {
                if (quote) return std::nullopt;
                return value;
            }
            if (comment) continue;
            if (isSpace(c) && !quote) {
                if (!value.isEmpty()) ++spaces;
                continue;
            }
            if (!quote && (c == ';' || c == '#')) {
                comment = true;
                continue;
            }
            for (; spaces > 0; --spaces) value += ' ';
            if (c == '\\') {
                c = next();
                switch (c) {
                case '\n':  // a continued line (at the end of the file, the value ends)
                    continue;
                case 't': c = '\t'; break;
                case 'b': c = '\b'; break;
                case 'n': c = '\n'; break;
                case '\\':
                case '"': break;
                default: return std::nullopt;
                }
                value += char(c);
                continue;
            }
            if (c == '"') {
                quote = !quote;
                continue;
            }
            value += char(c);
        }
    }

    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    bool m_eof = false;
    bool m_inRemote = false;
};

}  // namespace

std::optional<QString> configPath(const QString& folder, const Options& options) {
    const QString start = QFileInfo(folder).canonicalFilePath();
    if (start.isEmpty()) return std::nullopt;
    if (options.location == Location::FolderItself) return start + QStringLiteral("/.git/config");

    QStringList stops;
    for (const QString& stop : options.stopAt) {
        const QString resolved = QFileInfo(stop).canonicalFilePath();
        if (!resolved.isEmpty()) stops.append(resolved);
    }
    for (QString dir = start;;) {
        for (const QString& stop : stops)
            if (holds(dir, stop)) return std::nullopt;
        const QString dotGit = (dir == QLatin1String("/") ? QString() : dir) + QStringLiteral("/.git");
        // The nearest ".git" is the checkout, usable or not: a broken one ends
        // the walk rather than handing it to a checkout further up.
        if (kindOf(dotGit) != EntryKind::Missing) return configOfDotGit(dotGit, dir);
        if (dir == QLatin1String("/")) return std::nullopt;
        dir = parentOf(dir);
    }
}

std::optional<QStringList> remoteUrls(const QString& folder, const Options& options) {
    const std::optional<QString> path = configPath(folder, options);
    if (!path) return std::nullopt;
    const std::optional<QByteArray> bytes = files::readSmallRegularFile(*path, kMaxConfigBytes);
    if (!bytes) return std::nullopt;
    return parseRemoteUrls(*bytes, options.syntax);
}

std::optional<QStringList> parseRemoteUrls(const QByteArray& config, Syntax syntax) {
    if (syntax == Syntax::UrlLines) return urlLines(config);
    return GitSyntaxReader(config).remoteUrls();
}

}  // namespace velmora::gitconfig
