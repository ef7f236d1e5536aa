/*
 * Loads the three catalog files (the catalog, the trending feed and the X list) together on
 * blocking threads. Each file comes from the data-folder copy first and the built-in file
 * otherwise, and is decoded on the compute pool. The results are gathered on the main thread, and
 * nothing is published until all three have arrived. Each load is stamped with a generation
 * number, and results or index builds from an older generation are dropped. After publishing, each
 * list gets a search index built on the compute pool. A process-wide work hook, guarded by a
 * mutex, lets tests see each decode and index build.
 */
#include "SkillsStore.h"

#include "CatalogDecoder.h"
#include "DataFolder.h"
#include "DataRefreshService.h"
#include "RemoteAddress.h"
#include "Text.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace velmora {

namespace {

// The hook is set from the test's thread and read on pool threads, so every access goes through
// this mutex.
QMutex g_hookMutex;
SkillsStore::WorkHook g_workHook;

// Copies the hook under the lock and calls it after the lock is released, so a hook that calls
// setWorkHookForTesting does not deadlock on the non-recursive mutex.
void runHook(qint64 generation, const QString& what) {
    SkillsStore::WorkHook hook;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_workHook;
    }
    if (hook) hook(generation, what);
}

// Flushes after every line so the message shows at once instead of waiting for the stdout buffer
// to fill.
void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Only declared: the two specialisations below are the only element types that link.
template <typename T>
Expected<QList<T>> decodeList(const QByteArray& bytes);

template <>
Expected<QList<Skill>> decodeList<Skill>(const QByteArray& bytes) {
    return catalog::decodeSkills(bytes);
}

template <>
Expected<QList<TrendingEntry>> decodeList<TrendingEntry>(const QByteArray& bytes) {
    return catalog::decodeTrendingEntries(bytes);
}

// Decodes the whole file on the compute pool and waits for it.
template <typename T>
SkillsStore::LoadResult<T> decode(const QByteArray& bytes, const QString& label, qint64 generation) {
    runHook(generation, label);
    // The lambda holds its own copy of the bytes, and result() blocks this worker thread until the
    // compute pool has finished the decode.
    Expected<QList<T>> decoded = async::runCompute([bytes] { return decodeList<T>(bytes); }).result();
    // With the built-in catalog, for example, this reads "Failed to decode skills.json: " followed
    // by the decoder's error.
    if (!decoded) return SkillsStore::LoadResult<T>::failure(QStringLiteral("Failed to decode %1: %2").arg(label, decoded.error()));
    return SkillsStore::LoadResult<T>::success(std::move(decoded).value());
}

// The data folder's copy, decoded; none when it is missing, unreadable or does
// not decode (it is then deleted).
template <typename T>
std::optional<QList<T>> loadDataFolderCopy(DataRefreshService::Resource resource, qint64 generation) {
    const QString label = DataRefreshService::fileName(resource);
    // A regular file within the download limit; anything else (a link to a
    // device, a pipe) counts as absent.
    const std::optional<QByteArray> bytes = files::readSmallRegularFile(
        DataRefreshService::applicationSupportDirectory() + QLatin1Char('/') + label, DataRefreshService::kAssetByteLimit);
    if (!bytes) return std::nullopt;
    // The hook sees the data-folder file name as the label.
    SkillsStore::LoadResult<T> result = decode<T>(*bytes, label, generation);
    if (result.ok()) return std::move(result.list);
    // A copy that does not decode is deleted, so later loads fall through to the built-in file
    // instead of failing on it again.
    DataRefreshService::removeCachedData(resource);
    return std::nullopt;
}

// Chooses whether a built-in file missing from the bundle is an error or an empty list; only the X
// list treats it as empty.
enum class MissingBuiltIn { Fails, IsEmpty };

