// The popover over time: the change handlers in the order the view attaches
// them, coming on and leaving the screen, the query debounce, the notifications
// from the shell, the popover state kept between openings, the list and search
// actions and the usage signals of searching and opening a skill.

#include "ContentView.h"

#include "PanelHook.h"
#include "Notifications.h"
#include "Text.h"
#include "UsageSignals.h"

#include <QLocale>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWindow>

namespace velmora {

namespace {

// Waits of the popover, in milliseconds.
constexpr int kQueryDebounceMs = 100;
constexpr int kFocusDelayMs = 50;
constexpr int kDataNoticeDelayMs = 250;

// Whether the text holds at least `count` characters as a person sees them
// (grapheme clusters): an emoji or a letter with combining marks is one.
bool hasAtLeastCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int seen = 0; seen < count; ++seen)
        if (finder.toNextBoundary() < 0) return false;
    return true;
}

}  // namespace

// Everything the pipeline reads, so that a recomputation over unchanged inputs
// hands back the previous result instead of searching and sorting again.
struct PipelineInputs {
    Source source = Source::Available;
    SortKey sortKey = SortKey::Stars;
    QString debouncedQuery;
    std::optional<QString> creator;
    bool queryNamesCreator = false;
    std::optional<LocalDashboardFilter> dashboardFilter;
    // Publications of the store's lists and indexes that the source reads.
    quint64 listGeneration = 0;
    QString localeName;
    bool operator==(const PipelineInputs&) const = default;
};

struct ContentView::EventsState {
    QTimer* debounce = nullptr;
    QString debounceQuery;
    QPointer<QWindow> panelWindow;
    std::function<bool()> keyMonitorBlocker;
    // Generation of library reloads: only the newest one's completion refreshes.
    quint64 libraryReload = 0;
    // Raised on every publication of a catalog list or index, and of an
    // installed list.
    quint64 catalogGeneration = 0;
    quint64 installedGeneration = 0;
    std::optional<PipelineInputs> lastInputs;
    QList<Skill> lastResults;
};

ContentView::EventsState& ContentView::events() const {
    if (!m_events) m_events = std::make_shared<EventsState>();
    return *m_events;
}

// ---------------------------------------------------------------------------
// Handlers

