#include "ReadmeLoader.h"

#include "DataFolder.h"
#include "HttpClient.h"
#include "RemoteAddress.h"
#include "Settings.h"
#include "Text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <array>
#include <cstdio>
#include <list>

namespace velmora {

namespace {

constexpr int kTimeoutMs = 12000;
// A README is markdown text; anything larger than this is not one we show.
constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;
// Characters as a reader sees them (extended grapheme clusters).
constexpr int kMaxCharacters = 20000;
// A cached README holds at most kMaxCharacters characters; no real one is larger.
constexpr qint64 kMaxCacheBytes = 1024 * 1024;

const std::array<const char*, 2> kBranches = {"main", "master"};
const std::array<const char*, 4> kFileNames = {"README.md", "README.mdx", "README.txt", "README"};

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The in-memory table of recent texts: at most kRecentEntries texts and
// kRecentCharacters characters in all.
constexpr int kRecentEntries = 96;
constexpr qsizetype kRecentCharacters = 4 * 1024 * 1024;

class RecentTexts {
public:
    std::optional<QString> find(const QString& path) {
        QMutexLocker lock(&m_mutex);
        auto it = m_index.find(path);
        if (it == m_index.end()) return std::nullopt;
        m_order.splice(m_order.begin(), m_order, *it);  // now the most recent
        return m_order.front().second;
    }
    bool contains(const QString& path) {
        QMutexLocker lock(&m_mutex);
        return m_index.contains(path);
    }
    void insert(const QString& path, const QString& text) {
        QMutexLocker lock(&m_mutex);
        if (text.size() > kRecentCharacters) return;
        if (auto it = m_index.find(path); it != m_index.end()) {
            m_characters -= (*it)->second.size();
            m_order.erase(*it);
            m_index.erase(it);
        }
        m_order.emplace_front(path, text);
        m_index.insert(path, m_order.begin());
        m_characters += text.size();
        while (m_order.size() > size_t(kRecentEntries) || m_characters > kRecentCharacters) {
            m_characters -= m_order.back().second.size();
            m_index.remove(m_order.back().first);
            m_order.pop_back();
        }
    }
    void clear() {
        QMutexLocker lock(&m_mutex);
        m_order.clear();
        m_index.clear();
        m_characters = 0;
    }

private:
    using Entry = std::pair<QString, QString>;  // cache path, text
    QMutex m_mutex;
    std::list<Entry> m_order;  // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
    qsizetype m_characters = 0;
};

RecentTexts& recentTexts() {
    static RecentTexts table;
    return table;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The first `count` grapheme clusters of the text (the whole text when shorter).
QString firstCharacters(const QString& text, int count) {
    // A cluster holds at least one code unit, so a text of at most `count` code
    // units has at most `count` clusters.
    if (text.size() <= count) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        end = next;
    }
    return text.left(end);
}

// A path segment of the repository address as it is sent: every character
// outside the unreserved set percent-encoded, so a "/", "?" or "#" in the
// outside text stays inside its segment.
QString encodedSegment(const QString& segment) {
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QUrl appendSegments(const QUrl& base, const QStringList& segments) {
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    for (const QString& s : segments) path += QLatin1Char('/') + encodedSegment(s);
    QUrl url = base;
    url.setPath(path, QUrl::StrictMode);
    return url;
}

}  // namespace

QString ReadmeLoader::cacheKey(const Skill& skill) {
    return QString::fromLatin1(QCryptographicHash::hash(skill.id().toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString ReadmeLoader::cacheURL(const Skill& skill) {
    return datafolder::path() + QStringLiteral("/readmes/") + cacheKey(skill) + QStringLiteral(".md");
}

std::optional<QUrl> ReadmeLoader::rawBaseURL(const Skill& skill) {
    const QUrl url(skill.githubUrl(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const Settings& settings = Settings::current();
    if (settings.codeHost.isEmpty() || !url.host().contains(settings.codeHost, Qt::CaseSensitive))
        return std::nullopt;

    // Split the path as written, then decode each segment: an encoded "/" stays
    // inside its segment.
    QStringList segments;
    for (const QString& encoded : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(encoded.toUtf8()));
    if (segments.size() < 2) return std::nullopt;
    const QString owner = segments[0];
    QString repository = segments[1];
    // Only a trailing ".git" is the clone suffix; one inside the name (as in
    // name.github.io) belongs to the repository's name.
    if (repository.endsWith(QLatin1String(".git"))) repository.chop(4);
    auto usable = [](const QString& s) {
        return !s.isEmpty() && s != QLatin1String(".") && s != QLatin1String("..");
    };
    if (!usable(owner) || !usable(repository)) return std::nullopt;

    const QUrl rawHost(settings.rawHost, QUrl::StrictMode);
    if (!rawHost.isValid() || rawHost.host().isEmpty()) return std::nullopt;
    return appendSegments(rawHost, {owner, repository});
}

std::optional<QString> ReadmeLoader::fetchMarkdown(const QUrl& url, const CancelToken& cancel) {
    http::Request request;
    request.url = url;
    request.timeoutMs = kTimeoutMs;
    request.maxBytes = kMaxBodyBytes;
    request.cancel = cancel;
    const http::Response response = http::get(request);
    if (!response.completed() || response.status != 200) return std::nullopt;
    std::optional<QString> text = decodeUtf8(response.body);
    if (!text || text::isBlank(*text)) return std::nullopt;
    return firstCharacters(*text, kMaxCharacters);
}

void ReadmeLoader::writeCache(const QString& text, const Skill& skill) {
    const QString path = cacheURL(skill);
    recentTexts().insert(path, text);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        printLine(QStringLiteral("[ReadmeLoader] Cache write failed: Cannot create the folder %1").arg(folder));
        return;
    }
    if (std::optional<QString> error = files::writeAtomically(path, text.toUtf8()))
        printLine(QStringLiteral("[ReadmeLoader] Cache write failed: ") + *error);
}

namespace {

// The cache file's text, kept in the in-memory table too; none when the file is
// missing or unreadable. A regular file of modest size only: a link to a device
// or a pipe counts as missing.
std::optional<QString> readCacheFile(const QString& path) {
    if (std::optional<QByteArray> cached = files::readSmallRegularFile(path, kMaxCacheBytes)) {
        if (std::optional<QString> text = decodeUtf8(*cached)) {
            recentTexts().insert(path, *text);
            return text;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> ReadmeLoader::recentText(const Skill& skill) { return recentTexts().find(cacheURL(skill)); }

void ReadmeLoader::forgetRecentTexts() { recentTexts().clear(); }

QFuture<void> ReadmeLoader::preload(const QList<Skill>& skills) {
    return async::runBlocking([skills] {
        for (const Skill& skill : skills) {
            const QString path = cacheURL(skill);
            if (!recentTexts().contains(path)) readCacheFile(path);
        }
    });
}

std::optional<QString> ReadmeLoader::loadBlocking(const Skill& skill, const CancelToken& cancel) {
    if (std::optional<QString> text = readCacheFile(cacheURL(skill))) return text;
    const std::optional<QUrl> base = rawBaseURL(skill);
    if (!base) return std::nullopt;
    for (const char* branch : kBranches) {
        for (const char* fileName : kFileNames) {
            if (cancel.isCancelled()) return std::nullopt;
            const QUrl url = appendSegments(*base, {QLatin1String(branch), QLatin1String(fileName)});
            if (std::optional<QString> text = fetchMarkdown(url, cancel)) {
                writeCache(*text, skill);
                return text;
            }
        }
    }
    return std::nullopt;
}

QFuture<std::optional<QString>> ReadmeLoader::load(const Skill& skill, CancelToken cancel) {
    return async::runBlocking([skill, cancel] { return loadBlocking(skill, cancel); });
}

}  // namespace velmora
