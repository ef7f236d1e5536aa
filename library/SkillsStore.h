#pragma once

// The one observable store of the skill lists that the interface shows: the
// catalog ("Discover"), the trending list, the X list and the installed skills,
// with the dashboard summary, the load errors and one search index per catalog
// list. Main thread only. Every assignment of a published property emits its
// change signal, also when the value does not change.

#include "Async.h"
#include "InstalledSkillsScanner.h"
#include "Skill.h"
#include "SkillSearchIndex.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class SkillsStore : public QObject {
    Q_OBJECT

public:
    enum class IndexKind { Available, Trending, Twitter };

    // The outcome of loading one catalog file: the decoded list, or why there is
    // none.
    template <typename T>
    struct LoadResult {
        std::optional<QList<T>> list;
        QString message;
        bool ok() const { return list.has_value(); }
        static LoadResult success(QList<T> value) { return LoadResult{std::move(value), QString()}; }
        static LoadResult failure(QString text) { return LoadResult{std::nullopt, std::move(text)}; }
    };

    // Publishes empty lists, starts the first library load (which runs after
    // creation returns) and scans the installed skills synchronously.
    explicit SkillsStore(QObject* parent = nullptr);
    ~SkillsStore() override;

    // Published properties.
    const QList<Skill>& availableSkills() const { return m_availableSkills; }
    const QList<Skill>& trendingSkills() const { return m_trendingSkills; }
    const QList<Skill>& twitterSkills() const { return m_twitterSkills; }
    const QList<Skill>& installedSkills() const { return m_installedSkills; }
    const QList<Skill>& installedSkillInstallations() const { return m_installedSkillInstallations; }
    const InstalledSkillSummary& installedSummary() const { return m_installedSummary; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<QString>& trendingLoadError() const { return m_trendingLoadError; }
    const std::optional<QString>& twitterLoadError() const { return m_twitterLoadError; }
    const SkillSearchIndexPtr& availableSearchIndex() const { return m_availableSearchIndex; }
    const SkillSearchIndexPtr& trendingSearchIndex() const { return m_trendingSearchIndex; }
    const SkillSearchIndexPtr& twitterSearchIndex() const { return m_twitterSearchIndex; }
    qint64 searchIndexVersion() const { return m_searchIndexVersion; }

    // Reloads the three catalog lists. The future finishes once the lists and
    // load errors are published; the index builds it started go on.
    QFuture<void> loadLibraryData();
    // Rescans the agents' skill folders and publishes the installed lists.
    void loadInstalled();
    // Records that hold every space-separated word of the query (lower-cased,
    // canonically equivalent forms match), in the given order.
    static QList<Skill> linearSearch(const QString& query, const QList<Skill>& skills);

    // Loading one catalog file (data-folder copy first, a copy that fails to
    // decode deleted, then the built-in file). Blocking: call off the main thread.
    static LoadResult<Skill> decodeProductionAvailableSkills();
    static LoadResult<TrendingEntry> decodeTrendingEntries();
    static LoadResult<Skill> decodeTwitterSkills();

    // Test hook, called off the main thread with the load's number before each
    // file is decoded (what = the file name) and before each index is built
    // (what = "index:available", "index:trending" or "index:twitter"). Empty:
    // no hook.
    using WorkHook = std::function<void(qint64 generation, const QString& what)>;
    static void setWorkHookForTesting(WorkHook hook);

Q_SIGNALS:
    void availableSkillsChanged();
    void trendingSkillsChanged();
    void twitterSkillsChanged();
    void installedSkillsChanged();
    void installedSkillInstallationsChanged();
    void installedSummaryChanged();
    void loadErrorChanged();
    void trendingLoadErrorChanged();
    void twitterLoadErrorChanged();
    void availableSearchIndexChanged();
    void trendingSearchIndexChanged();
    void twitterSearchIndexChanged();
    void searchIndexVersionChanged();

private:
    void load();
    void applyLoad(qint64 generation, LoadResult<Skill> catalog, LoadResult<TrendingEntry> trending,
                   LoadResult<Skill> twitter);
    void rebuildTrending();
    std::optional<CancelToken> buildIndex(const QList<Skill>& skills, IndexKind kind, qint64 generation);
    void publishIndex(IndexKind kind, SkillSearchIndexPtr index);

    void setAvailableSkills(QList<Skill> value);
    void setTrendingSkills(QList<Skill> value);
    void setTwitterSkills(QList<Skill> value);
    void setLoadError(std::optional<QString> value);
    void setTrendingLoadError(std::optional<QString> value);
    void setTwitterLoadError(std::optional<QString> value);

    // Published properties.
    QList<Skill> m_availableSkills;
    QList<Skill> m_trendingSkills;
    QList<Skill> m_twitterSkills;
    QList<Skill> m_installedSkills;
    QList<Skill> m_installedSkillInstallations;
    InstalledSkillSummary m_installedSummary;
    std::optional<QString> m_loadError;
    std::optional<QString> m_trendingLoadError;
    std::optional<QString> m_twitterLoadError;
    SkillSearchIndexPtr m_availableSearchIndex;
    SkillSearchIndexPtr m_trendingSearchIndex;
    SkillSearchIndexPtr m_twitterSearchIndex;
    qint64 m_searchIndexVersion = 0;

    // Private state.
    QList<TrendingEntry> m_trendingEntries;
    QList<Skill> m_trendingBaseSkills;  // the last loaded catalog in file order
    qint64 m_loadGeneration = 0;
    // Cancelling a token makes that index build's result be dropped.
    std::optional<CancelToken> m_availableIndexTask;
    std::optional<CancelToken> m_trendingIndexTask;
    std::optional<CancelToken> m_twitterIndexTask;
};

}  // namespace velmora