void ContentView::attachEventHandlers() {
    EventsState& ev = events();
    ev.debounce = new QTimer(this);
    ev.debounce->setSingleShot(true);
    ev.debounce->setInterval(kQueryDebounceMs);
    connect(ev.debounce, &QTimer::timeout, this, [this]() {
        UpdateScope scope(*this);
        setDebouncedQuery(m_query);
        refreshResults(shouldSelectFirstResult());
    });

    // Counted before the store's changes reach the handlers below.
    for (auto signal : {&SkillsStore::availableSkillsChanged, &SkillsStore::trendingSkillsChanged,
                        &SkillsStore::twitterSkillsChanged, &SkillsStore::availableSearchIndexChanged,
                        &SkillsStore::trendingSearchIndexChanged, &SkillsStore::twitterSearchIndexChanged,
                        &SkillsStore::searchIndexVersionChanged})
        connect(m_store, signal, this, [this]() { ++events().catalogGeneration; });
    for (auto signal : {&SkillsStore::installedSkillsChanged, &SkillsStore::installedSkillInstallationsChanged})
        connect(m_store, signal, this, [this]() { ++events().installedGeneration; });

    const auto guarded = HandlerGuard::Session;
    // 1. The detail pane opened or closed.
    onChange([this]() { return m_showDetail; },
             [this](bool shown) {
                 postDetailVisibility(shown && !isEmptyStartState());
                 captureSessionIfNeeded();
             },
             guarded);
    // 2. The pane counts as shown (not on a start state).
    onChange([this]() { return isDetailPaneShown(); },
             [this](bool shown) {
                 postDetailVisibility(shown);
                 captureSessionIfNeeded();
             },
             guarded);
    // 5. The query debounce.
    onChange([this]() { return m_query; }, [this](const QString& query) { startQueryDebounce(query); });
    // 8. The query change rule.
    onChange([this]() { return m_query; }, [this](const QString& query) { applyQueryChangeRule(query); }, guarded);
    // 9. A new debounced query.
    onChange([this]() { return m_debouncedQuery; },
             [this](const QString&) {
                 trackSearchIfNeeded(m_debouncedQuery);
                 captureSessionIfNeeded();
             },
             guarded);
    // 10. A new selection.
    onChange([this]() { return m_selectedId; },
             [this](const std::optional<QString>&) {
                 trackOpenedSkillIfNeeded();
                 captureSessionIfNeeded();
             },
             guarded);
    // 11. A new sort key.
    onChange([this]() { return m_sortKey; },
             [this](SortKey) {
                 refreshResults(true);
                 captureSessionIfNeeded();
             },
             guarded);
    // 12. A new source.
    onChange([this]() { return m_source; }, [this](Source) { applySourceChangeRule(); }, guarded);
    // 13. A new dashboard filter.
    onChange([this]() { return m_localDashboardFilter; },
             [this](const std::optional<LocalDashboardFilter>& filter) {
                 if (filter) setSelectedCreatorHandle(std::nullopt);
                 captureSessionIfNeeded();
             },
             guarded);
    // 14. A search index arrived. Refreshing must not move the selection of an
    // open detail pane: a catalog reload happens at launch, at every opening,
    // hourly and on wake.
    onChange([this]() { return m_store->searchIndexVersion(); },
             [this](qint64) { refreshResults(shouldSelectFirstResult()); });
    // 15-17. The install prompt's fields.
    onChange([this]() { return m_githubInstallURLText; }, [this](const QString&) { resetGitHubInstallPromptStatus(); });
    onChange([this]() { return m_githubInstallCodex; }, [this](bool) { resetGitHubInstallPromptStatus(); });
    onChange([this]() { return m_githubInstallClaude; }, [this](bool) { resetGitHubInstallPromptStatus(); });

    // 6, 7 and 18: the shell's notifications, in that order.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(notifications::popoverDidOpen, this, [this](const QVariantMap&) { runPanelOpeningSequence(); });
    center.addObserver(notifications::libraryDataDidRefresh, this, [this](const QVariantMap&) { reloadLibraryData(); });
    center.addObserver(notifications::updateAvailabilityChanged, this, [this](const QVariantMap& info) {
        setUpdateAvailable(NotificationCenter::userInfoFlag(info, notifications::availableKey));
    });
}

void ContentView::viewDidAppear() {
    UpdateScope scope(*this);
    refreshResults(!m_selectedId.has_value());
    addKeyMonitor();
    focusSearchFieldSoon();
}

void ContentView::viewDidDisappear() {
    UpdateScope scope(*this);
    captureSessionIfNeeded();
    removeKeyMonitor();
    if (m_dataUpdatedTask) m_dataUpdatedTask->cancel();
    cancelReadmeLoad();
    setClaudeInstallState(SkillInstallState::idle());
    setCodexInstallState(SkillInstallState::idle());
    setShowDataUpdatedToast(false);
}

void ContentView::setPanelWindow(QWindow* window) { events().panelWindow = window; }

QWindow* ContentView::panelWindow() const { return events().panelWindow.data(); }

void ContentView::setKeyMonitorBlocker(std::function<bool()> blocker) {
    events().keyMonitorBlocker = std::move(blocker);
}

bool ContentView::keyMonitorBlocked() const {
    const auto& blocker = events().keyMonitorBlocker;
    return blocker && blocker();
}

void ContentView::focusSearchFieldSoon() {
    QTimer::singleShot(kFocusDelayMs, this, [this]() { setSearchFocused(true); });
}

void ContentView::startQueryDebounce(const QString& query) {
    EventsState& ev = events();
    // A wait still running means the query is being typed.
    const bool typing = ev.debounce->isActive();
    ev.debounce->stop();
    if (text::isBlank(query)) {
        UpdateScope scope(*this);
        setDebouncedQuery(query);
        refreshResults(shouldSelectFirstResult());
        if (isEmptyStartState()) postDetailVisibility(false);
        return;
    }
    // Set together with the debounced query by an action that has refreshed
    // the results itself (a restore, a starter search, a creator filter): the
    // wait would only compute the same list again. Typed back to the query
    // already applied, the refresh still runs, so that the selection rules do.
    if (query == m_debouncedQuery && !typing) return;
    ev.debounce->start();
}

