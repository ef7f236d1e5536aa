#include "PopoverActions.h"

#include "Notifications.h"
#include "Text.h"

#include <QTimer>

namespace velmora::views::actions {

void runStarterSearch(ContentView& view, const QString& title) {
    ContentView::UpdateScope scope(view);
    view.setSelectedCreatorHandle(std::nullopt);
    view.setSource(Source::Available);
    view.setSortKey(SortKey::Stars);
    view.setShowDetail(false);
    view.setQuery(title);
    view.setDebouncedQuery(title);
    view.refreshResults(true);
    view.setSearchFocused(true);
}

static void showList(ContentView& view, Source source, SortKey key) {
    ContentView::UpdateScope scope(view);
    view.setSelectedCreatorHandle(std::nullopt);
    view.setSource(source);
    view.setSortKey(key);
    view.setLocalDashboardFilter(std::nullopt);
    view.setShowDetail(false);
    view.setQuery(QString());
    view.setDebouncedQuery(QString());
    view.refreshResults(true);
    view.setSearchFocused(true);
}

void showTwitterSkills(ContentView& view) { showList(view, Source::Twitter, SortKey::Stars); }
void showTrendingSkills(ContentView& view) { showList(view, Source::Trending, SortKey::Trending); }

void resetToDefaultOpenState(ContentView& view) {
    ContentView::UpdateScope scope(view);
    view.setQuery(QString());
    view.setSelectedCreatorHandle(std::nullopt);
    view.setDebouncedQuery(QString());
    view.setSource(Source::Available);
    view.setSortKey(SortKey::Stars);
    view.setLocalDashboardFilter(std::nullopt);
    view.setShowDetail(false);
    view.resetResultsForStarterState();
    view.setSavedSession(std::nullopt);
}

void postDetailVisibility(ContentView&, bool showDetail) {
    NotificationCenter::defaultCenter().post(notifications::detailToggled, {{notifications::showDetailKey, showDetail}});
}

void selectSkillFromRow(ContentView& view, const Skill& skill) {
    ContentView::UpdateScope scope(view);
    view.select(skill, false);
    view.setShowDetail(true);
    postDetailVisibility(view, true);
}

void filterByCreator(ContentView& view, const QString& handle) {
    const QString normalized = ContentView::normalizedCreatorHandle(handle);
    if (normalized.isEmpty()) return;
    ContentView::UpdateScope scope(view);
    if (view.source() == Source::Trending || view.source() == Source::Twitter) view.setSource(Source::Available);
    view.setLocalDashboardFilter(std::nullopt);
    view.setSelectedCreatorHandle(normalized);
    view.setQuery(QStringLiteral("@") + normalized);
    view.setDebouncedQuery(view.query());
    view.refreshResults(true);
    view.setSearchFocused(true);
}

void selectLocalDashboardFilter(ContentView& view, LocalDashboardFilter filter) {
    ContentView::UpdateScope scope(view);
    const bool same = view.localDashboardFilter() == filter;
    view.setSelectedCreatorHandle(std::nullopt);
    view.setLocalDashboardFilter(same ? std::nullopt : std::optional<LocalDashboardFilter>(filter));
    view.setShowDetail(false);
    view.setQuery(QString());
    view.setDebouncedQuery(QString());
    if (same)
        view.resetResultsForStarterState();
    else
        view.refreshResults(false);
    view.setSearchFocused(true);
}

void selectRecentInstalledSkill(ContentView& view, const InstalledSkillSummary::RecentSkill& recent) {
    const QList<Skill>& all = view.store()->installedSkillInstallations();
    for (const Skill& skill : all) {
        if (skill.id() != recent.id) continue;
        ContentView::UpdateScope scope(view);
        view.setSource(Source::Installed);
        view.setLocalDashboardFilter(LocalDashboardFilter::All);
        view.setShowDetail(true);
        view.setQuery(QString());
        view.setDebouncedQuery(QString());
        view.setCachedResults(all);
        view.select(skill, true);
        view.setSearchFocused(true);
        return;
    }
}

void viewDidAppear(ContentView& view) {
    view.refreshResults(!view.selectedId().has_value());
    QTimer::singleShot(50, &view, [&view]() { view.setSearchFocused(true); });
}

void viewDidDisappear(ContentView&) {}

void attachHandlers(ContentView& view) {
    auto* debounce = new QTimer(&view);
    debounce->setSingleShot(true);
    debounce->setInterval(100);
    QObject::connect(debounce, &QTimer::timeout, &view, [&view]() {
        view.setDebouncedQuery(view.query());
        view.refreshResults(view.shouldSelectFirstResult());
    });
    QObject::connect(&view, &ContentView::queryChanged, &view, [&view, debounce]() {
        if (view.query() == view.debouncedQuery()) return;
        if (text::isBlank(view.query())) {
            debounce->stop();
            view.setDebouncedQuery(view.query());
            view.refreshResults(view.shouldSelectFirstResult());
            return;
        }
        debounce->start();
    });
    QObject::connect(&view, &ContentView::sourceChanged, &view, [&view]() { view.refreshResults(true); });
    QObject::connect(&view, &ContentView::sortKeyChanged, &view, [&view]() { view.refreshResults(true); });
    QObject::connect(view.store(), &SkillsStore::searchIndexVersionChanged, &view,
                     [&view]() { view.refreshResults(view.shouldSelectFirstResult()); });
    NotificationCenter::defaultCenter().addObserver(notifications::libraryDataDidRefresh, &view,
                                                    [&view](const QVariantMap&) { view.store()->loadLibraryData(); });
}

}  // namespace velmora::views::actions