template <typename T>
SkillsStore::LoadResult<T> loadBuiltIn(const QString& name, MissingBuiltIn missing, qint64 generation) {
    const QString label = name + QStringLiteral(".json");
    const std::optional<QString> path = builtin::resourcePath(name, QStringLiteral("json"));
    if (!path) {
        if (missing == MissingBuiltIn::IsEmpty) return SkillsStore::LoadResult<T>::success({});
        return SkillsStore::LoadResult<T>::failure(label + QStringLiteral(" not found in app bundle"));
    }
    QFile file(*path);
    QByteArray bytes;
    // Checks the error after reading as well as after opening, so a read that fails part-way also
    // counts as a failure, and errorString reports either cause.
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        bytes = files::readRest(file);
        read = file.error() == QFileDevice::NoError;
    }
    if (!read)
        return SkillsStore::LoadResult<T>::failure(QStringLiteral("Failed to load bundled %1: %2").arg(label, file.errorString()));
    return decode<T>(bytes, label, generation);
}

SkillsStore::LoadResult<Skill> loadCatalog(qint64 generation) {
    if (auto list = loadDataFolderCopy<Skill>(DataRefreshService::Resource::Skills, generation))
        return SkillsStore::LoadResult<Skill>::success(std::move(*list));
    // Only reached when the data-folder copy is absent or was just deleted for failing to decode.
    return loadBuiltIn<Skill>(QStringLiteral("skills"), MissingBuiltIn::Fails, generation);
}

SkillsStore::LoadResult<TrendingEntry> loadTrending(qint64 generation) {
    if (auto list = loadDataFolderCopy<TrendingEntry>(DataRefreshService::Resource::Trending, generation))
        return SkillsStore::LoadResult<TrendingEntry>::success(std::move(*list));
    return loadBuiltIn<TrendingEntry>(QStringLiteral("trending"), MissingBuiltIn::Fails, generation);
}

SkillsStore::LoadResult<Skill> loadTwitter(qint64 generation) {
    if (auto list = loadDataFolderCopy<Skill>(DataRefreshService::Resource::XTrending, generation))
        return SkillsStore::LoadResult<Skill>::success(std::move(*list));
    // The catalog server withdrew its X list: show none rather than the built-in one.
    if (DataRefreshService::isRemoteXTrendingDisabled()) return SkillsStore::LoadResult<Skill>::success({});
    return loadBuiltIn<Skill>(QStringLiteral("x-trending"), MissingBuiltIn::IsEmpty, generation);
}

// The return after the switch covers a value outside the three enumerators.
QString indexHookName(SkillsStore::IndexKind kind) {
    switch (kind) {
    case SkillsStore::IndexKind::Available: return QStringLiteral("index:available");
    case SkillsStore::IndexKind::Trending: return QStringLiteral("index:trending");
    case SkillsStore::IndexKind::Twitter: return QStringLiteral("index:twitter");
    }
    return {};
}

// The three results of one library load, gathered on the main thread.
struct PendingLoad {
    qint64 generation = 0;
    // Counts down once per arriving file; the load is applied when it reaches zero.
    int remaining = 3;
    SkillsStore::LoadResult<Skill> catalog;
    SkillsStore::LoadResult<TrendingEntry> trending;
    SkillsStore::LoadResult<Skill> twitter;
    // Finished for every load, current or stale, so whoever waits on the future returned by
    // loadLibraryData is always released.
    QPromise<void> done;
};

// Used both to set this error and to recognise it later, so rebuildTrending clears only the error
// it raised itself.
const QString kNoTrendingMatch = QStringLiteral("No trending ids matched the local library");

}  // namespace

SkillsStore::SkillsStore(QObject* parent) : QObject(parent) {
    // The library load is deferred to the event loop, while the installed scan finishes before the
    // constructor returns.
    load();
    loadInstalled();
}

SkillsStore::~SkillsStore() {
    // Builds still running drop their results: their continuations are bound to
    // this object and do not run once it is gone.
    for (auto* task : {&m_availableIndexTask, &m_trendingIndexTask, &m_twitterIndexTask})
        if (*task) (*task)->cancel();
}