void ContentView::applyQueryChangeRule(const QString& query) {
    UpdateScope scope(*this);
    updateCreatorFilter(query);
    if (!query.isEmpty() && m_source == Source::Trending) {
        setSource(Source::Available);
        return;
    }
    if (text::isBlank(query) && isEmptyStartState()) postDetailVisibility(false);
    captureSessionIfNeeded();
}

void ContentView::applySourceChangeRule() {
    UpdateScope scope(*this);
    if (m_isApplyingCreatorFilter) {
        setIsApplyingCreatorFilter(false);
    } else {
        setSelectedCreatorHandle(std::nullopt);
    }
    if (m_source != Source::Installed) setLocalDashboardFilter(std::nullopt);
    if (m_source == Source::Trending) {
        setSortKey(SortKey::Trending);
    } else if (m_sortKey == SortKey::Trending) {
        setSortKey(SortKey::Stars);
    }
    refreshResults(true);
    setSearchFocused(true);
    captureSessionIfNeeded();
}

void ContentView::runPanelOpeningSequence() {
    {
        UpdateScope scope(*this);
        resetTelemetryDedupe();
        usage::sendNow(QStringLiteral("popover.opened"));
        m_store->loadInstalled();
    }
    if (restoreSessionIfPossible()) {
        postDetailVisibility(isDetailPaneShown());
    } else {
        resetToDefaultOpenState();
    }
    // The notice shows a moment after the panel; no handle is kept, so it
    // shows also when the panel closed meanwhile.
    QTimer::singleShot(kDataNoticeDelayMs, this, [this]() { showDataUpdatedToastIfPossible(); });
    focusSearchFieldSoon();
}

void ContentView::reloadLibraryData() {
    const quint64 generation = ++events().libraryReload;
    async::onResult(m_store->loadLibraryData(), this, [this, generation]() {
        if (generation != events().libraryReload) return;  // a newer reload follows
        refreshResults(!m_selectedId.has_value());
    });
}

void ContentView::postDetailVisibility(bool showDetail) {
    NotificationCenter::defaultCenter().post(notifications::detailToggled,
                                             {{notifications::showDetailKey, showDetail}});
}

bool ContentView::isDetailPaneShown() const { return m_showDetail && !isEmptyStartState(); }

// ---------------------------------------------------------------------------
// Saved popover state

void ContentView::captureSessionIfNeeded() {
    if (m_isRestoringSession) return;
    if (isDetailPaneShown()) {
        if (m_selectedId && m_selectedSkill) {
            setSavedSession(PopoverSessionState{m_source, m_sortKey, m_query, m_debouncedQuery, m_localDashboardFilter,
                                                *m_selectedId});
        }
        return;  // shown with nothing selected: the saved state stays
    }
    if (m_savedSession) setSavedSession(std::nullopt);
}

bool ContentView::sessionCanShowDetail(const PopoverSessionState& session) {
    if (session.source == Source::Trending || session.source == Source::Twitter) return true;
    if (!text::isBlank(session.query)) return true;
    return session.source == Source::Installed && session.localDashboardFilter.has_value();
}

void ContentView::endRestoreOnNextTurn() {
    setIsRestoringSession(false);
    // Change handlers that the restore set off run before this block.
    QTimer::singleShot(0, this, [this]() { setSuppressSessionChangeHandlers(false); });
}

bool ContentView::restoreSessionIfPossible() {
    if (!m_savedSession) return false;
    const PopoverSessionState saved = *m_savedSession;
    if (!sessionCanShowDetail(saved)) {
        setSavedSession(std::nullopt);
        return false;
    }
    UpdateScope scope(*this);
    setIsRestoringSession(true);
    setSuppressSessionChangeHandlers(true);
    setSource(saved.source);
    setSortKey(saved.sortKey);
    setQuery(saved.query);
    setDebouncedQuery(saved.debouncedQuery);
    setLocalDashboardFilter(saved.localDashboardFilter);
    setCachedResults(pipelineResults());

    std::optional<Skill> found;
    for (const Skill& skill : m_cachedResults) {
        if (text::canonicalEquals(skill.id(), saved.selectedId)) {
            found = skill;
            break;
        }
    }
    bool restored = false;
    if (!found) {
        setSavedSession(std::nullopt);
        setShowDetail(false);
        clearSelection();
    } else if (m_selectedId && text::canonicalEquals(*m_selectedId, saved.selectedId)) {
        // Still the selection: it stays, with its README and the pane's
        // reading position. What closing the panel reset comes back as a new
        // selection would have it.
        setSelectedSkill(found);
        setDeleteError(std::nullopt);
        setCrossInstallState(CrossInstallState::idle());
        setClaudeInstallState(SkillInstallState::idle());
        setCodexInstallState(SkillInstallState::idle());
        setScrollTargetId(found->id());
        applyInstalledStates(*found);
        // A load that closing the panel stopped, or one that found nothing,
        // runs again.
        if (m_isLoadingReadme || !m_displayedReadme) startReadmeLoad(*found);
        setShowDetail(true);
        restored = true;
    } else {
        setSelectedId(std::nullopt);  // so that select() does not stop at the same id
        select(found, true);
        setShowDetail(true);
        restored = true;
    }
    endRestoreOnNextTurn();
    return restored;
}

