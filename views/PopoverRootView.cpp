/*
 * Hosts the popover's whole widget tree and redraws it from the ContentView state object it owns.
 * Construction builds the fixed chrome (toolbar, search field, a stacked left column of error,
 * empty, list and dashboard pages, and the detail pane), then connects the listed state and store
 * change signals to scheduleSync, which folds all changes made in one event-loop turn into a
 * single sync. sync picks a Content case from the state, switches the left page, sizes the frame
 * for split or single layout, refreshes the visible page and the notice, handles a pending scroll
 * target and emits synced. RebuiltSlot contents and the dashboard are replaced whole when their
 * inputs change, with deleteLater so that a widget still handling its own event isn't destroyed
 * under it.
 */
#include "PopoverRootView.h"

#include "Clock.h"
#include "DeleteConfirmationOverlay.h"
#include "DetailPaneView.h"
#include "EmptyStateViews.h"
#include "GitHubInstallPromptView.h"
#include "LocalDashboardView.h"
#include "PanelControls.h"
#include "PopoverToolbar.h"
#include "ReadmeWebView.h"
#include "SkillRow.h"
#include "SkillListView.h"
#include "StarterSearchesView.h"
#include "Text.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::views {

namespace {

// Duration of the data-updated notice's fade in and out.
constexpr int kFadeMs = 150;

// The widget tracks the viewport's width and never scrolls sideways; a vertical bar appears only
// when indicators is true, and the viewport paints no background so the panel's own shows through.
QScrollArea* plainScrollArea(QWidget* parent, bool indicators) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);  // a click in it leaves the focus in the search field
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(indicators ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

}  // namespace

// Holds one child view at a time, recreated only when the key passed to show() changes.
RebuiltSlot::RebuiltSlot(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void RebuiltSlot::show(const QString& key, const std::function<QWidget*()>& build) {
    // Same key with a view present: build isn't even called, so repeated syncs cost nothing. The
    // first call always builds, whatever the key.
    if (m_view && key == m_key) return;
    m_key = key;
    QWidget* view = build();
    // Reparented here so the slot owns the built view whatever parent build gave it.
    view->setParent(this);
    if (m_view) {
        // replaceWidget keeps the layout position; the old view is hidden at once and deleted
        // later, so one still handling the event that caused this rebuild survives it.
        layout()->replaceWidget(m_view, view);
        m_view->hide();
        m_view->deleteLater();
    } else {
        layout()->addWidget(view);
    }
    m_view = view;
    view->show();
}

PopoverRootView::PopoverRootView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContentView"));
    // Ignored size policy: the window decides the size, and placeFrame centres the fixed-size
    // frame inside it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The state object is a QObject child, so it is destroyed with this view.
    m_state = new ContentView(this);
    // The key monitor steps aside while a menu (sort, share) or a dialog is open.
    m_state->setKeyMonitorBlocker(
        []() { return QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr; });
    // Chrome first: sync and the slots it calls dereference the widgets it creates.
    buildChrome();

    // Each listed change only queues a sync; nothing is redrawn inside the signal itself.
    const auto watch = [this](void (ContentView::*signal)()) {
        connect(m_state, signal, this, &PopoverRootView::scheduleSync);
    };
    for (auto signal :
         {&ContentView::cachedResultsChanged, &ContentView::sourceChanged, &ContentView::queryChanged,
          &ContentView::localDashboardFilterChanged, &ContentView::showDetailChanged, &ContentView::selectedIdChanged,
          &ContentView::selectedSkillChanged, &ContentView::displayedReadmeChanged,
          &ContentView::isLoadingReadmeChanged, &ContentView::readmeHeightChanged,
          &ContentView::claudeInstallStateChanged, &ContentView::codexInstallStateChanged,
          &ContentView::crossInstallStateChanged, &ContentView::deleteErrorChanged,
          &ContentView::skillPendingDeleteChanged, &ContentView::showDataUpdatedToastChanged,
          &ContentView::dataUpdatedTextChanged, &ContentView::githubInstallURLTextChanged,
          &ContentView::githubInstallCodexChanged, &ContentView::githubInstallClaudeChanged,
          &ContentView::githubInstallPromptStatusChanged, &ContentView::githubInstallPromptChanged}) {
        watch(signal);
    }
    // Only a set target counts; sync clears it after scrolling, and that change triggers nothing.
    // The flag tells the next sync to scroll.
    connect(m_state, &ContentView::scrollTargetIdChanged, this, [this]() {
        if (!m_state->scrollTargetId()) return;
        m_scrollTargetChanged = true;
        scheduleSync();
    });
    SkillsStore* store = m_state->store();
    for (auto signal : {&SkillsStore::loadErrorChanged, &SkillsStore::trendingLoadErrorChanged,
                        &SkillsStore::twitterLoadErrorChanged, &SkillsStore::installedSummaryChanged,
                        &SkillsStore::installedSkillInstallationsChanged, &SkillsStore::availableSkillsChanged,
                        &SkillsStore::trendingSkillsChanged, &SkillsStore::twitterSkillsChanged}) {
        connect(store, signal, this, &PopoverRootView::scheduleSync);
    }
    // A palette switch re-applies stored foreground levels across the tree, lets the search field
    // refresh itself and repaints; no content is rebuilt.
    connect(&Style::instance(), &Style::changed, this, [this]() {
        restyle(this);
        m_search->refresh();
        update();
    });
    // A synchronous first sync, so a page is already chosen before the view is first shown.
    sync();
}