void SkillsStore::setWorkHookForTesting(WorkHook hook) {
    QMutexLocker lock(&g_hookMutex);
    g_workHook = std::move(hook);
}

// Generation 0 never equals a store load's number, because m_loadGeneration is pre-incremented and
// starts from 1.
SkillsStore::LoadResult<Skill> SkillsStore::decodeProductionAvailableSkills() { return loadCatalog(0); }
SkillsStore::LoadResult<TrendingEntry> SkillsStore::decodeTrendingEntries() { return loadTrending(0); }
SkillsStore::LoadResult<Skill> SkillsStore::decodeTwitterSkills() { return loadTwitter(0); }

void SkillsStore::load() {
    // Runs once creation has returned to the event loop.
    QTimer::singleShot(0, this, [this] { loadLibraryData(); });
}

QFuture<void> SkillsStore::loadLibraryData() {
    // Cancelling the previous builds drops their results even if they finish after this load has
    // started.
    const qint64 generation = ++m_loadGeneration;
    for (auto* task : {&m_availableIndexTask, &m_trendingIndexTask, &m_twitterIndexTask})
        if (*task) (*task)->cancel();

    auto pending = std::make_shared<PendingLoad>();
    pending->generation = generation;
    pending->done.start();
    QFuture<void> finished = pending->done.future();

    // The three files load concurrently; nothing is published before all three
    // have arrived.
    auto arrived = [this, pending] {
        // The three callbacks run on this object's thread, so a plain decrement is enough; the
        // third arrival goes on.
        if (--pending->remaining > 0) return;
        // A load overtaken by a newer one publishes nothing, but it still finishes its promise
        // below.
        if (pending->generation == m_loadGeneration)
            applyLoad(pending->generation, std::move(pending->catalog), std::move(pending->trending),
                      std::move(pending->twitter));
        pending->done.finish();
    };
    // The three files may finish in any order; each callback stores its result in its own slot of
    // pending.
    async::onResult(async::runBlocking([generation] { return loadCatalog(generation); }), this,
                    [pending, arrived](LoadResult<Skill> r) {
                        pending->catalog = std::move(r);
                        arrived();
                    });
    async::onResult(async::runBlocking([generation] { return loadTrending(generation); }), this,
                    [pending, arrived](LoadResult<TrendingEntry> r) {
                        pending->trending = std::move(r);
                        arrived();
                    });
    async::onResult(async::runBlocking([generation] { return loadTwitter(generation); }), this,
                    [pending, arrived](LoadResult<Skill> r) {
                        pending->twitter = std::move(r);
                        arrived();
                    });
    return finished;
}

void SkillsStore::applyLoad(qint64 generation, LoadResult<Skill> catalog, LoadResult<TrendingEntry> trending,
                            LoadResult<Skill> twitter) {
    if (catalog.ok()) {
        // Keeps the catalog in file order so the trending join can apply its first-record-wins
        // rule.
        m_trendingBaseSkills = *catalog.list;
        QList<Skill> sorted = std::move(*catalog.list);
        // A stable sort by stars, descending: skills with equal stars keep their file order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Skill& a, const Skill& b) { return a.stars() > b.stars(); });
        setAvailableSkills(std::move(sorted));
        setLoadError(std::nullopt);
        // Built from the published, sorted list, so the index positions match what search callers
        // pass in.
        m_availableIndexTask = buildIndex(m_availableSkills, IndexKind::Available, generation);
    } else {
        // The previous catalog and its index stay.
        setLoadError(catalog.message);
        // With the base list empty, the trending join below finds no records.
        m_trendingBaseSkills.clear();
    }

    if (trending.ok()) {
        m_trendingEntries = std::move(*trending.list);
        setTrendingLoadError(std::nullopt);
    } else {
        m_trendingEntries.clear();
        setTrendingSkills({});
        setTrendingLoadError(trending.message);
    }
    // Runs on both branches, so the trending list and its index always reflect the current base
    // list and feed.
    rebuildTrending();

    if (twitter.ok()) {
        QList<Skill> sorted = std::move(*twitter.list);
        // Likes descending (none counts as 0), then stars descending, then name descending. For
        // example, with equal likes and stars, "Zeta" comes before "Alpha".
        std::stable_sort(sorted.begin(), sorted.end(), [](const Skill& a, const Skill& b) {
            const qint64 likesA = a.tweetLikes().value_or(0), likesB = b.tweetLikes().value_or(0);
            if (likesA != likesB) return likesA > likesB;
            if (a.stars() != b.stars()) return a.stars() > b.stars();
            return text::codePointCompare(a.name(), b.name()) > 0;  // Z before A
        });
        setTwitterSkills(std::move(sorted));
        setTwitterLoadError(std::nullopt);
        m_twitterIndexTask = buildIndex(m_twitterSkills, IndexKind::Twitter, generation);
    } else {
        setTwitterSkills({});
        setTwitterLoadError(twitter.message);
    }
}

