#pragma once

// The popover's root view as state and logic, without widgets: which list is
// shown, the query, the filters, the sort key, the selection, the detail pane's
// state and the states of the install actions, plus the result pipeline that
// turns the store's lists into the visible result list `cachedResults` and the
// selection operations. Main thread only.
//
// How changes are observed
// ------------------------
// Every state value has a getter, a setter and a change signal `<name>Changed()`.
// The signal is emitted synchronously on every assignment of a different value;
// assigning an equal value does nothing. Views connect to it to redraw.
//
// Reactions to a change (the handlers that save the popover state, re-run the
// pipeline when the sort key changes, and so on) are registered with
// `onChange(value, handler)` instead. They follow these rules, which make their
// order deterministic:
//  - Updates. Every setter and every operation of this class opens an update
//    (`UpdateScope`); updates nest. Code that changes several values as one step
//    opens an `UpdateScope` of its own around them. Store notifications open one
//    too.
//  - When the outermost update ends, the change handlers run: every registered
//    value is read and compared with the value it had when handlers last ran (at
//    registration for the first time); the handlers whose value differs run, in
//    the order in which they were registered, each with the new value. A value
//    that changed and changed back within one update runs nothing.
//  - Changes that handlers make are collected into a further round, which runs
//    after the current round has finished, again in registration order; rounds
//    repeat until no watched value changes.
//  - A guarded handler (`HandlerGuard::Session`) does nothing while
//    `suppressSessionChangeHandlers` is true; its value is still taken as seen.
//  - Handlers run synchronously before the update's caller regains control, so a
//    block queued on the event loop during an update (QTimer::singleShot(0, ...))
//    runs after every handler that the update set off.
// Anything readable can be watched, including derived values and the store's
// published values (for example `store()->searchIndexVersion()`).

#include "GitHubInstallPrompt.h"
#include "PopoverTypes.h"
#include "ResultOrdering.h"
#include "Skill.h"
#include "SkillActions.h"
#include "SkillInstaller.h"
#include "SkillSearchIndex.h"
#include "SkillsStore.h"
#include "UsageSignals.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace velmora {

enum class HandlerGuard {
    None,     // runs after every change of its value
    Session,  // does nothing while suppressSessionChangeHandlers is true
};

class ContentView : public QObject {
    Q_OBJECT

public:
    // The most records that the pipeline puts into cachedResults.
    static constexpr qsizetype kResultLimit = 150;
    // Height of the README view after each selection change, in points.
    static constexpr double kDefaultReadmeHeight = 200;

    // Builds the state with its initial values and creates the one store of the
    // process (which starts loading the catalog lists and scans the installed
    // skills at once).
    explicit ContentView(QObject* parent = nullptr);
    ~ContentView() override;

    // -----------------------------------------------------------------------
    // Updates and change handlers (see the header comment).

    class UpdateScope {
    public:
        explicit UpdateScope(ContentView& view);
        ~UpdateScope();
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        ContentView& m_view;
    };

    using HandlerId = quint64;

    // Registers `handler(newValue)` to run after each update in which `value()`
    // gives something other than before. T needs operator==.
    template <typename Value, typename Handler>
    HandlerId onChange(Value value, Handler handler, HandlerGuard guard = HandlerGuard::None) {
        using T = std::decay_t<decltype(value())>;
        auto last = std::make_shared<T>(value());
        auto pending = std::make_shared<std::optional<T>>();
        Watcher watcher;
        watcher.id = ++m_lastHandlerId;
        watcher.guard = guard;
        watcher.detect = [value, last, pending]() {
            T current = value();
            if (current == *last) return false;
            *last = current;
            *pending = std::move(current);
            return true;
        };
        watcher.run = [handler, pending](bool skip) {
            if (!pending->has_value()) return;
            T newValue = std::move(**pending);
            pending->reset();
            if (!skip) handler(newValue);
        };
        m_watchers.push_back(std::move(watcher));
        return m_watchers.back().id;
    }
    void removeChangeHandler(HandlerId id);

    // -----------------------------------------------------------------------
    // State. Each setter assigns, emits the value's change signal and ends its
    // own update.

    SkillsStore* store() const { return m_store; }

