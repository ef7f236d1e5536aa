#pragma once

// The popover's root view: draws ContentView's state in the floating panel.
//
// A frame of 750 points (detail pane shown beside a list) or 400 points, 855
// high, centred in whatever size the shell gives the panel (the view imposes no
// minimum size: the shell animates and places the panel). Top to bottom: the
// toolbar, the search field, a divider and the content area, which shows the
// first of these that applies:
//   1 the error view of the current list's load error
//   2 the start page (Discover, blank query)
//   3 the dashboard, 320 wide, beside the detail pane (split)
//   4 the dashboard
//   5 the filtered Installed list, its header over the empty view
//   6 the result list, 320 wide, beside the detail pane (split)
//   7 the result list
//   8 the empty view
// Above the content lie the data-updated notice (it takes no clicks) and,
// above that, the delete confirmation.
//
// The view follows the state's change signals; changes made together are drawn
// once, on the next turn of the event loop (syncNow() draws at once).

#include "ContentView.h"
#include "InstalledSkillsScanner.h"

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QVBoxLayout;

namespace velmora::views {

class LazyRowColumn;
class LocalDashboardView;
class ReadmeWebView;
class SearchFieldView;
class SkillListView;
class StarterSearchesView;
class ToolbarView;
class Divider;
class ChipButton;
class GitHubInstallPromptView;

// A place in the layout whose view is built anew from its inputs when they
// change (the empty and error views only show what they are given).
class RebuiltSlot : public QWidget {
    Q_OBJECT

public:
    explicit RebuiltSlot(QWidget* parent = nullptr);
    // Shows build() unless `key` is the key of the view shown.
    void show(const QString& key, const std::function<QWidget*()>& build);
    QWidget* view() const { return m_view; }

private:
    QString m_key;
    QWidget* m_view = nullptr;
};


class PopoverRootView : public QWidget {
    Q_OBJECT

public:
    enum class Content {
        ErrorView,
        StarterSearches,
        DashboardSplit,
        Dashboard,
        FilteredListEmpty,
        ListSplit,
        List,
        Empty,
    };

    static constexpr int kHeight = 855;
    static constexpr int kWidth = 400;
    static constexpr int kDetailWidth = 750;
    static constexpr int kListColumnWidth = 320;
    static constexpr int kScrollDurationMs = 80;

    // Builds the state (and with it the store) and the views.
    explicit PopoverRootView(QWidget* parent = nullptr);
    ~PopoverRootView() override;

    ContentView* state() const { return m_state; }

    // What the content area shows for a state, and the root's width.
    static Content chooseContent(const ContentView& state);
    static bool isSplit(const ContentView& state);
    static int rootWidth(const ContentView& state);

    Content currentContent() const { return m_content; }
    // Applies pending state changes now.
    void syncNow();

    // Parts, for tests and benchmarks.
    QWidget* frame() const { return m_frame; }
    ToolbarView* toolbar() const { return m_toolbar; }
    SearchFieldView* searchField() const { return m_search; }
    SkillListView* skillsList() const { return m_list; }
    QWidget* contentWidget() const;
    QWidget* detailPane() const { return m_detailPane; }
    QWidget* filterHeader() const { return m_filterHeader; }
    QLabel* dataUpdatedNotice() const { return m_notice; }
    QWidget* deleteOverlay() const { return m_deleteOverlay; }
    LazyRowColumn* dashboardRows() const { return m_dashboardRows; }
    LocalDashboardView* dashboard() const { return m_dashboard; }
    // The panel's one README page, built with the root (an empty page loaded)
    // so that the panel's window is made for it before it is first shown.
    ReadmeWebView* readmeView() const { return m_readmeView; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

Q_SIGNALS:
    // The frame was drawn with the state of the last sync.
    void synced();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildChrome();
    QWidget* buildListPage();
    QWidget* buildDashboardPage();
    QWidget* buildDetailPane();
    void scheduleSync();
    void sync();
    void placeFrame();
    void syncList();
    void syncDashboard();
    void syncOverlays();
    QWidget* makeRow(const Skill& skill, bool selected, QWidget* parent);
    static bool updateRowSelection(QWidget* row, bool selected);
    void showEmptyView(RebuiltSlot* slot);
    void fade(QWidget* widget, QGraphicsOpacityEffect* effect, bool show);

    ContentView* m_state = nullptr;
    bool m_syncQueued = false;
    bool m_scrollTargetChanged = false;
    Content m_content = Content::StarterSearches;
    int m_frameWidth = kWidth;

    QWidget* m_frame = nullptr;
    ToolbarView* m_toolbar = nullptr;
    SearchFieldView* m_search = nullptr;
    QStackedWidget* m_left = nullptr;
    Divider* m_splitDivider = nullptr;

    RebuiltSlot* m_errorView = nullptr;
    StarterSearchesView* m_starter = nullptr;
    RebuiltSlot* m_emptyView = nullptr;

    // The result list with its filter header (localFilteredList).
    QWidget* m_listPage = nullptr;
    QWidget* m_filterHeader = nullptr;
    QLabel* m_filterTitle = nullptr;
    QStackedWidget* m_listStack = nullptr;
    SkillListView* m_list = nullptr;
    std::optional<Source> m_listSource;
    RebuiltSlot* m_listEmpty = nullptr;

    // The dashboard (localDashboardContent).
    QWidget* m_dashboardPage = nullptr;
    QScrollArea* m_dashboardScroll = nullptr;
    QVBoxLayout* m_dashboardStack = nullptr;
    LocalDashboardView* m_dashboard = nullptr;
    std::optional<InstalledSkillSummary> m_dashboardSummary;
    std::optional<LocalDashboardFilter> m_dashboardFilter;
    bool m_dashboardAgesStale = true;  // rebuild at the next sync: the panel opened
    LazyRowColumn* m_dashboardRows = nullptr;
    RebuiltSlot* m_dashboardEmpty = nullptr;
    GitHubInstallPromptView* m_prompt = nullptr;

    // The detail pane (it follows the state by itself).
    QWidget* m_detailPane = nullptr;
    ReadmeWebView* m_readmeView = nullptr;

    QLabel* m_notice = nullptr;
    QGraphicsOpacityEffect* m_noticeOpacity = nullptr;
    QWidget* m_deleteOverlay = nullptr;
};

}  // namespace velmora::views
