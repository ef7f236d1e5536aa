#pragma once

// README texts of skills: from the cache in the data folder's readmes/ when one
// is there, otherwise from the raw-file host (branches main and master, four
// file names each), cached for good.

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
};

}  // namespace velmora
