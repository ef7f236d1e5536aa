#pragma once

// README texts of skills: from the cache in the data folder's readmes/ when one
// is there, otherwise from the raw-file host (branches main and master, four
// file names each), cached for good.
//
// The texts read or written recently are also kept in memory (a small table,
// least recently used first out, keyed by the cache file's path), so that the
// panel can show a README that is at hand without a round trip through the
// thread pool. The table is filled only off the main thread (by loads and by
// preload()) or by writeCache(); reading it does no I/O.

#include "Async.h"
#include "Skill.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmora {

class ReadmeLoader {
public:
    ReadmeLoader() = delete;

    // Loads off the main thread; never fails (every problem gives none). The
    // token is checked before each request.
    static QFuture<std::optional<QString>> load(const Skill& skill, CancelToken cancel = CancelToken());
    // The same on the calling thread.
    static std::optional<QString> loadBlocking(const Skill& skill, const CancelToken& cancel = CancelToken());

    static QString cacheKey(const Skill& skill);  // SHA-256 of the id, lower-case hex
    static QString cacheURL(const Skill& skill);  // path of the cache file
    static std::optional<QUrl> rawBaseURL(const Skill& skill);
    static std::optional<QString> fetchMarkdown(const QUrl& url, const CancelToken& cancel = CancelToken());
    static void writeCache(const QString& text, const Skill& skill);

    // The skill's README when it is in the in-memory table; no I/O.
    static std::optional<QString> recentText(const Skill& skill);
    // Reads the cache files of the skills that are not in the table yet into
    // it, off the main thread; never touches the network.
    static QFuture<void> preload(const QList<Skill>& skills);
    // Empties the in-memory table (for tests that change the cache files
    // behind the loader's back).
    static void forgetRecentTexts();
};

}  // namespace velmora