    const QString& query() const { return m_query; }
    void setQuery(const QString& value);
    // Present: a normalised creator handle; the list holds only that creator's skills.
    const std::optional<QString>& selectedCreatorHandle() const { return m_selectedCreatorHandle; }
    void setSelectedCreatorHandle(const std::optional<QString>& value);
    const std::optional<QString>& selectedId() const { return m_selectedId; }
    void setSelectedId(const std::optional<QString>& value);
    // The key-down monitor (an event filter object); null when none is installed.
    const QPointer<QObject>& keyMonitor() const { return m_keyMonitor; }
    void setKeyMonitor(QObject* value);
    SortKey sortKey() const { return m_sortKey; }
    void setSortKey(SortKey value);
    Source source() const { return m_source; }
    void setSource(Source value);
    bool showDetail() const { return m_showDetail; }
    void setShowDetail(bool value);
    const QList<Skill>& cachedResults() const { return m_cachedResults; }
    void setCachedResults(const QList<Skill>& value);
    const std::optional<Skill>& selectedSkill() const { return m_selectedSkill; }
    void setSelectedSkill(const std::optional<Skill>& value);
    const std::optional<QString>& displayedReadme() const { return m_displayedReadme; }
    void setDisplayedReadme(const std::optional<QString>& value);
    bool isLoadingReadme() const { return m_isLoadingReadme; }
    void setIsLoadingReadme(bool value);
    double readmeHeight() const { return m_readmeHeight; }
    void setReadmeHeight(double value);
    const std::optional<TaskHandle>& readmeLoadTask() const { return m_readmeLoadTask; }
    void setReadmeLoadTask(const std::optional<TaskHandle>& value);
    const std::optional<QString>& scrollTargetId() const { return m_scrollTargetId; }
    void setScrollTargetId(const std::optional<QString>& value);
    bool updateAvailable() const { return m_updateAvailable; }
    void setUpdateAvailable(bool value);
    const QString& debouncedQuery() const { return m_debouncedQuery; }
    void setDebouncedQuery(const QString& value);
    bool showDataUpdatedToast() const { return m_showDataUpdatedToast; }
    void setShowDataUpdatedToast(bool value);
    const QString& dataUpdatedText() const { return m_dataUpdatedText; }
    void setDataUpdatedText(const QString& value);
    const std::optional<TaskHandle>& dataUpdatedTask() const { return m_dataUpdatedTask; }
    void setDataUpdatedTask(const std::optional<TaskHandle>& value);
    const SkillInstallState& claudeInstallState() const { return m_claudeInstallState; }
    void setClaudeInstallState(const SkillInstallState& value);
    const SkillInstallState& codexInstallState() const { return m_codexInstallState; }
    void setCodexInstallState(const SkillInstallState& value);
    const std::optional<LocalDashboardFilter>& localDashboardFilter() const { return m_localDashboardFilter; }
    void setLocalDashboardFilter(const std::optional<LocalDashboardFilter>& value);
    const std::optional<Skill>& skillPendingDelete() const { return m_skillPendingDelete; }
    void setSkillPendingDelete(const std::optional<Skill>& value);
    const std::optional<QString>& deleteError() const { return m_deleteError; }
    void setDeleteError(const std::optional<QString>& value);
    const QString& githubInstallURLText() const { return m_githubInstallURLText; }
    void setGithubInstallURLText(const QString& value);
    bool githubInstallCodex() const { return m_githubInstallCodex; }
    void setGithubInstallCodex(bool value);
    bool githubInstallClaude() const { return m_githubInstallClaude; }
    void setGithubInstallClaude(bool value);
    const GitHubInstallPromptStatus& githubInstallPromptStatus() const { return m_githubInstallPromptStatus; }
    void setGithubInstallPromptStatus(const GitHubInstallPromptStatus& value);
    const CrossInstallState& crossInstallState() const { return m_crossInstallState; }
    void setCrossInstallState(const CrossInstallState& value);
    const std::optional<PopoverSessionState>& savedSession() const { return m_savedSession; }
    void setSavedSession(const std::optional<PopoverSessionState>& value);
    bool isRestoringSession() const { return m_isRestoringSession; }
    void setIsRestoringSession(bool value);
    bool suppressSessionChangeHandlers() const { return m_suppressSessionChangeHandlers; }
    void setSuppressSessionChangeHandlers(bool value);
    bool isApplyingCreatorFilter() const { return m_isApplyingCreatorFilter; }
    void setIsApplyingCreatorFilter(bool value);
    const QString& lastTrackedSearchQuery() const { return m_lastTrackedSearchQuery; }
    void setLastTrackedSearchQuery(const QString& value);
    const QString& lastTrackedSearchErrorKey() const { return m_lastTrackedSearchErrorKey; }
    void setLastTrackedSearchErrorKey(const QString& value);
    const QString& lastTrackedOpenedSkillId() const { return m_lastTrackedOpenedSkillId; }
    void setLastTrackedOpenedSkillId(const QString& value);
    bool searchFocused() const { return m_searchFocused; }
    void setSearchFocused(bool value);

