/*
 * Holds the state of the skill browser (source, query, sort key, selection, README and install
 * states), each value set through assign, which ignores equal values, emits the matching signal
 * and wraps the write in an UpdateScope. When the outermost scope closes, runChangeHandlers polls
 * the registered watchers in rounds until none reports a change, so handlers see a batch of
 * changes together; store signals enter the same path through storeChanged. Results come from
 * computeResults: the source's store list, the creator filter, a search through the source's index
 * (a linear search for installed skills) and a sorted prefix of at most kResultLimit, with sort
 * key tables cached per store list in m_keySlots. Selecting a result resets the detail state,
 * cancels any README load, starts a new one and preloads the READMEs of nearby rows.
 */
#include "ContentView.h"

#include "Async.h"
#include "ReadmeLoader.h"
#include "Settings.h"
#include "SkillInstaller.h"
#include "Text.h"

#include <QCoreApplication>
#include <QLocale>
#include <QUrl>
#include <QtDebug>

#include <algorithm>

namespace velmora {

namespace {

// Lists up to this size get their sort keys at once; larger ones in the
// background, sorted from the records until the keys arrive.
constexpr qsizetype kSynchronousKeyTableLimit = 2000;
// Rounds of change handlers after which a loop of handlers that keep changing
// each other's values is cut off.
constexpr int kMaxHandlerRounds = 100;

// Two absent ids are equal and an absent id never equals a present one; present ids compare
// through text::canonicalEquals.
bool idEquals(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return text::canonicalEquals(*a, *b);
}

// normalizedCreatorHandle(authorHandle) == handle, without allocating for the
// common ASCII handles.
bool authorHandleMatches(const QString& authorHandle, const QString& handle) {
    // ASCII handles get the same normalisation as normalizedCreatorHandle (trim, drop leading
    // "@"s, trim, lower) on an index range instead of a new string. Example: "  @Alice " against
    // "alice": begin skips two spaces and the "@", end drops the trailing space, and the five
    // characters match once "A" is folded.
    if (!text::isAscii(authorHandle)) return ContentView::normalizedCreatorHandle(authorHandle) == handle;
    const QChar* data = authorHandle.constData();
    qsizetype begin = 0, end = authorHandle.size();
    while (begin < end && data[begin].isSpace()) ++begin;
    while (end > begin && data[end - 1].isSpace()) --end;
    while (begin < end && data[begin] == QLatin1Char('@')) ++begin;
    while (begin < end && data[begin].isSpace()) ++begin;
    // Folding ASCII keeps the length, so a length mismatch already decides.
    if (end - begin != handle.size()) return false;
    const QChar* wanted = handle.constData();
    for (qsizetype i = 0; i < handle.size(); ++i) {
        char16_t c = data[begin + i].unicode();
        // Only A to Z are folded, so handle must already be in the lowered form that
        // normalizedCreatorHandle gives.
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (c != wanted[i].unicode()) return false;
    }
    return true;
}

// Identity rather than equality: an implicitly shared copy of a store list matches it, while an
// equal list built separately does not.
bool sameList(const QList<Skill>& a, const QList<Skill>& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

// Applies the result of background work on the main thread while the view
// exists.
template <typename T, typename F>
void whenDone(QFuture<T> future, ContentView* view, F apply) {
    async::onResult(future, view, [apply = std::move(apply)](T result) mutable { apply(std::move(result)); });
}

// When QUrl::fromUserInput reads no host from the setting, the trimmed setting itself is used.
QString productHost() {
    const QString address = text::trimmed(Settings::current().productUrl);
    const QString host = QUrl::fromUserInput(address).host();
    return host.isEmpty() ? address : host;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

ContentView::ContentView(QObject* parent) : QObject(parent) {
    m_friendShareText = QStringLiteral("I use ") + productHost() + QStringLiteral(" to find skills and it doesn't suck");
    m_store = new SkillsStore(this);
    attachEventHandlers();  // before the store's signals reach the handlers
    // Every listed store signal goes to storeChanged, so changes in the store reach the change
    // handlers through the same scope mechanism as the view's own setters.
    const auto forward = [this](void (SkillsStore::*signal)()) {
        connect(m_store, signal, this, &ContentView::storeChanged);
    };
    forward(&SkillsStore::availableSkillsChanged);
    forward(&SkillsStore::trendingSkillsChanged);
    forward(&SkillsStore::twitterSkillsChanged);
    forward(&SkillsStore::installedSkillsChanged);
    forward(&SkillsStore::installedSkillInstallationsChanged);
    forward(&SkillsStore::installedSummaryChanged);
    forward(&SkillsStore::loadErrorChanged);
    forward(&SkillsStore::trendingLoadErrorChanged);
    forward(&SkillsStore::twitterLoadErrorChanged);
    forward(&SkillsStore::availableSearchIndexChanged);
    forward(&SkillsStore::trendingSearchIndexChanged);
    forward(&SkillsStore::twitterSearchIndexChanged);
    forward(&SkillsStore::searchIndexVersionChanged);
}

ContentView::~ContentView() {
    cancelReadmeLoad();
    if (m_dataUpdatedTask) m_dataUpdatedTask->cancel();
}

// Only two of the four sources appear; Trending and Twitter are still served by the result
// pipeline below.
const QList<Source>& ContentView::toolbarSources() {
    static const QList<Source> sources = {Source::Installed, Source::Available};
    return sources;
}

// Five groups of six searches each, built on the first call and shared afterwards.
const QList<StarterSearchGroup>& ContentView::starterSearchGroups() {
    auto s = [](const char* title, const char* symbol) {
        return StarterSearch{QString::fromUtf8(title), QString::fromUtf8(symbol)};
    };
    static const QList<StarterSearchGroup> groups = {
        {QStringLiteral("Design + Apps"),
         {s("UI design", "paintbrush"), s("Swift iOS", "swift"), s("App Store", "app.badge"), s("React UI", "atom"),
          s("Video Motion", "play.rectangle"), s("Screenshots", "camera.viewfinder")}},
        {QStringLiteral("Marketing"),
         {s("Google ads", "megaphone"), s("SEO content", "text.magnifyingglass"), s("Social media", "person.2"),
          s("Content writing", "text.quote"), s("Email marketing", "envelope"), s("Competitor research", "scope")}},
        {QStringLiteral("Coding"),
         {s("Code review", "checkmark.seal"), s("Test automation", "checklist"), s("Debugging", "ladybug"),
          s("Security audit", "lock.shield"), s("API design", "point.3.connected.trianglepath.dotted"),
          s("Refactoring", "arrow.triangle.2.circlepath")}},
        {QStringLiteral("Automation"),
         {s("Image generation", "photo"), s("Web scraping", "globe"), s("Spreadsheet", "tablecells"),
          s("Browser automation", "safari"), s("GitHub", "chevron.left.forwardslash.chevron.right"),
          s("CI/CD", "hammer")}},
        {QStringLiteral("Practical"),
         {s("MCP server", "server.rack"), s("Research", "doc.text.magnifyingglass"),
          s("Humanizer", "person.crop.circle.badge.checkmark"), s("Youtube", "play.tv"), s("Docs", "doc.text"),
          s("Memory", "brain")}},
    };
    return groups;
}

// ---------------------------------------------------------------------------
// Updates and change handlers

ContentView::UpdateScope::UpdateScope(ContentView& view) : m_view(view) { m_view.beginUpdate(); }
ContentView::UpdateScope::~UpdateScope() { m_view.endUpdate(); }

void ContentView::beginUpdate() { ++m_updateDepth; }

// Only the outermost scope runs the handlers, and not while they run: the setters they call open
// and close scopes of their own, and the running loop picks those changes up in its next round
// instead of recursing.
void ContentView::endUpdate() {
    if (--m_updateDepth > 0 || m_runningHandlers) return;
    runChangeHandlers();
}

// Each round asks every watcher whether its value changed, collects the due ids first and only
// then runs them, so a value a handler changes is noticed in the next round.
void ContentView::runChangeHandlers() {
    m_runningHandlers = true;
    ++m_updateDepth;  // what the handlers change is picked up by the next round
    int round = 0;
    for (; round < kMaxHandlerRounds; ++round) {
        // Ids rather than iterators: a handler may add or remove watchers, which moves or
        // invalidates elements of m_watchers.
        std::vector<HandlerId> due;
        for (Watcher& watcher : m_watchers) {
            if (watcher.detect()) due.push_back(watcher.id);
        }
        if (due.empty()) break;
        for (HandlerId id : due) {
            auto it = std::find_if(m_watchers.begin(), m_watchers.end(), [id](const Watcher& w) { return w.id == id; });
            if (it == m_watchers.end()) continue;  // removed by an earlier handler
            // Session-guarded handlers are still called while session change handlers are
            // suppressed, with skip set to true.
            const bool skip = it->guard == HandlerGuard::Session && m_suppressSessionChangeHandlers;
            // A copy: the handler may register or remove handlers.
            const std::function<void(bool)> run = it->run;
            run(skip);
        }
    }
    // round reaches the limit only when no round broke out with nothing due.
    if (round == kMaxHandlerRounds) qWarning("[ContentView] Change handlers kept changing each other's values");
    // Undoes the raise made at the start; m_runningHandlers is cleared last so that scopes closed
    // during the handlers returned early.
    --m_updateDepth;
    m_runningHandlers = false;
}

// Removal during a round is allowed, because the round looks each due id up again and passes over
// those that are gone.
void ContentView::removeChangeHandler(HandlerId id) {
    m_watchers.erase(
        std::remove_if(m_watchers.begin(), m_watchers.end(), [id](const Watcher& w) { return w.id == id; }),
        m_watchers.end());
}

// An empty scope: closing it runs the handlers unless an outer update is open, in which case that
// update's end does so.
void ContentView::storeChanged() { UpdateScope scope(*this); }

// ---------------------------------------------------------------------------
// State

template <typename T>
void ContentView::assign(T& member, const T& value, void (ContentView::*changed)()) {
    // An equal value changes nothing and announces nothing. (Values without
    // equality, such as task handles, always count as new.)
    if constexpr (std::equality_comparable<T>) {
        if (member == value) return;
    }
    // The scope opens before the write and closes after the signal, so handlers run after the new
    // value is stored and announced, and only at the outermost scope's end.
    UpdateScope scope(*this);
    member = value;
    Q_EMIT(this->*changed)();
}

void ContentView::setQuery(const QString& value) { assign(m_query, value, &ContentView::queryChanged); }
void ContentView::setSelectedCreatorHandle(const std::optional<QString>& value) {
    assign(m_selectedCreatorHandle, value, &ContentView::selectedCreatorHandleChanged);
}
void ContentView::setSelectedId(const std::optional<QString>& value) {
    assign(m_selectedId, value, &ContentView::selectedIdChanged);
}
void ContentView::setKeyMonitor(QObject* value) {
    // Not routed through assign, so setting the same object again still emits keyMonitorChanged
    // and starts a handler pass.
    UpdateScope scope(*this);
    m_keyMonitor = value;
    Q_EMIT keyMonitorChanged();
}
void ContentView::setSortKey(SortKey value) { assign(m_sortKey, value, &ContentView::sortKeyChanged); }
void ContentView::setSource(Source value) { assign(m_source, value, &ContentView::sourceChanged); }
void ContentView::setShowDetail(bool value) { assign(m_showDetail, value, &ContentView::showDetailChanged); }
void ContentView::setCachedResults(const QList<Skill>& value) {
    assign(m_cachedResults, value, &ContentView::cachedResultsChanged);
}
void ContentView::setSelectedSkill(const std::optional<Skill>& value) {
    assign(m_selectedSkill, value, &ContentView::selectedSkillChanged);
}
void ContentView::setDisplayedReadme(const std::optional<QString>& value) {
    assign(m_displayedReadme, value, &ContentView::displayedReadmeChanged);
}
void ContentView::setIsLoadingReadme(bool value) {
    assign(m_isLoadingReadme, value, &ContentView::isLoadingReadmeChanged);
}
// Heights compare exactly as doubles, so any difference in value counts as a change.
void ContentView::setReadmeHeight(double value) { assign(m_readmeHeight, value, &ContentView::readmeHeightChanged); }
void ContentView::setReadmeLoadTask(const std::optional<TaskHandle>& value) {
    assign(m_readmeLoadTask, value, &ContentView::readmeLoadTaskChanged);
}
void ContentView::setScrollTargetId(const std::optional<QString>& value) {
    assign(m_scrollTargetId, value, &ContentView::scrollTargetIdChanged);
}
void ContentView::setUpdateAvailable(bool value) {
    assign(m_updateAvailable, value, &ContentView::updateAvailableChanged);
}
void ContentView::setDebouncedQuery(const QString& value) {
    assign(m_debouncedQuery, value, &ContentView::debouncedQueryChanged);
}
void ContentView::setShowDataUpdatedToast(bool value) {
    assign(m_showDataUpdatedToast, value, &ContentView::showDataUpdatedToastChanged);
}
void ContentView::setDataUpdatedText(const QString& value) {
    assign(m_dataUpdatedText, value, &ContentView::dataUpdatedTextChanged);
}
void ContentView::setDataUpdatedTask(const std::optional<TaskHandle>& value) {
    assign(m_dataUpdatedTask, value, &ContentView::dataUpdatedTaskChanged);
}
void ContentView::setClaudeInstallState(const SkillInstallState& value) {
    assign(m_claudeInstallState, value, &ContentView::claudeInstallStateChanged);
}
void ContentView::setCodexInstallState(const SkillInstallState& value) {
    assign(m_codexInstallState, value, &ContentView::codexInstallStateChanged);
}
void ContentView::setLocalDashboardFilter(const std::optional<LocalDashboardFilter>& value) {
    assign(m_localDashboardFilter, value, &ContentView::localDashboardFilterChanged);
}
void ContentView::setSkillPendingDelete(const std::optional<Skill>& value) {
    assign(m_skillPendingDelete, value, &ContentView::skillPendingDeleteChanged);
}
void ContentView::setDeleteError(const std::optional<QString>& value) {
    assign(m_deleteError, value, &ContentView::deleteErrorChanged);
}
void ContentView::setGithubInstallURLText(const QString& value) {
    assign(m_githubInstallURLText, value, &ContentView::githubInstallURLTextChanged);
}
void ContentView::setGithubInstallCodex(bool value) {
    assign(m_githubInstallCodex, value, &ContentView::githubInstallCodexChanged);
}
void ContentView::setGithubInstallClaude(bool value) {
    assign(m_githubInstallClaude, value, &ContentView::githubInstallClaudeChanged);
}
void ContentView::setGithubInstallPromptStatus(const GitHubInstallPromptStatus& value) {
    assign(m_githubInstallPromptStatus, value, &ContentView::githubInstallPromptStatusChanged);
}
void ContentView::setCrossInstallState(const CrossInstallState& value) {
    assign(m_crossInstallState, value, &ContentView::crossInstallStateChanged);
}
void ContentView::setSavedSession(const std::optional<PopoverSessionState>& value) {
    assign(m_savedSession, value, &ContentView::savedSessionChanged);
}
void ContentView::setIsRestoringSession(bool value) {
    assign(m_isRestoringSession, value, &ContentView::isRestoringSessionChanged);
}
void ContentView::setSuppressSessionChangeHandlers(bool value) {
    assign(m_suppressSessionChangeHandlers, value, &ContentView::suppressSessionChangeHandlersChanged);
}
void ContentView::setIsApplyingCreatorFilter(bool value) {
    assign(m_isApplyingCreatorFilter, value, &ContentView::isApplyingCreatorFilterChanged);
}
void ContentView::setLastTrackedSearchQuery(const QString& value) {
    assign(m_lastTrackedSearchQuery, value, &ContentView::lastTrackedSearchQueryChanged);
}
void ContentView::setLastTrackedSearchErrorKey(const QString& value) {
    assign(m_lastTrackedSearchErrorKey, value, &ContentView::lastTrackedSearchErrorKeyChanged);
}
void ContentView::setLastTrackedOpenedSkillId(const QString& value) {
    assign(m_lastTrackedOpenedSkillId, value, &ContentView::lastTrackedOpenedSkillIdChanged);
}
void ContentView::setSearchFocused(bool value) { assign(m_searchFocused, value, &ContentView::searchFocusedChanged); }

// ---------------------------------------------------------------------------
// Result pipeline

QList<Skill> ContentView::baseSkills() const {
    switch (m_source) {
    case Source::Installed:
        // A dashboard filter takes its records from installedSkillInstallations rather than
        // installedSkills; computeResults picks the same list for its sort keys.
        if (m_localDashboardFilter) return filteredInstalledSkills(*m_localDashboardFilter);
        return m_store->installedSkills();
    case Source::Available: return m_store->availableSkills();
    case Source::Trending: return m_store->trendingSkills();
    case Source::Twitter: return m_store->twitterSkills();
    }
    // Reached only for a Source value outside the four cases.
    return {};
}

// All returns the installations unfiltered; the other filters test the origin text or an optional
// flag, and an unset flag counts as false, so a record with isSymlink() unset is left out of
// Linked.
QList<Skill> ContentView::filteredInstalledSkills(LocalDashboardFilter filter) const {
    const QList<Skill>& installations = m_store->installedSkillInstallations();
    std::function<bool(const Skill&)> keep;
    switch (filter) {
    case LocalDashboardFilter::All: return installations;
    case LocalDashboardFilter::Codex:
        keep = [](const Skill& s) { return s.origin() == QStringLiteral("Codex"); };
        break;
    case LocalDashboardFilter::Claude:
        keep = [](const Skill& s) { return s.origin() == QStringLiteral("Claude"); };
        break;
    case LocalDashboardFilter::Other:
        keep = [](const Skill& s) { return s.origin() == QStringLiteral("Agents"); };
        break;
    case LocalDashboardFilter::Linked: keep = [](const Skill& s) { return s.isSymlink().value_or(false); }; break;
    case LocalDashboardFilter::LocalOnly: keep = [](const Skill& s) { return s.isLocalOnly().value_or(false); }; break;
    }
    QList<Skill> kept;
    for (const Skill& skill : installations) {
        if (keep(skill)) kept.append(skill);
    }
    return kept;
}

std::optional<QString> ContentView::currentLoadError() const {
    switch (m_source) {
    // The installed list has no load error of its own.
    case Source::Installed: return std::nullopt;
    case Source::Available: return m_store->loadError();
    case Source::Trending: return m_store->trendingLoadError();
    case Source::Twitter: return m_store->twitterLoadError();
    }
    return std::nullopt;
}

// Example: "  @@Bob " is trimmed to "@@Bob", loses both leading "@"s, is trimmed again and lowered
// to "bob"; a text of only "@"s gives an empty handle.
QString ContentView::normalizedCreatorHandle(const QString& text) {
    QString handle = text::trimmed(text);
    qsizetype ats = 0;
    while (ats < handle.size() && handle[ats] == QLatin1Char('@')) ++ats;
    handle.remove(0, ats);
    return text::lowered(text::trimmed(handle));
}

// A query counts as the creator's own text only when, after trimming, it begins with "@" and
// normalises to the selected handle, e.g. " @Bob" with "bob" selected.
bool ContentView::queryMatchesSelectedCreator() const {
    if (!m_selectedCreatorHandle) return false;
    const QString trimmed = text::trimmed(m_query);
    if (!trimmed.startsWith(QLatin1Char('@'))) return false;
    return normalizedCreatorHandle(trimmed) == *m_selectedCreatorHandle;
}

QList<Skill> ContentView::skillsFilteredBySelectedCreator(const QList<Skill>& skills) const {
    if (!m_selectedCreatorHandle) return skills;
    const QString& handle = *m_selectedCreatorHandle;
    QList<Skill> kept;
    for (const Skill& skill : skills) {
        if (authorHandleMatches(skill.authorHandle(), handle)) kept.append(skill);
    }
    return kept;
}

SkillSearchIndexPtr ContentView::currentSearchIndex() const {
    switch (m_source) {
    // Installed skills have no index; computeResults searches them linearly.
    case Source::Installed: return nullptr;
    case Source::Available: return m_store->availableSearchIndex();
    case Source::Trending: return m_store->trendingSearchIndex();
    case Source::Twitter: return m_store->twitterSearchIndex();
    }
    return nullptr;
}

// Tables are cached per store list, matched by identity and locale name; the result is null while
// a large list's table is still being built in the background.
const SortKeyTable* ContentView::sortKeysFor(const QList<Skill>& list) {
    const QLocale locale;
    const QString localeName = locale.name();
    for (const KeySlot& slot : m_keySlots) {
        if (sameList(slot.list, list) && slot.localeName == localeName) return slot.table.get();
    }
    // Forget the keys of lists that the store no longer publishes.
    const QList<Skill>* current[] = {&m_store->availableSkills(), &m_store->trendingSkills(),
                                     &m_store->twitterSkills(), &m_store->installedSkills(),
                                     &m_store->installedSkillInstallations()};
    // Pruning runs only on a miss and drops every slot whose list is not, by identity, one the
    // store currently publishes; until then a slot's list copy keeps the old records' buffer
    // shared.
    std::erase_if(m_keySlots, [&](const KeySlot& slot) {
        return std::none_of(std::begin(current), std::end(current),
                            [&](const QList<Skill>* published) { return sameList(slot.list, *published); });
    });
    // A list of 2000 records gets its table now; one of 2001 goes to the thread pool.
    if (list.size() <= kSynchronousKeyTableLimit) {
        m_keySlots.push_back(KeySlot{list, localeName, SortKeyTable::build(list, locale)});
        return m_keySlots.back().table.get();
    }
    // A slot with a null table stands for a build in progress, so a second call for the same list
    // finds it and returns null instead of starting another build.
    m_keySlots.push_back(KeySlot{list, localeName, nullptr});
    // The copy shares list's buffer, which is what lets the finished table be matched back to its
    // slot through sameList.
    const QList<Skill> keyed = list;
    whenDone(async::runCompute([keyed, locale]() { return SortKeyTable::build(keyed, locale); }), this,
             [this](SortKeyTablePtr table) {
                 // The table fills the first empty slot with the same list and locale; if that
                 // slot was pruned meanwhile, the table is dropped.
                 for (KeySlot& slot : m_keySlots) {
                     if (!slot.table && sameList(slot.list, table->skills()) &&
                         slot.localeName == table->localeName()) {
                         slot.table = std::move(table);
                         return;
                     }
                 }
             });
    // Callers must cope with null: computeResults then leaves the ranked path and sorts without
    // keys.
    return nullptr;
}

QList<Skill> ContentView::computeResults() {
    QList<Skill> list = baseSkills();
    if (m_selectedCreatorHandle) list = skillsFilteredBySelectedCreator(list);

    // The creator filter's own "@" text is not searched.
    const QString searchText = queryMatchesSelectedCreator() ? QString() : m_debouncedQuery;
    // The order is chosen from the debounced query even when the search text is blanked for a
    // creator query.
    const ResultOrder order = resultOrderFor(m_sortKey, m_source, m_debouncedQuery);

    // Keys belong to the store list that the records come from.
    auto keyTable = [&]() -> const SortKeyTable* {
        const QList<Skill>* origin = nullptr;
        switch (m_source) {
        case Source::Installed:
            origin = m_localDashboardFilter ? &m_store->installedSkillInstallations() : &m_store->installedSkills();
            break;
        case Source::Available: origin = &m_store->availableSkills(); break;
        case Source::Trending: origin = &m_store->trendingSkills(); break;
        case Source::Twitter: origin = &m_store->twitterSkills(); break;
        }
        return sortKeysFor(*origin);
    };

    QList<Skill> searched;
    if (m_source == Source::Installed) {
        // Installed skills are searched linearly over the list as filtered so far.
        searched = SkillsStore::linearSearch(searchText, list);
    } else if (const SkillSearchIndexPtr index = currentSearchIndex()) {
        // Handed the store's own list when no filter applies, which the index
        // recognises and answers fastest. When the search's order is kept, only
        // the records that are shown are asked for; when another order applies
        // and the list's key table is ready, the matches are ordered by their
        // places and the search's order without sorting them by relevance first.
        if (order == ResultOrder::Input) return index->search(searchText, list, kResultLimit);
        const SortKeyTable* keys = keyTable();
        // The ranked path needs the table of this very list; a creator-filtered list is a new
        // buffer, so it takes the general path below.
        if (keys && keys->skills().constData() == list.constData() && keys->skills().size() == list.size()) {
            // When rankedMatches gives no result, the full search below is used instead.
            if (auto matches = index->rankedMatches(searchText, list))
                return sortedPrefixOfMatches(list, *matches, order, kResultLimit, *keys);
        }
        searched = index->search(searchText, list);
    } else {
        searched = list;  // index not built yet: the whole list, unsearched
    }

    // Input order, or fewer than two records, needs no keys; null keys are also passed while a
    // table is still being built.
    const SortKeyTable* keys = order != ResultOrder::Input && searched.size() > 1 ? keyTable() : nullptr;
    return sortedPrefix(searched, order, kResultLimit, keys);
}

void ContentView::refreshResults(bool selectFirst) {
    UpdateScope scope(*this);
    // Unlike shouldShowLocalDashboard, this also requires that no dashboard filter is set.
    const bool dashboard = m_source == Source::Installed && !m_localDashboardFilter && text::isBlank(m_query);
    // Starter searches and the unfiltered dashboard show no result list, so results and selection
    // are cleared instead of computed.
    if (shouldShowStarterSearches() || dashboard) {
        resetResultsForStarterState();
        return;
    }
    setCachedResults(pipelineResults());
    // A new list preloads the READMEs of its top rows.
    preloadReadmes(0);

    // The Twitter list with a blank query does not select its first row automatically.
    if (selectFirst && (m_source != Source::Twitter || !text::isBlank(m_query))) {
        // No scrolling here; an empty result list selects nothing.
        select(m_cachedResults.isEmpty() ? std::nullopt : std::optional<Skill>(m_cachedResults.first()), false);
        return;
    }
    // Otherwise a selection survives only if its id is still among the new results.
    if (!m_selectedId) {
        clearSelection();
        return;
    }
    for (const Skill& skill : m_cachedResults) {
        if (text::canonicalEquals(skill.id(), *m_selectedId)) {
            // Only the record is refreshed; README, install states and height stay as they were.
            setSelectedSkill(skill);
            return;
        }
    }
    clearSelection();
}

bool ContentView::shouldShowStarterSearches() const {
    return m_source == Source::Available && text::isBlank(m_query);
}

bool ContentView::shouldShowLocalDashboard() const {
    return m_source == Source::Installed && text::isBlank(m_query);
}

bool ContentView::isEmptyStartState() const {
    // The same condition under which refreshResults clears the results.
    return shouldShowStarterSearches() ||
           (m_source == Source::Installed && !m_localDashboardFilter && text::isBlank(m_query));
}

// The first result is selected when the detail is hidden or nothing is selected.
bool ContentView::shouldSelectFirstResult() const { return !m_showDetail || !m_selectedId; }

// ---------------------------------------------------------------------------
// Selection

void ContentView::cancelReadmeLoad() {
    if (m_readmeLoadTask) m_readmeLoadTask->cancel();
}

void ContentView::select(const std::optional<Skill>& skill, bool scroll) {
    const std::optional<QString> id = skill ? std::optional<QString>(skill->id()) : std::nullopt;
    // Selecting the same id again changes nothing, so its README is not loaded again.
    if (idEquals(id, m_selectedId)) return;

    // One scope for all the resets, so the change handlers see them as a single batch.
    UpdateScope scope(*this);
    setSelectedId(id);
    setSelectedSkill(skill);
    setDisplayedReadme(std::nullopt);
    setIsLoadingReadme(false);
    setDeleteError(std::nullopt);
    setCrossInstallState(CrossInstallState::idle());
    setReadmeHeight(kDefaultReadmeHeight);
    setClaudeInstallState(SkillInstallState::idle());
    setCodexInstallState(SkillInstallState::idle());
    cancelReadmeLoad();
    // With no skill the scroll target becomes empty as well.
    if (scroll) setScrollTargetId(id);
    if (!skill) return;

    applyInstalledStates(*skill);
    startReadmeLoad(*skill);
}

void ContentView::applyInstalledStates(const Skill& skill) {
    if (m_source == Source::Installed) return;
    // An install still running shows as installing even if the skill is already on disk; a target
    // with neither keeps the idle state that select set.
    for (const SkillInstaller::Target target : {SkillInstaller::Target::Claude, SkillInstaller::Target::Codex}) {
        // An install of this skill that still runs shows as such.
        if (installsInFlight::contains(skill.id(), target))
            setInstallState(SkillInstallState::installing(), target);
        else if (SkillInstaller::isInstalled(skill, target))
            setInstallState(SkillInstallState::installed(), target);
    }
}

void ContentView::startReadmeLoad(const Skill& skill) {
    UpdateScope scope(*this);
    // A load still running for an earlier selection is cancelled first.
    cancelReadmeLoad();
    // A README read lately is at hand in memory: shown at once, without the
    // round trip through the thread pool.
    if (std::optional<QString> recent = ReadmeLoader::recentText(skill)) {
        setReadmeLoadTask(std::nullopt);
        setDisplayedReadme(recent);
        setIsLoadingReadme(false);
        // indexOfResult gives -1 for a skill not in the results, and preloadReadmes then does
        // nothing.
        preloadReadmes(indexOfResult(skill.id()));
        return;
    }
    setIsLoadingReadme(true);
    // A new handle per load; its result is applied only if it was not cancelled and the same id is
    // still selected.
    const TaskHandle task;
    setReadmeLoadTask(task);
    const QString id = skill.id();
    whenDone(ReadmeLoader::load(skill, task.token()), this, [this, task, id](const std::optional<QString>& readme) {
        // Both checks matter: cancelling covers a new load of the same skill, the id check a
        // selection changed in another way.
        if (task.isCancelled() || !idEquals(m_selectedId, id)) return;
        UpdateScope scope(*this);
        setDisplayedReadme(readme);
        setIsLoadingReadme(false);
    });
    preloadReadmes(indexOfResult(id));
}

qsizetype ContentView::indexOfResult(const QString& id) const {
    for (qsizetype i = 0; i < m_cachedResults.size(); ++i) {
        if (text::canonicalEquals(m_cachedResults[i].id(), id)) return i;
    }
    return -1;
}

void ContentView::preloadReadmes(qsizetype around) {
    // The rows in view at the top of a new list, or those around the selected
    // row: the next one selected is most likely among them.
    if (m_cachedResults.isEmpty() || around < 0) return;
    // Near the top the window is cut at row 0 rather than shifted, so it holds fewer rows, and
    // count keeps it from running past the end.
    const qsizetype first = std::max<qsizetype>(0, around - kReadmePreloadBefore);
    const qsizetype count =
        std::min<qsizetype>(m_cachedResults.size() - first, kReadmePreloadBefore + kReadmePreloadAfter + 1);
    ReadmeLoader::preload(m_cachedResults.mid(first, count));
}

void ContentView::clearSelection() {
    UpdateScope scope(*this);
    setSelectedId(std::nullopt);
    setSelectedSkill(std::nullopt);
    setDisplayedReadme(std::nullopt);
    setDeleteError(std::nullopt);
    setIsLoadingReadme(false);
    setCrossInstallState(CrossInstallState::idle());
    setReadmeHeight(kDefaultReadmeHeight);
    setClaudeInstallState(SkillInstallState::idle());
    setCodexInstallState(SkillInstallState::idle());
    cancelReadmeLoad();
}

// Unlike clearSelection, this also empties the results and the creator filter, and it leaves the
// delete error, the cross-install state and the README height as they are.
void ContentView::resetResultsForStarterState() {
    UpdateScope scope(*this);
    setCachedResults({});
    setSelectedCreatorHandle(std::nullopt);
    setSelectedId(std::nullopt);
    setSelectedSkill(std::nullopt);
    setDisplayedReadme(std::nullopt);
    setIsLoadingReadme(false);
    setClaudeInstallState(SkillInstallState::idle());
    setCodexInstallState(SkillInstallState::idle());
    cancelReadmeLoad();
}

void ContentView::moveSelection(int by) {
    if (m_cachedResults.isEmpty()) return;
    // With no selection, or one not among the results, current stays -1, so a step of 1 selects
    // the first row.
    qsizetype current = -1;
    if (m_selectedId) {
        for (qsizetype i = 0; i < m_cachedResults.size(); ++i) {
            if (text::canonicalEquals(m_cachedResults[i].id(), *m_selectedId)) {
                current = i;
                break;
            }
        }
    }
    const qsizetype last = m_cachedResults.size() - 1;
    // Clamped to the list: with 5 results, current 3 and by 5, min(8, 4) gives row 4; a negative
    // result gives row 0.
    const qsizetype next = std::max<qsizetype>(std::min<qsizetype>(current + by, last), 0);
    select(m_cachedResults[next], true);
}

}  // namespace velmora