PopoverRootView::~PopoverRootView() {
    // The README view is the panel's, lent to the detail pane, which lets go of
    // it when it is destroyed: delete it, and its web page, here, so that no
    // page outlives the web engine's profile at quit.
    delete m_readmeView;
}

// ---------------------------------------------------------------------------
// Building

void PopoverRootView::buildChrome() {
    // The frame isn't in a layout: placeFrame sizes and centres it, and the notice and overlay are
    // its children so they can stack above the column.
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("rootFrame"));
    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new ToolbarView(m_state, m_frame);
    m_search = new SearchFieldView(m_state, m_frame);
    column->addWidget(m_toolbar);
    column->addWidget(m_search);
    column->addWidget(new Divider(Qt::Horizontal, m_frame));

    auto* content = new QWidget(m_frame);
    content->setObjectName(QStringLiteral("masterDetail"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_left = new QStackedWidget(content);
    m_left->setObjectName(QStringLiteral("contentArea"));
    m_errorView = new RebuiltSlot(m_left);
    m_errorView->setObjectName(QStringLiteral("errorSlot"));
    m_emptyView = new RebuiltSlot(m_left);
    m_emptyView->setObjectName(QStringLiteral("emptySlot"));
    m_listPage = buildListPage();
    m_dashboardPage = buildDashboardPage();
    // The order of pages in the stack doesn't matter, as sync selects by pointer; the starter page
    // is added later, on first need.
    for (QWidget* page : {static_cast<QWidget*>(m_errorView), static_cast<QWidget*>(m_emptyView), m_listPage,
                          m_dashboardPage})
        m_left->addWidget(page);
    // Equal stretch for list and detail; in split mode sync fixes the list column's width instead.
    row->addWidget(m_left, 1);
    m_splitDivider = new Divider(Qt::Vertical, content);
    row->addWidget(m_splitDivider);
    row->addWidget(buildDetailPane(), 1);
    column->addWidget(content, 1);
    // Focus given to the popover goes to the search field.
    setFocusProxy(m_search);
    // Ctrl+C in the search field copies the detail pane's selection when the
    // field has none of its own.
    m_search->field()->installEventFilter(this);

    // The notice above the content, taking no clicks.
    m_notice = new QLabel(m_frame);
    m_notice->setObjectName(QStringLiteral("dataUpdatedNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setFont(Style::systemFont(9));
    setForeground(m_notice, Foreground::Secondary);
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    // fade() animates this effect's opacity; the label starts hidden and fade shows it.
    m_noticeOpacity = new QGraphicsOpacityEffect(m_notice);
    m_notice->setGraphicsEffect(m_noticeOpacity);
    m_notice->hide();

    // The delete confirmation above everything (it places, shows and hides
    // itself with the pending skill).
    m_deleteOverlay = new DeleteConfirmationOverlay(m_state, m_frame);
    m_deleteOverlay->setObjectName(QStringLiteral("deleteConfirmationOverlay"));
    // Raising sets the stacking explicitly: the overlay on top, then the notice, then the column.
    m_notice->raise();
    m_deleteOverlay->raise();
}

QWidget* PopoverRootView::buildListPage() {
    auto* page = new QWidget(m_left);
    page->setObjectName(QStringLiteral("localFilteredList"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Shown only for an Installed list with a dashboard filter; syncList toggles it and sets its
    // title.
    m_filterHeader = new QWidget(page);
    m_filterHeader->setObjectName(QStringLiteral("filterHeader"));
    auto* header = new QVBoxLayout(m_filterHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(12, 7, 12, 7);
    headerRow->setSpacing(8);
    m_filterTitle = new QLabel(m_filterHeader);
    m_filterTitle->setObjectName(QStringLiteral("filterTitle"));
    m_filterTitle->setTextFormat(Qt::PlainText);
    m_filterTitle->setFont(Style::systemFont(10, QFont::DemiBold));
    setForeground(m_filterTitle, Foreground::Secondary);
    headerRow->addWidget(m_filterTitle);
    headerRow->addStretch(1);
    auto* clear = new ChipButton(m_filterHeader);
    clear->setObjectName(QStringLiteral("clearFilter"));
    ChipButton::Look look;
    look.symbol = QStringLiteral("xmark.circle.fill");
    look.symbolSize = 10;
    look.foreground = Foreground::Tertiary;
    look.padding = QMargins(0, 0, 0, 0);
    clear->setLook(look);
    clear->setToolTip(QStringLiteral("Clear filter"));
    clear->setAccessibleName(QStringLiteral("Clear filter"));
    // The three changes are made while one ContentView::UpdateScope is held for the lambda's
    // duration.
    connect(clear, &QAbstractButton::clicked, this, [this]() {
        ContentView::UpdateScope scope(*m_state);
        m_state->setLocalDashboardFilter(std::nullopt);
        m_state->refreshResults(true);
        m_state->setSearchFocused(true);
    });
    headerRow->addWidget(clear);
    header->addLayout(headerRow);
    header->addWidget(new Divider(Qt::Horizontal, m_filterHeader));
    column->addWidget(m_filterHeader);

    // Swaps between the rows and an empty-state slot; syncList picks which one.
    m_listStack = new QStackedWidget(page);
    m_list = new SkillListView([this](const Skill& skill, bool selected, QWidget* parent) {
        return makeRow(skill, selected, parent);
    }, m_listStack);
    m_listEmpty = new RebuiltSlot(m_listStack);
    // Selection changes go through updateRowSelection, which updates a SkillRow in place.
    m_list->column()->setSelectionUpdater(&PopoverRootView::updateRowSelection);
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_listEmpty);
    column->addWidget(m_listStack, 1);
    return page;
}

QWidget* PopoverRootView::buildDashboardPage() {
    auto* page = new QWidget(m_left);
    page->setObjectName(QStringLiteral("localDashboardContent"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_dashboardScroll = plainScrollArea(page, false);
    auto* inner = new QWidget(m_dashboardScroll);
    auto* stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_dashboardStack = stack;
    // Rows under the dashboard cards, shown only while a filter is chosen; the column is given the
    // scroll area it lays out against.
    m_dashboardRows = new LazyRowColumn([this](const Skill& skill, bool selected, QWidget* parent) {
        return makeRow(skill, selected, parent);
    }, m_dashboardScroll, inner);
    m_dashboardRows->setSelectionUpdater(&PopoverRootView::updateRowSelection);
    stack->addWidget(m_dashboardRows);
    m_dashboardEmpty = new RebuiltSlot(inner);
    // Keeps the filtered empty state from collapsing under the cards.
    m_dashboardEmpty->setMinimumHeight(220);
    stack->addWidget(m_dashboardEmpty);
    // The trailing stretch keeps the content at the top when it is shorter than the viewport.
    stack->addStretch(1);
    m_dashboardScroll->setWidget(inner);
    // Each scroll step asks the lazy column to lay out the rows now in view.
    connect(m_dashboardScroll->verticalScrollBar(), &QScrollBar::valueChanged, m_dashboardRows,
            [this]() { m_dashboardRows->layoutVisibleRows(); });
    column->addWidget(m_dashboardScroll, 1);
    // The GitHub install prompt sits below the scroll area, outside it, and writes each edit
    // straight back to the state; syncDashboard swaps its model when the state's changes.
    m_prompt = new GitHubInstallPromptView(
        m_state->githubInstallPrompt(),
        GitHubInstallPromptView::Actions{
            [this](const QString& text) { m_state->setGithubInstallURLText(text); },
            [this](bool value) { m_state->setGithubInstallCodex(value); },
            [this](bool value) { m_state->setGithubInstallClaude(value); },
            [this]() { m_state->installGitHubPromptSkill(); },
        },
        page);
    column->addWidget(m_prompt);
    return page;
}

bool PopoverRootView::eventFilter(QObject* watched, QEvent* event) {
    // Only Copy in the search field with nothing selected there is diverted; the event is consumed
    // only when the detail pane reports it copied, otherwise the field handles it as usual.
    if (event->type() == QEvent::KeyPress && watched == m_search->field()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) && !m_search->field()->hasSelectedText() &&
            static_cast<DetailPaneView*>(m_detailPane)->copySelection())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* PopoverRootView::buildDetailPane() {
    // The one README page, made before the panel's window is first shown.
    m_readmeView = new ReadmeWebView(m_frame);
    m_readmeView->hide();
    m_detailPane = new DetailPaneView(m_state, m_readmeView, m_frame);
    m_detailPane->setObjectName(QStringLiteral("detailPane"));
    return m_detailPane;
}

QWidget* PopoverRootView::makeRow(const Skill& skill, bool selected, QWidget* parent) {
    SkillRowInputs inputs;
    inputs.skill = skill;
    inputs.selected = selected;
    inputs.source = m_state->source();
    // The same fixed widths for every row, so that ages and metrics line up across rows.
    inputs.tweetPostedAgeWidth = 30;
    inputs.trailingMetricWidth = 60;
    // A row's actions run on the next turn of the event loop: what they change
    // rebuilds the list, and a row must not be deleted inside its own click.
    QPointer<PopoverRootView> self(this);
    return new SkillRow(
        inputs,
        [self, skill]() {
            QMetaObject::invokeMethod(self, [self, skill]() { self->m_state->selectSkillFromRow(skill); },
                                      Qt::QueuedConnection);
        },
        [self](const QString& handle) {
            QMetaObject::invokeMethod(self, [self, handle]() { self->m_state->filterByCreator(handle); },
                                      Qt::QueuedConnection);
        },
        parent);
}

// Returns false, touching nothing, when the widget isn't a SkillRow.
bool PopoverRootView::updateRowSelection(QWidget* row, bool selected) {
    auto* skillRow = qobject_cast<SkillRow*>(row);
    if (!skillRow) return false;
    skillRow->setSelected(selected);
    return true;
}

// ---------------------------------------------------------------------------
// Choosing the content

bool PopoverRootView::isSplit(const ContentView& state) { return state.showDetail() && !state.isEmptyStartState(); }

// The popover widens to kDetailWidth only when the detail pane shows beside content other than the
// empty start state.
int PopoverRootView::rootWidth(const ContentView& state) { return isSplit(state) ? kDetailWidth : kWidth; }

// Order is priority: a load error beats everything, then starter searches, then the dashboard. An
// Installed list with a filter and no results gets its own case, shown on the list page so the
// header and its clear button stay reachable; example: Installed, filter Codex, no matches gives
// FilteredListEmpty.
PopoverRootView::Content PopoverRootView::chooseContent(const ContentView& state) {
    const bool split = isSplit(state);
    if (state.currentLoadError()) return Content::ErrorView;
    if (state.shouldShowStarterSearches()) return Content::StarterSearches;
    if (state.shouldShowLocalDashboard()) return split ? Content::DashboardSplit : Content::Dashboard;
    if (state.source() == Source::Installed && state.localDashboardFilter() && state.cachedResults().isEmpty())
        return Content::FilteredListEmpty;
    if (!state.cachedResults().isEmpty()) return split ? Content::ListSplit : Content::List;
    return Content::Empty;
}

QWidget* PopoverRootView::contentWidget() const { return m_left->currentWidget(); }

// ---------------------------------------------------------------------------
// Drawing the state

void PopoverRootView::scheduleSync() {
    // Folds changes: the first queues one call, and any that follow before it runs are dropped.
    if (m_syncQueued) return;
    m_syncQueued = true;
    QMetaObject::invokeMethod(this, [this]() {
        // Rechecked because syncNow may have run the sync already.
        if (m_syncQueued) sync();
    }, Qt::QueuedConnection);
}

void PopoverRootView::syncNow() {
    // Runs a queued sync at once, for callers that need the widgets current before the event loop
    // turns; does nothing when none is queued.
    if (m_syncQueued) sync();
}

void PopoverRootView::sync() {
    // Cleared first so that changes signalled during this sync queue a fresh one.
    m_syncQueued = false;
    const Content content = chooseContent(*m_state);
    // Read before m_content is overwritten; it decides below whether scrolling animates.
    const bool wasList = m_content == Content::List || m_content == Content::ListSplit;
    m_content = content;
    const bool split = content == Content::DashboardSplit || content == Content::ListSplit;

    QWidget* page = nullptr;
    switch (content) {
    case Content::ErrorView:
        {
            const QString text = m_state->currentLoadError().value_or(QString());
            // Keyed by the error text, so the same error doesn't rebuild its view on each sync.
            m_errorView->show(text, [&text]() { return new ErrorStateView(text); });
        }
        page = m_errorView;
        break;
    case Content::StarterSearches:
        // Made the first time it is needed, then kept.
        if (!m_starter) {
            m_starter = new StarterSearchesView(m_state, m_left);
            m_left->addWidget(m_starter);
        }
        page = m_starter;
        break;
    case Content::DashboardSplit:
    case Content::Dashboard: page = m_dashboardPage; break;
    case Content::FilteredListEmpty:
    case Content::ListSplit:
    case Content::List: page = m_listPage; break;
    case Content::Empty:
        showEmptyView(m_emptyView);
        page = m_emptyView;
        break;
    }
    if (m_left->currentWidget() != page) {
        // The install ages are computed when the dashboard comes into view.
        if (page == m_dashboardPage) m_dashboardAgesStale = true;
        m_left->setCurrentWidget(page);
    }
    if (split) {
        // setFixedWidth sets both limits, so leaving split mode resets each of them.
        m_left->setFixedWidth(kListColumnWidth);
    } else {
        m_left->setMinimumWidth(0);
        m_left->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_splitDivider->setVisible(split);
    m_detailPane->setVisible(split);

    const int width = rootWidth(*m_state);
    // updateGeometry runs only on a real width change, i.e. when entering or leaving split mode.
    if (width != m_frameWidth) {
        m_frameWidth = width;
        updateGeometry();
    }
    // Placed on each sync, since the frame width may have changed while the view's size hasn't.
    placeFrame();

    // Only the page now shown is refreshed; the other keeps its old content until it is shown.
    if (page == m_listPage) syncList();
    if (page == m_dashboardPage) syncDashboard();
    syncOverlays();

    // Scroll to the target row once the list shows it: animated in a list that
    // was already on screen, at once in one that has just appeared.
    const bool isList = content == Content::List || content == Content::ListSplit;
    if (m_scrollTargetChanged) {
        m_scrollTargetChanged = false;
        if (isList && m_state->scrollTargetId()) {
            // A duration of zero jumps: a list just switched to, or a hidden view, scrolls at
            // once. The target is cleared after use so it acts once.
            m_list->scrollToRow(*m_state->scrollTargetId(), wasList && isVisible() ? kScrollDurationMs : 0);
            m_state->setScrollTargetId(std::nullopt);
        }
    }
    Q_EMIT synced();
}

void PopoverRootView::placeFrame() {
    // Centres the frame of fixed height; when the view is smaller, the offsets go negative and the
    // frame is cut evenly on both sides.
    const QRect geometry((width() - m_frameWidth) / 2, (height() - kHeight) / 2, m_frameWidth, kHeight);
    if (m_frame->geometry() != geometry) m_frame->setGeometry(geometry);
}

void PopoverRootView::syncList() {
    const std::optional<LocalDashboardFilter> filter = m_state->localDashboardFilter();
    const bool header = m_state->source() == Source::Installed && filter.has_value();
    m_filterHeader->setVisible(header);
    if (header) m_filterTitle->setText(localDashboardFilterTitle(*filter));
    if (m_state->cachedResults().isEmpty()) {
        showEmptyView(m_listEmpty);
        m_listStack->setCurrentWidget(m_listEmpty);
        return;
    }
    m_listStack->setCurrentWidget(m_list);
    // A change of source clears the rows so that no row built for another source is reused.
    if (m_listSource != m_state->source()) {
        m_listSource = m_state->source();
        m_list->column()->clearRows();
    }
    m_list->setRows(m_state->cachedResults(), m_state->selectedId(), m_state->source() == Source::Twitter ? 10 : 0);
}

void PopoverRootView::syncDashboard() {
    // The dashboard is built anew from its inputs when they change, and at each
    // opening of the panel, so that its install ages are read from the clock then.
    const InstalledSkillSummary& summary = m_state->store()->installedSummary();
    // Rebuilt on first use, stale ages, a different summary or a different filter; a change of
    // selection alone keeps the dashboard.
    if (!m_dashboard || m_dashboardAgesStale || m_dashboardSummary != summary ||
        m_dashboardFilter != m_state->localDashboardFilter()) {
        m_dashboardAgesStale = false;
        m_dashboardSummary = summary;
        m_dashboardFilter = m_state->localDashboardFilter();
        auto* dashboard = new LocalDashboardView(
            summary, m_dashboardFilter,
            [this](LocalDashboardFilter filter) { m_state->selectLocalDashboardFilter(filter); },
            [this](const InstalledSkillSummary::RecentSkill& skill) {
                m_state->selectRecentInstalledSkill(skill);
            },
            DashboardColumns{}, nullptr, Clock::now());
        dashboard->setObjectName(QStringLiteral("localDashboard"));
        if (m_dashboard) {
            // Takes the old dashboard's place at the top, above the rows; the old one is deleted
            // later since it may be handling the click that led here.
            m_dashboardStack->replaceWidget(m_dashboard, dashboard);
            m_dashboard->hide();
            m_dashboard->deleteLater();
        } else {
            m_dashboardStack->insertWidget(0, dashboard);
        }
        m_dashboard = dashboard;
    }
    const bool filtered = m_state->localDashboardFilter().has_value();
    const bool rows = filtered && !m_state->cachedResults().isEmpty();
    m_dashboardRows->setVisible(rows);
    // Called even when hidden, with an empty list, so rows from an earlier filter are dropped.
    m_dashboardRows->setRows(rows ? m_state->cachedResults() : QList<Skill>(), m_state->selectedId(), 0);
    m_dashboardEmpty->setVisible(filtered && !rows);
    if (filtered && !rows) showEmptyView(m_dashboardEmpty);
    // The install prompt appears only on the unfiltered dashboard, and its model is replaced only
    // when it differs from the state's.
    m_prompt->setVisible(!filtered);
    if (!filtered && m_prompt->model() != m_state->githubInstallPrompt())
        m_prompt->setModel(m_state->githubInstallPrompt());
}

void PopoverRootView::showEmptyView(RebuiltSlot* slot) {
    const Source source = m_state->source();
    const bool baseListEmpty = m_state->baseSkills().isEmpty();
    // The key is the source text plus whether the base list itself is empty: an Installed list
    // with no skills ends in ":empty", one with skills but no matches in ":matches", so typing
    // more text keeps the same view.
    slot->show(toText(source) + (baseListEmpty ? QStringLiteral(":empty") : QStringLiteral(":matches")),
               [source, baseListEmpty]() { return new EmptyStateView(source, baseListEmpty); });
}

void PopoverRootView::fade(QWidget* widget, QGraphicsOpacityEffect* effect, bool show) {
    // Shown means visible and not fading out, so a fade-out in progress counts as hidden and a new
    // show reverses it.
    const bool shown = widget->isVisibleTo(this) && widget->property("fadingOut").toBool() == false;
    if (show == shown) return;
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(kFadeMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Starting from the current opacity lets a reversed fade go on from where it is; a show then
    // overrides this to start from zero.
    animation->setStartValue(effect->opacity());
    animation->setEndValue(show ? 1.0 : 0.0);
    widget->setProperty("fadingOut", !show);
    if (show) {
        effect->setOpacity(0.0);
        animation->setStartValue(0.0);
        widget->show();
    } else {
        // Hides only if no later fade-in has cleared the flag in the meantime.
        connect(animation, &QPropertyAnimation::finished, widget, [widget]() {
            if (widget->property("fadingOut").toBool()) widget->hide();
        });
    }
    // The animation is a child of the widget and deletes itself when it stops.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PopoverRootView::syncOverlays() {
    const bool notice = m_state->showDataUpdatedToast();
    if (notice) {
        m_notice->setText(m_state->dataUpdatedText());
        m_notice->adjustSize();
        // adjustSize first so the width fits the new text; then centred horizontally, 10 pixels
        // from the frame's top.
        m_notice->move((m_frame->width() - m_notice->width()) / 2, 10);
    }
    fade(m_notice, m_noticeOpacity, notice);

}

// ---------------------------------------------------------------------------
// Widget events

QSize PopoverRootView::sizeHint() const { return {m_frameWidth, kHeight}; }

void PopoverRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each opening rebuilds the dashboard so install ages reflect the moment of opening; the sync
    // is queued, not run here.
    m_dashboardAgesStale = true;
    scheduleSync();
    // The state gets the window handle before it is told the view appeared.
    m_state->setPanelWindow(window()->windowHandle());
    m_state->viewDidAppear();
}

void PopoverRootView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_state->viewDidDisappear();
}

void PopoverRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The frame isn't in a layout, so each resize recentres it.
    placeFrame();
}

void PopoverRootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole view is filled, the area around the centred frame included.
    painter.fillRect(rect(), Style::windowBackground());
}

void PopoverRootView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
}

}  // namespace velmora::views