    // -----------------------------------------------------------------------
    // Constants.

    // The two sources offered as tabs in the toolbar: Installed, Discover.
    static const QList<Source>& toolbarSources();
    // "I use <product address's host> to find skills and it doesn't suck".
    const QString& friendShareText() const { return m_friendShareText; }
    // Five titled groups of six starter searches.
    static const QList<StarterSearchGroup>& starterSearchGroups();

    // -----------------------------------------------------------------------
    // Result pipeline.

    // The current source's list before search and creator filter.
    QList<Skill> baseSkills() const;
    // The installations (one record per entry of every agent folder) that a
    // dashboard filter keeps, in the store's order.
    QList<Skill> filteredInstalledSkills(LocalDashboardFilter filter) const;
    // The load error of the current source's list; none for Installed.
    std::optional<QString> currentLoadError() const;
    // Trims, drops every leading "@", trims again and lower-cases.
    static QString normalizedCreatorHandle(const QString& text);
    // The live query is the creator filter's own "@" text.
    bool queryMatchesSelectedCreator() const;
    // The records whose normalised author handle is the creator filter, in order.
    QList<Skill> skillsFilteredBySelectedCreator(const QList<Skill>& skills) const;
    // Filtered, searched, sorted (stably) and capped at kResultLimit.
    QList<Skill> computeResults();
    // Sets cachedResults and keeps or moves the selection.
    void refreshResults(bool selectFirst);

    bool shouldShowStarterSearches() const;
    bool shouldShowLocalDashboard() const;
    bool isEmptyStartState() const;
    bool shouldSelectFirstResult() const;

    // -----------------------------------------------------------------------
    // Selection.

    // Makes the record (or none) the selection, resets the per-selection action
    // states and starts loading its README; nothing when its id is selectedId.
    void select(const std::optional<Skill>& skill, bool scroll);
    // Drops the selection with its README and action states; the detail pane's
    // visibility is left alone.
    void clearSelection();
    // Empties the results and drops the creator filter and the selection.
    void resetResultsForStarterState();
    // Moves the selection by `by` rows within cachedResults, clamped to the list.
    void moveSelection(int by);

    // =======================================================================
    // Skill actions and the pasted-address install (SkillActions.cpp,
    // GitHubInstallPrompt.cpp).

    // --- Catalog installs and links into the other agent's folder.

    // Installs a catalog skill for one agent in the background; the outcome is
    // applied while the same skill is still selected (the installed list is
    // rescanned on success either way).
    void installSkill(const Skill& skill, SkillInstaller::Target target);
    void setInstallState(const SkillInstallState& state, SkillInstaller::Target target);
    const SkillInstallState& installState(SkillInstaller::Target target) const;
    // The agent an installed skill can be linked to, if any.
    std::optional<SkillInstaller::Target> crossInstallTarget(const Skill& skill) const;
    void crossInstallSkill(const Skill& skill, SkillInstaller::Target target);
    // "Installing..." or "Install on Claude" / "Install on Codex".
    QString crossInstallButtonTitle(SkillInstaller::Target target) const;
    static QString crossInstallAccessibilityLabel(const Skill& skill, SkillInstaller::Target target);

    // --- Sharing and usage signals.

    // "Check out the <name> skill: <githubUrl> via <product address>"; none
    // without an address.
    static std::optional<QString> skillShareText(const Skill& skill);
    void trackSkillShareStarted(const Skill& skill, const QString& location);
    // The parameters of every skill usage signal of the popover.
    UsageParameters analyticsParameters(const Skill& skill, std::optional<SkillInstaller::Target> target = std::nullopt,
                                        const std::optional<QString>& error = std::nullopt) const;