void ContentView::resetToDefaultOpenState() {
    UpdateScope scope(*this);
    setIsRestoringSession(true);
    setSuppressSessionChangeHandlers(true);
    setQuery(QString());
    setSelectedCreatorHandle(std::nullopt);
    setDebouncedQuery(QString());
    setSource(Source::Available);
    setSortKey(SortKey::Stars);
    setLocalDashboardFilter(std::nullopt);
    setShowDetail(false);
    resetResultsForStarterState();
    setSavedSession(std::nullopt);
    endRestoreOnNextTurn();
}

void ContentView::resetTelemetryDedupe() {
    UpdateScope scope(*this);
    setLastTrackedSearchQuery(QString());
    setLastTrackedSearchErrorKey(QString());
    setLastTrackedOpenedSkillId(QString());
}

// ---------------------------------------------------------------------------
// Usage signals

void ContentView::trackSearchIfNeeded(const QString& debouncedQuery) {
    const QString query = text::trimmed(debouncedQuery);
    if (!hasAtLeastCharacters(query, 2)) return;
    const QString sourceText = toText(m_source);
    const QString key = sourceText + QLatin1Char(':') + query;
    if (key == m_lastTrackedSearchQuery) return;
    setLastTrackedSearchQuery(key);
    usage::sendNow(QStringLiteral("skill.searched"),
                   {{QStringLiteral("query"), query},
                    {QStringLiteral("source"), sourceText},
                    {QStringLiteral("result_count"), QString::number(m_cachedResults.size())}});
    const std::optional<QString> error = currentLoadError();
    if (!error) return;
    const QString errorKey = key + QLatin1Char(':') + *error;
    if (errorKey == m_lastTrackedSearchErrorKey) return;
    setLastTrackedSearchErrorKey(errorKey);
    usage::sendNow(QStringLiteral("error.search_failed"), {{QStringLiteral("query"), query},
                                                           {QStringLiteral("source"), sourceText},
                                                           {QStringLiteral("error"), *error}});
}

void ContentView::trackOpenedSkillIfNeeded() {
    if (!m_selectedId || *m_selectedId == m_lastTrackedOpenedSkillId) return;
    std::optional<Skill> record = m_selectedSkill;
    if (!record) {
        for (const Skill& skill : m_cachedResults) {
            if (text::canonicalEquals(skill.id(), *m_selectedId)) {
                record = skill;
                break;
            }
        }
    }
    if (!record) return;
    setLastTrackedOpenedSkillId(*m_selectedId);
    usage::sendNow(QStringLiteral("skill.opened"), analyticsParameters(*record));
}

// ---------------------------------------------------------------------------
// Rules of the change handlers

void ContentView::updateCreatorFilter(const QString& query) {
    if (!m_selectedCreatorHandle) return;
    const QString trimmed = text::trimmed(query);
    if (trimmed.startsWith(QLatin1Char('@')) && normalizedCreatorHandle(trimmed) == *m_selectedCreatorHandle) return;
    setSelectedCreatorHandle(std::nullopt);
}

void ContentView::resetGitHubInstallPromptStatus() {
    if (m_githubInstallPromptStatus.kind() == GitHubInstallPromptStatus::Kind::Installing) return;
    setGithubInstallPromptStatus(GitHubInstallPromptStatus::idle());
}

// ---------------------------------------------------------------------------
// List and search actions