void SkillsStore::rebuildTrending() {
    // The feed holds a few hundred rows and the catalog up to hundreds of
    // thousands of records: map the feed's ids to the first catalog record that
    // carries each, in one pass over the catalog.
    QHash<QString, qsizetype> byId;
    byId.reserve(m_trendingEntries.size());
    // -1 marks an id not yet found. A feed that repeats an id still has a single key here.
    for (const TrendingEntry& entry : std::as_const(m_trendingEntries)) byId.insert(entry.id, -1);
    if (!byId.isEmpty()) {
        qsizetype unresolved = byId.size();
        // Stops as soon as every feed id is resolved. For example, with feed ids a and b and
        // catalog [b, a, b], b maps to 0 and a to 1, and the loop ends at i = 1.
        for (qsizetype i = 0; i < m_trendingBaseSkills.size() && unresolved > 0; ++i) {
            const auto it = byId.find(m_trendingBaseSkills[i].id());
            if (it != byId.end() && *it < 0) {
                *it = i;  // with a repeated catalog id the first record wins
                --unresolved;
            }
        }
    }

    QList<Skill> joined;
    for (const TrendingEntry& entry : std::as_const(m_trendingEntries)) {
        const qsizetype at = byId.value(entry.id, -1);
        if (at < 0) continue;
        // A copy of the catalog record with the feed row's installs, rank and source laid over it.
        // Rows keep the feed's order, rows without a catalog record are skipped, and repeated feed
        // rows each yield a copy.
        Skill skill = m_trendingBaseSkills[at];
        skill.setInstalls(entry.installs);
        skill.setTrendingRank(entry.trendingRank);
        skill.setTrendingSource(entry.trendingSource);
        joined.append(std::move(skill));
    }
    setTrendingSkills(std::move(joined));

    // The no-match error is raised only when the feed and the catalog are both non-empty.
    // Otherwise the error is cleared only if it was absent or was this no-match error, so a decode
    // error set in applyLoad stays.
    if (m_trendingSkills.isEmpty() && !m_trendingEntries.isEmpty() && !m_availableSkills.isEmpty())
        setTrendingLoadError(kNoTrendingMatch);
    else if (!m_trendingLoadError || *m_trendingLoadError == kNoTrendingMatch)
        setTrendingLoadError(std::nullopt);

    // Takes the store's current generation, which inside applyLoad is the generation being
    // applied.
    m_trendingIndexTask = buildIndex(m_trendingSkills, IndexKind::Trending, m_loadGeneration);
}