    // --- Keyboard actions. Each acts on selectedSkill; with nothing selected it
    // does nothing. When it acted it returns true and emits hidePanelRequested().

    enum class InstallTarget { Claude, Codex };
    bool openSkillMd();
    bool openInFinder();
    // Only for an http or https address with a host; otherwise does nothing.
    bool openGitHub();
    bool copyInstall(InstallTarget target);
    bool copyPath();
    bool copyGithubURL();

    // --- The action row (the detail pane draws these values).

    // The buttons for a skill in the current source's action set, in order.
    QList<SkillActionButton> actionButtons(const Skill& skill);
    // The same for selectedSkill; empty with nothing selected.
    QList<SkillActionButton> actionButtons();
    // The red lines under the row: for Installed, deleteError then the link's
    // failure; otherwise the Claude install's failure, else the Codex one's.
    QStringList actionErrorLines() const;

    // --- Deleting an installed skill.

    // Clears deleteError and makes the skill the one awaiting confirmation.
    void requestDeleteInstalledSkill(const Skill& skill);
    // The card: "Delete this <origin|local> skill?" / "This removes <name> from
    // <origin|this service>."; "Delete skill?" and empty text with nothing pending.
    QString deleteConfirmationTitle() const;
    QString deleteConfirmationMessage() const;
    // The card's Delete (the pending skill, nothing when none) and Cancel.
    void confirmDelete();
    void cancelDelete();
    // A path strictly inside one of the three skills folders, judged by its
    // cleaned text (links are not resolved).
    static bool isSafeInstalledSkillURL(const QString& path);
    void deleteInstalledSkill(const Skill& skill);

    // --- Install from a pasted repository address.

    static std::optional<QString> normalizedGitHubRepoURL(const QString& text);
    static Skill rootSkillCandidate(const QString& canonicalAddress);
    // The verdict on githubInstallURLText against the Discover list.
    GitHubInstallPromptResolution githubInstallPromptResolution() const;
    QString githubInstallPromptTitle() const;
    std::optional<QString> githubInstallPromptMessage() const;
    GitHubInstallPromptTone githubInstallPromptTone() const;
    bool canInstallGitHubPromptSkill() const;
    // Installs for Codex, then Claude (as chosen); the first failure stops.
    void installGitHubPromptSkill();
    // Everything the prompt view draws.
    GitHubInstallPromptModel githubInstallPrompt() const;

Q_SIGNALS:
    // A keyboard action acted (the panel is asked to hide as well).
    void hidePanelRequested();
    // The prompt's verdict may have changed without a state change (the
    // catalog's address table arrived).
    void githubInstallPromptChanged();

private:
    struct ActionsState;
    // Created on first use.
    ActionsState& actions() const;
    mutable std::shared_ptr<ActionsState> m_actions;

    // =======================================================================

Q_SIGNALS:
    void queryChanged();
    void selectedCreatorHandleChanged();
    void selectedIdChanged();
    void keyMonitorChanged();
    void sortKeyChanged();
    void sourceChanged();
    void showDetailChanged();
    void cachedResultsChanged();
    void selectedSkillChanged();
    void displayedReadmeChanged();
    void isLoadingReadmeChanged();
    void readmeHeightChanged();
    void readmeLoadTaskChanged();
    void scrollTargetIdChanged();
    void updateAvailableChanged();
    void debouncedQueryChanged();
    void showDataUpdatedToastChanged();
    void dataUpdatedTextChanged();
    void dataUpdatedTaskChanged();
    void claudeInstallStateChanged();
    void codexInstallStateChanged();
    void localDashboardFilterChanged();
    void skillPendingDeleteChanged();
    void deleteErrorChanged();
    void githubInstallURLTextChanged();
    void githubInstallCodexChanged();
    void githubInstallClaudeChanged();
    void githubInstallPromptStatusChanged();
    void crossInstallStateChanged();
    void savedSessionChanged();
    void isRestoringSessionChanged();
    void suppressSessionChangeHandlersChanged();
    void isApplyingCreatorFilterChanged();
    void lastTrackedSearchQueryChanged();
    void lastTrackedSearchErrorKeyChanged();
    void lastTrackedOpenedSkillIdChanged();
    void searchFocusedChanged();

private:
    struct Watcher {
        HandlerId id = 0;
        HandlerGuard guard = HandlerGuard::None;
        std::function<bool()> detect;
        std::function<void(bool skip)> run;
    };