namespace {

// Opens a whole list from the start page: no filter, no query, no pane.
void showWholeList(ContentView& view, Source source, SortKey sortKey) {
    ContentView::UpdateScope scope(view);
    view.setSelectedCreatorHandle(std::nullopt);
    view.setSource(source);
    view.setSortKey(sortKey);
    view.setLocalDashboardFilter(std::nullopt);
    view.setShowDetail(false);
    view.setQuery(QString());
    view.setDebouncedQuery(QString());
    view.refreshResults(true);
    view.setSearchFocused(true);
}

}  // namespace

void ContentView::showTwitterSkills() { showWholeList(*this, Source::Twitter, SortKey::Stars); }

void ContentView::showTrendingSkills() { showWholeList(*this, Source::Trending, SortKey::Trending); }

void ContentView::runStarterSearch(const QString& title) {
    UpdateScope scope(*this);
    setSelectedCreatorHandle(std::nullopt);
    setSource(Source::Available);
    setSortKey(SortKey::Stars);
    setShowDetail(false);
    setQuery(title);
    setDebouncedQuery(title);
    refreshResults(true);
    setSearchFocused(true);
}

void ContentView::filterByCreator(const QString& handleText) {
    const QString handle = normalizedCreatorHandle(handleText);
    if (handle.isEmpty()) return;
    UpdateScope scope(*this);
    if (m_source == Source::Trending || m_source == Source::Twitter) {
        setIsApplyingCreatorFilter(true);
        setSource(Source::Available);
    }
    setLocalDashboardFilter(std::nullopt);
    setSelectedCreatorHandle(handle);
    const QString query = QLatin1Char('@') + handle;
    setQuery(query);
    setDebouncedQuery(query);
    refreshResults(true);
    setSearchFocused(true);
}

void ContentView::selectLocalDashboardFilter(LocalDashboardFilter filter) {
    UpdateScope scope(*this);
    const bool sameFilter = m_localDashboardFilter == filter;
    setSelectedCreatorHandle(std::nullopt);
    setLocalDashboardFilter(sameFilter ? std::nullopt : std::optional<LocalDashboardFilter>(filter));
    setShowDetail(false);
    setQuery(QString());
    setDebouncedQuery(QString());
    if (sameFilter) {
        resetResultsForStarterState();
    } else {
        refreshResults(false);
    }
    setSearchFocused(true);
}

void ContentView::selectRecentInstalledSkill(const InstalledSkillSummary::RecentSkill& recent) {
    const QList<Skill>& installations = m_store->installedSkillInstallations();
    std::optional<Skill> found;
    for (const Skill& skill : installations) {
        if (skill.id() == recent.id) {
            found = skill;
            break;
        }
    }
    if (!found) {
        for (const Skill& skill : installations) {
            if (skill.name() == recent.name && skill.origin() && *skill.origin() == recent.origin) {
                found = skill;
                break;
            }
        }
    }
    if (!found) return;
    UpdateScope scope(*this);
    setSource(Source::Installed);
    setSelectedCreatorHandle(std::nullopt);
    setLocalDashboardFilter(LocalDashboardFilter::All);
    setShowDetail(true);
    setQuery(QString());
    setDebouncedQuery(QString());
    setCachedResults(installations);
    select(found, true);
    setSearchFocused(true);
}

void ContentView::selectSkillFromRow(const Skill& skill) {
    UpdateScope scope(*this);
    select(skill, false);
    setShowDetail(true);
}

// ---------------------------------------------------------------------------
// The pipeline's inputs

QList<Skill> ContentView::pipelineResults() {
    EventsState& ev = events();
    PipelineInputs inputs;
    inputs.source = m_source;
    inputs.sortKey = m_sortKey;
    inputs.debouncedQuery = m_debouncedQuery;
    inputs.creator = m_selectedCreatorHandle;
    inputs.queryNamesCreator = queryMatchesSelectedCreator();
    inputs.dashboardFilter = m_localDashboardFilter;
    inputs.listGeneration = m_source == Source::Installed ? ev.installedGeneration : ev.catalogGeneration;
    inputs.localeName = QLocale().name();
    if (ev.lastInputs && *ev.lastInputs == inputs) return ev.lastResults;
    ++m_pipelineRuns;
    ev.lastResults = computeResults();
    ev.lastInputs = std::move(inputs);
    return ev.lastResults;
}

}  // namespace velmora
