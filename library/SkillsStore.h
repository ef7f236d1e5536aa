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

#include <optional>

namespace velmora {

class SkillsStore : public QObject {
    Q_OBJECT

public:
    enum class IndexKind { Available, Trending, Twitter };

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
    // Implementation (private members and helpers) lives with the store.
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
};

}  // namespace velmora