    template <typename T>
    void assign(T& member, const T& value, void (ContentView::*changed)());
    void beginUpdate();
    void endUpdate();
    void runChangeHandlers();
    void storeChanged();
    void cancelReadmeLoad();
    // Loads the skill's README into displayedReadme (at once when it is at
    // hand in memory), the newest load winning; reads ahead the cached READMEs
    // of the rows around it.
    void startReadmeLoad(const Skill& skill);
    // The agents that already have the catalog skill (or an install of it
    // running) show it; nothing on Installed.
    void applyInstalledStates(const Skill& skill);
    // Reads the cached READMEs of the results around `around` into memory, off
    // the main thread.
    void preloadReadmes(qsizetype around);
    qsizetype indexOfResult(const QString& id) const;
    static constexpr qsizetype kReadmePreloadBefore = 6;
    static constexpr qsizetype kReadmePreloadAfter = 14;
    // The search index of the current catalog source; null for Installed or
    // while it is not built yet.
    SkillSearchIndexPtr currentSearchIndex() const;
    // The sort keys of a store list when they are at hand; builds them at once
    // for a small list and in the background for a large one (the sort reads
    // the records meanwhile, with the same result).
    const SortKeyTable* sortKeysFor(const QList<Skill>& list);

    SkillsStore* m_store = nullptr;
    QString m_query;
    std::optional<QString> m_selectedCreatorHandle;
    std::optional<QString> m_selectedId;
    QPointer<QObject> m_keyMonitor;
    SortKey m_sortKey = SortKey::Stars;
    Source m_source = Source::Available;
    bool m_showDetail = false;
    QList<Skill> m_cachedResults;
    std::optional<Skill> m_selectedSkill;
    std::optional<QString> m_displayedReadme;
    bool m_isLoadingReadme = false;
    double m_readmeHeight = kDefaultReadmeHeight;
    std::optional<TaskHandle> m_readmeLoadTask;
    std::optional<QString> m_scrollTargetId;
    bool m_updateAvailable = false;
    QString m_debouncedQuery;
    bool m_showDataUpdatedToast = false;
    QString m_dataUpdatedText;
    std::optional<TaskHandle> m_dataUpdatedTask;
    SkillInstallState m_claudeInstallState;
    SkillInstallState m_codexInstallState;
    std::optional<LocalDashboardFilter> m_localDashboardFilter;
    std::optional<Skill> m_skillPendingDelete;
    std::optional<QString> m_deleteError;
    QString m_githubInstallURLText;
    bool m_githubInstallCodex = true;
    bool m_githubInstallClaude = true;
    GitHubInstallPromptStatus m_githubInstallPromptStatus;
    CrossInstallState m_crossInstallState;
    std::optional<PopoverSessionState> m_savedSession;
    bool m_isRestoringSession = false;
    bool m_suppressSessionChangeHandlers = false;
    bool m_isApplyingCreatorFilter = false;
    QString m_lastTrackedSearchQuery;
    QString m_lastTrackedSearchErrorKey;
    QString m_lastTrackedOpenedSkillId;
    bool m_searchFocused = false;

    QString m_friendShareText;

    // Change handlers.
    std::vector<Watcher> m_watchers;
    HandlerId m_lastHandlerId = 0;
    int m_updateDepth = 0;
    bool m_runningHandlers = false;

    // Sort keys of the store lists that were sorted; a build in the background
    // is remembered so that it is started once.
    struct KeySlot {
        QList<Skill> list;  // the list (kept alive: its storage identifies it)
        QString localeName;
        SortKeyTablePtr table;  // null while the build runs
    };
    std::vector<KeySlot> m_keySlots;

    // =======================================================================
    // Events, saved popover state, list actions, keys and the data-updated
    // notice (ContentViewEvents.cpp, ContentViewKeys.cpp, KeyMonitor.cpp).

public:
    // --- The hosting view calls these.