std::optional<CancelToken> SkillsStore::buildIndex(const QList<Skill>& skills, IndexKind kind, qint64 generation) {
    CancelToken token;
    // The list is captured by value, so the build reads its own copy while the store's lists may
    // be replaced.
    auto build = async::runCompute([skills, kind, generation]() -> SkillSearchIndexPtr {
        runHook(generation, indexHookName(kind));
        auto built = SkillSearchIndex::build(skills);
        if (!built) {
            // SkillSearchIndex::build fails when an id occurs twice. The null result leaves the
            // previously published index in place.
            printLine(QStringLiteral("[SkillsStore] FTS index build failed: ") + built.error());
            return nullptr;
        }
        return std::move(built).value();
    });
    async::onResult(build, this, [this, token, kind, generation](SkillSearchIndexPtr index) {
        // Drops a failed build, a cancelled build, and a build from an older load.
        if (!index || token.isCancelled() || generation != m_loadGeneration) return;
        publishIndex(kind, std::move(index));
    });
    return token;
}

void SkillsStore::publishIndex(IndexKind kind, SkillSearchIndexPtr index) {
    switch (kind) {
    case IndexKind::Available:
        m_availableSearchIndex = std::move(index);
        Q_EMIT availableSearchIndexChanged();
        break;
    case IndexKind::Trending:
        m_trendingSearchIndex = std::move(index);
        Q_EMIT trendingSearchIndexChanged();
        break;
    case IndexKind::Twitter:
        m_twitterSearchIndex = std::move(index);
        Q_EMIT twitterSearchIndexChanged();
        break;
    }
    // Bumped for any of the three kinds, so one signal tells observers that some index changed.
    ++m_searchIndexVersion;
    Q_EMIT searchIndexVersionChanged();
}

void SkillsStore::loadInstalled() {
    InstalledSkillsScanner::ScanResult result = InstalledSkillsScanner::scanWithSummary();
    m_installedSkills = std::move(result.skills);
    Q_EMIT installedSkillsChanged();
    m_installedSkillInstallations = std::move(result.installations);
    Q_EMIT installedSkillInstallationsChanged();
    m_installedSummary = std::move(result.summary);
    Q_EMIT installedSummaryChanged();
}

QList<Skill> SkillsStore::linearSearch(const QString& query, const QList<Skill>& skills) {
    QStringList words;
    // Splits on single spaces only, after lower-casing, and brings each word to its canonical
    // form.
    for (const QString& word : text::lowered(query).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.append(text::canonical(word));
    // A query of only spaces has no words and returns the list unchanged.
    if (words.isEmpty()) return skills;

    QList<Skill> kept;
    for (const Skill& skill : skills) {
        QString haystack = skill.name() + QLatin1Char(' ') + skill.description() + QLatin1Char(' ') +
                           skill.authorHandle() + QLatin1Char(' ') + skill.tags().join(QLatin1Char(' '));
        // Matching is plain substring containment in name, description, author and tags. For
        // example, the query "git Hub" keeps a skill whose tag is "github-tools", since both "git"
        // and "hub" occur inside that tag.
        haystack = text::canonical(text::lowered(haystack));
        const bool all = std::all_of(words.cbegin(), words.cend(),
                                     [&](const QString& w) { return haystack.contains(w, Qt::CaseSensitive); });
        if (all) kept.append(skill);
    }
    return kept;
}

void SkillsStore::setAvailableSkills(QList<Skill> value) {
    // Emits even when the new list equals the old one, as every setter below does.
    m_availableSkills = std::move(value);
    Q_EMIT availableSkillsChanged();
}

void SkillsStore::setTrendingSkills(QList<Skill> value) {
    m_trendingSkills = std::move(value);
    Q_EMIT trendingSkillsChanged();
}

void SkillsStore::setTwitterSkills(QList<Skill> value) {
    m_twitterSkills = std::move(value);
    Q_EMIT twitterSkillsChanged();
}

void SkillsStore::setLoadError(std::optional<QString> value) {
    m_loadError = std::move(value);
    Q_EMIT loadErrorChanged();
}

void SkillsStore::setTrendingLoadError(std::optional<QString> value) {
    m_trendingLoadError = std::move(value);
    Q_EMIT trendingLoadErrorChanged();
}

void SkillsStore::setTwitterLoadError(std::optional<QString> value) {
    m_twitterLoadError = std::move(value);
    Q_EMIT twitterLoadErrorChanged();
}

}  // namespace velmora