    // The view came on screen: refreshes the results (selecting the first when
    // nothing is selected), installs the key monitor and focuses the search
    // field shortly after.
    void viewDidAppear();
    // The view left the screen: saves the popover state, removes the key
    // monitor, stops the README load and the notice's hide task, resets both
    // install states and hides the notice.
    void viewDidDisappear();
    // The window whose key presses the key monitor handles (the panel's).
    void setPanelWindow(QWindow* window);
    QWindow* panelWindow() const;
    // Extra test of the key monitor: while it returns true (a popup menu or a
    // modal dialog of the widgets is open) the monitor steps aside. Modal
    // windows and popup windows that have the focus are recognised without it.
    void setKeyMonitorBlocker(std::function<bool()> blocker);
    bool keyMonitorBlocked() const;

    // --- Saved popover state.

    void captureSessionIfNeeded();
    static bool sessionCanShowDetail(const PopoverSessionState& session);
    // True when the detail pane was restored.
    bool restoreSessionIfPossible();
    void resetToDefaultOpenState();
    void resetTelemetryDedupe();
    // Posts detailToggled with "showDetail".
    void postDetailVisibility(bool showDetail);

    // --- Usage signals of searching and opening (de-duplicated per opening).

    void trackSearchIfNeeded(const QString& debouncedQuery);
    void trackOpenedSkillIfNeeded();

    // --- Rules of the change handlers.

    // Keeps the creator filter only while the query names it.
    void updateCreatorFilter(const QString& query);
    // An install in progress keeps its status; any other becomes idle.
    void resetGitHubInstallPromptStatus();

    // --- List and search actions.

    void showTwitterSkills();
    void showTrendingSkills();
    void runStarterSearch(const QString& title);
    void filterByCreator(const QString& handle);
    void selectLocalDashboardFilter(LocalDashboardFilter filter);
    void selectRecentInstalledSkill(const InstalledSkillSummary::RecentSkill& recent);
    void selectSkillFromRow(const Skill& skill);

    // --- Keys.

    // What a key does in the panel.
    enum class KeyCommand {
        MoveDown,
        MoveUp,
        Escape,             // closes the detail pane, else hides the panel
        OpenSkillMd,
        Reveal,
        OpenGitHub,
        CopyInstallClaude,
        CopyInstallCodex,
        CopyPath,
        CopyGithubURL,
        CancelDelete,
        ConfirmDelete,
        Nothing,            // consumed without acting (the delete card is up)
    };
    // The key table: none for a key that is not handled (it reaches the focused
    // control). Control stands for Command; modifiers other than Control and
    // Shift are ignored.
    static std::optional<KeyCommand> keyCommandFor(int key, Qt::KeyboardModifiers modifiers, Source source,
                                                   bool deleteCardShown);
    // Installs the application-wide key monitor; nothing while one is held.
    void addKeyMonitor();
    void removeKeyMonitor();
    // Runs the command of a key press; true when the key was consumed.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    // The detail pane counts as shown only outside a start state.
    bool isDetailPaneShown() const;

    // --- Data-updated notice.

    // Shows "Data Updated <age> ago" for 3 seconds when the data's date is known.
    void showDataUpdatedToastIfPossible();
    // "now", or whole minutes, hours (below 48) or days with "m", "h" or "d".
    static QString relativeRefreshAge(const QDateTime& from);
    static QString relativeRefreshAge(const QDateTime& from, const QDateTime& now);

    // How many times the pipeline computed the result list (diagnostics and
    // benchmarks).
    quint64 pipelineRuns() const { return m_pipelineRuns; }

private:
    struct EventsState;
    EventsState& events() const;
    void attachEventHandlers();
    void startQueryDebounce(const QString& query);
    void applyQueryChangeRule(const QString& query);
    void applySourceChangeRule();
    void runPanelOpeningSequence();
    void reloadLibraryData();
    void focusSearchFieldSoon();
    void endRestoreOnNextTurn();
    void performKeyCommand(KeyCommand command);
    void performSkillActionKey(KeyCommand command);
    // computeResults(), or the previous result when nothing it reads changed.
    QList<Skill> pipelineResults();
    mutable std::shared_ptr<EventsState> m_events;
    quint64 m_pipelineRuns = 0;
};

}  // namespace velmora
