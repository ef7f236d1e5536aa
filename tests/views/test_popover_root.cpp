// The panel's root view, offscreen, against a real store: catalog files
// written by the test as the built-in resources and installed skills as real
// folders under a temporary home. Checks what the content area shows, the
// toolbar and search field, the actions of their buttons with the
// notifications they post, scroll-to-target, the two overlays, the start page
// and the paste box of the dashboard.

#include "PopoverRootView.h"

#include "Clock.h"
#include "DataFolder.h"
#include "InstalledSkillsScanner.h"
#include "LineLimitedText.h"
#include "LocalDashboardView.h"
#include "Notifications.h"
#include "PanelControls.h"
#include "PopoverToolbar.h"
#include "ReadmeLoader.h"
#include "ReadmeWebView.h"
#include "ShareButton.h"
#include "SkillListView.h"
#include "SkillRow.h"
#include "StarterSearchesView.h"
#include "Style.h"
#include "TestSupport.h"
#include "WebTestSupport.h"
#include "WidgetTestSupport.h"
#include "UsageSignals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

using namespace velmora;
using namespace velmora::views;
using velmora::test::TempEnvironment;
using velmora::test::processEventsFor;
using velmora::test::waitFor;
using velmora::test::writeFile;

namespace {

// Number of records written to the test catalog. The scroll test expects the query "skill" to
// return exactly this many, and lazy building to have made fewer than half of them (under 30) rows
// at first.
constexpr int kCatalogSize = 60;

// Builds catalog record i with every field derived from i, so ids, names and addresses are unique.
// Stars fall as i rises (5000 - i), so star order is index order: skill 0 has 5000 and skill 17
// has 4983, the value the reading-position test writes for its unchanged first load.
QJsonObject catalogSkill(int i) {
    return QJsonObject{
        {"id", QStringLiteral("owner%1/skill-%1").arg(i)},
        {"name", QStringLiteral("Skill %1").arg(i)},
        {"description", QStringLiteral("Helps with task %1 in a way that takes a line or two to describe").arg(i)},
        {"github_url", QStringLiteral("https://github.com/owner%1/skill-%1").arg(i)},
        {"install_cmd", QStringLiteral("git clone https://github.com/owner%1/skill-%1").arg(i)},
        {"author_handle", QStringLiteral("owner%1").arg(i)},
        {"tags", QJsonArray{"tools"}},
        {"stars", 5000 - i},
        {"last_updated", "2025-01-01T00:00:00Z"},
        {"first_seen", "2025-01-01T00:00:00Z"},
    };
}

// A left click at `at` (the centre by default), delivered as a user's would be.
void click(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    // Without a point, the click lands at the widget's centre. The global position is mapped from
    // the same local point so both coordinates agree.
    const QPointF local = at ? QPointF(*at) : QPointF(widget->rect().center());
    const QPointF global = widget->mapToGlobal(local);
    // The press names LeftButton both as the changed button and as the held buttons. The release
    // holds none (NoButton), as after a real release. sendEvent delivers each event to this widget
    // at once, without going through the window.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Compact JSON text of an array, written as the contents of the catalog files.
QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

// Every notification posted while it lives, in order.
class NotificationLog {
public:
    // The lambda has no context object and captures this, so the connection must be broken in the
    // destructor. Otherwise a later post would write into a destroyed log.
    NotificationLog() {
        m_connection = QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                                        [this](const QString& name, const QVariantMap& info) {
                                            // Names and infos are appended together, so index k of
                                            // one list belongs to index k of the other; the exit
                                            // test pairs them with indexOf.
                                            names.append(name);
                                            infos.append(info);
                                        });
    }
    ~NotificationLog() { QObject::disconnect(m_connection); }
    QStringList names;
    QList<QVariantMap> infos;

private:
    // Kept only so the destructor can disconnect exactly this connection.
    QMetaObject::Connection m_connection;
};

// Each test gets a fresh temporary environment, a built-in catalog written into it, and one
// installed skill. The view is made by open() or by the test itself.
class PopoverRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<TempEnvironment>();
        // Points the raw host at a loopback address, so any fetch from it stays on this machine.
        env->set("VELMORA_RAW_HOST", "http://127.0.0.1:9");
        // The start page's second trending button, its help text and the Trending placeholder are
        // expected to use this directory name.
        env->set("VELMORA_TRENDING_DIRECTORY_NAME", "Skill Hub");
        builtinDir = env->root() + QStringLiteral("/builtin");
        QJsonArray skills;
        for (int i = 0; i < kCatalogSize; ++i) skills.append(catalogSkill(i));
        writeFile(builtinDir + QStringLiteral("/skills.json"), json(skills));
        // Two trending entries (skills 1 and 2, ranks 1 and 2), so the Trending list is not empty;
        // the exit test asserts that.
        writeFile(builtinDir + QStringLiteral("/trending.json"),
                  json({QJsonObject{{"id", "owner1/skill-1"}, {"installs", 30}, {"trending_rank", 1}, {"trending_source", "feed"}},
                        QJsonObject{{"id", "owner2/skill-2"}, {"installs", 20}, {"trending_rank", 2}, {"trending_source", "feed"}}}));
        // The X list's only record is skill 90, which lies outside the 0..59 catalog, with a like
        // count added.
        QJsonObject tweet = catalogSkill(90);
        tweet.insert("tweet_likes", 12);
        writeFile(builtinDir + QStringLiteral("/x-trending.json"), json({tweet}));
        // All built-in resources are read from this folder until TearDown passes an empty path.
        builtin::setOverrideDirectoryForTesting(builtinDir);
        // A real installed skill named notes under the temporary home. It gives the dashboard its
        // recent row, and the installed search for "notes" its one result.
        writeFile(env->home() + QStringLiteral("/.claude/skills/notes/SKILL.md"),
                  "---\nname: notes\ndescription: Notes skill\n---\nBody\n");
    }

    // Tears down in the reverse order of setup. The view goes first, while the override and the
    // temporary folders still exist; then the override is cleared; then the environment removes
    // its folders.
    void TearDown() override {
        root.reset();
        builtin::setOverrideDirectoryForTesting(QString());
        env.reset();
    }

    // Builds, sizes and shows a new view, then waits for the store to index the catalog before
    // drawing. EXPECT is used because a function returning a reference cannot use gtest's ASSERT,
    // so a timeout is recorded and the test goes on.
    PopoverRootView& open(int width = PopoverRootView::kWidth) {
        root = std::make_unique<PopoverRootView>();
        root->resize(width, PopoverRootView::kHeight);
        root->show();
        // Waits until the store's search index version is at least 3 before the view is settled.
        EXPECT_TRUE(waitFor([&] { return state().store()->searchIndexVersion() >= 3; }));
        settle();
        return *root;
    }

    // Dereferenced without a check: valid only once root has been created, by open() or by a test.
    ContentView& state() const { return *root->state(); }

    // Lets queued work run (debounce included) and draws the state.
    void settle(int ms = 150) {
        // Events run first, so debounce timers fire; syncNow then draws whatever state they left.
        processEventsFor(ms);
        root->syncNow();
    }

    // The source is set before the query, so the query is taken for the new source; settle's
    // default 150 ms covers the query's debounce.
    void search(Source source, const QString& query) {
        state().setSource(source);
        state().setQuery(query);
        settle();
    }

    template <typename T>
    T* child(const char* name) const {
        // Looks up a descendant by object name.
        T* widget = root->findChild<T*>(QString::fromUtf8(name));
        // A missing widget is recorded as a failure with its name, but null is still returned, so
        // callers that dereference it at once will crash on that failure.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Unlike child(), a missing widget is not a failure: it simply counts as not shown. isVisible
    // also needs every ancestor to be shown.
    bool shows(const char* name) const {
        QWidget* widget = root->findChild<QWidget*>(QString::fromUtf8(name));
        return widget && widget->isVisible();
    }

    std::unique_ptr<TempEnvironment> env;
    QString builtinDir;
    std::unique_ptr<PopoverRootView> root;
};

}  // namespace

// Each case sets the state at once and checks both the static choice and what the view shows, with
// the frame width, size hint, detail pane and filter header.
TEST_F(PopoverRootTest, ContentChoiceAndRootWidthFollowTheState) {
    open();
    using C = PopoverRootView::Content;
    // One row of the table: the state to set (source, query, optional dashboard filter, pane flag)
    // and the expected content and frame width.
    struct Case {
        const char* label;
        Source source;
        QString query;
        std::optional<LocalDashboardFilter> filter;
        bool showDetail;
        C content;
        int width;
    };
    // Width is 750 only where the pane is asked for and the content can split, or the result is
    // Empty; the start page and the unfiltered dashboard stay at 400 even with showDetail. A blank
    // query ("  ") still counts as the start page.
    const Case cases[] = {
        {"start page", Source::Available, "", {}, false, C::StarterSearches, 400},
        {"start page stays narrow with the pane", Source::Available, "  ", {}, true, C::StarterSearches, 400},
        {"Discover results", Source::Available, "skill", {}, false, C::List, 400},
        {"Discover results with the pane", Source::Available, "skill", {}, true, C::ListSplit, 750},
        {"no match", Source::Available, "zzzz", {}, false, C::Empty, 400},
        {"no match keeps the width rule", Source::Available, "zzzz", {}, true, C::Empty, 750},
        {"dashboard", Source::Installed, "", {}, false, C::Dashboard, 400},
        {"dashboard stays narrow with the pane", Source::Installed, "", {}, true, C::Dashboard, 400},
        {"filtered dashboard", Source::Installed, "", LocalDashboardFilter::All, false, C::Dashboard, 400},
        {"filtered dashboard with the pane", Source::Installed, "", LocalDashboardFilter::All, true,
         C::DashboardSplit, 750},
        {"filter without match", Source::Installed, "zzzz", LocalDashboardFilter::Claude, false,
         C::FilteredListEmpty, 400},
        {"installed search", Source::Installed, "notes", {}, true, C::ListSplit, 750},
        {"trending list", Source::Trending, "", {}, false, C::List, 400},
        {"X list with the pane", Source::Twitter, "", {}, true, C::ListSplit, 750},
    };
    // The cases run in order on one view, so each starts from the state the previous one left.
    for (const Case& c : cases) {
        {
            // All setters run inside an UpdateScope on the state, which closes at the next brace,
            // before the view is settled.
            ContentView::UpdateScope scope(state());
            state().setSource(c.source);
            state().setLocalDashboardFilter(c.filter);
            state().setQuery(c.query);
            // The debounced query is set directly, and refreshResults recomputes, so the content
            // does not wait for the debounce timer.
            state().setDebouncedQuery(c.query);
            state().refreshResults(false);
            state().setShowDetail(c.showDetail);
        }
        settle(20);
        EXPECT_EQ(PopoverRootView::chooseContent(state()), c.content) << c.label;
        EXPECT_EQ(root->currentContent(), c.content) << c.label;
        EXPECT_EQ(root->frame()->width(), c.width) << c.label;
        // The size hint's height is 855 in every case; only the width follows the content.
        EXPECT_EQ(root->sizeHint(), QSize(c.width, 855)) << c.label;
        const bool split = c.content == C::ListSplit || c.content == C::DashboardSplit;
        EXPECT_EQ(root->detailPane()->isVisible(), split) << c.label;
        // In a split, the list keeps its column width and the rest goes to the pane.
        if (split) { EXPECT_EQ(root->contentWidget()->width(), PopoverRootView::kListColumnWidth) << c.label; }
        const bool header = c.content == C::FilteredListEmpty;
        EXPECT_EQ(root->filterHeader()->isVisible(), header) << c.label;
    }
}

// The recent rows' install ages are read from the clock at each opening, even
// when nothing was installed or deleted in between.
TEST_F(PopoverRootTest, DashboardAgesAreComputedAtEachOpening) {
    // A fixed install time. The clock starts 57 s after it, under a minute, which shows as "now".
    const QDateTime installed(QDate(2025, 6, 15), QTime(12, 0, 0), Qt::UTC);
    double now = installed.toSecsSinceEpoch() + 57;
    // The clock reads now by reference, so each later assignment to now changes what the view
    // reads.
    Clock::setForTesting([&now] { return now; });
    // Both date readers of the scanner return the same install time for any path.
    const auto dated = [installed](const QString&) { return std::optional<QDateTime>(installed); };
    InstalledSkillsScanner::setDateReadersForTesting(dated, dated);
    // Restores the clock and the date readers in its destructor, which also runs when an ASSERT
    // leaves the test early.
    struct Reset {
        ~Reset() {
            Clock::setForTesting({});
            InstalledSkillsScanner::setDateReadersForTesting({}, {});
        }
    } reset;

    open();
    search(Source::Installed, "");
    ASSERT_EQ(root->currentContent(), PopoverRootView::Content::Dashboard);
    // Reads the age text of the dashboard's first recent row. "<no row>" stands in for a missing
    // row or text, so a failure shows what was missing.
    const auto age = [&] {
        auto* row = root->dashboard() ? root->dashboard()->findChild<LocalRecentSkillRow*>() : nullptr;
        auto* text = row ? row->findChild<LineLimitedText*>(QStringLiteral("age")) : nullptr;
        return text ? text->text() : QStringLiteral("<no row>");
    };
    EXPECT_EQ(age(), "now");

    const struct {
        double later;
        const char* text;
    } openings[] = {{60, "1m"}, {3600 + 57, "1h"}, {172800 + 57, "2d"}};
    for (const auto& o : openings) {
        // Each opening is a hide and a show, with the clock moved while the panel is hidden;
        // nothing is installed or deleted in between.
        root->hide();
        settle();
        now = installed.toSecsSinceEpoch() + o.later;
        root->show();
        settle();
        EXPECT_EQ(age(), o.text) << o.later;
    }

    // Coming back to the dashboard from a list also reads the clock again.
    now = installed.toSecsSinceEpoch() + 3 * 86400;
    // Three days later (259200 s) the "notes" search leaves the dashboard; the empty query then
    // brings it back showing "3d".
    search(Source::Installed, "notes");
    ASSERT_NE(root->currentContent(), PopoverRootView::Content::Dashboard);
    search(Source::Installed, "");
    EXPECT_EQ(age(), "3d");
}

TEST_F(PopoverRootTest, LoadErrorReplacesEvenTheStartPage) {
    // Removing the catalog file before the view exists makes the store's first load fail.
    QFile::remove(builtinDir + QStringLiteral("/skills.json"));
    // Built by hand instead of by open(), which waits for the search index; here the wait is for
    // the load error.
    root = std::make_unique<PopoverRootView>();
    root->resize(400, 855);
    root->show();
    ASSERT_TRUE(waitFor([&] { return state().store()->loadError().has_value(); }));
    settle();
    EXPECT_EQ(root->currentContent(), PopoverRootView::Content::ErrorView);
    EXPECT_EQ(PopoverRootView::chooseContent(state()), PopoverRootView::Content::ErrorView);
    // Installed has no load error: the dashboard shows.
    search(Source::Installed, "");
    EXPECT_EQ(root->currentContent(), PopoverRootView::Content::Dashboard);
}

TEST_F(PopoverRootTest, RootImposesNoMinimumSizeOnThePanel) {
    // Checks that the root has no minimum size and that a smaller window leaves the frame at its
    // own size.
    open();
    EXPECT_EQ(root->minimumSizeHint(), QSize(0, 0));
    root->resize(200, 300);
    settle(20);
    // The frame stays 400 by 855, centred in the 200 by 300 root: x = (200 - 400) / 2 = -100, y =
    // (300 - 855) / 2 = -277, with integer division truncating.
    EXPECT_EQ(root->size(), QSize(200, 300));
    // The frame keeps its size, centred.
    EXPECT_EQ(root->frame()->geometry(), QRect((200 - 400) / 2, (300 - 855) / 2, 400, 855));
}

// For each source and query, checks which toolbar items show, and how each tab is drawn.
TEST_F(PopoverRootTest, ToolbarItemsShowWithTheirState) {
    open();
    struct Case {
        Source source;
        QString query;
        bool update;
        bool sort, exit;
    };
    // Exit shows only on the Trending and X lists. The update button follows the update flag
    // alone. The sort menu needs results to show, so it is absent on the start page, with no
    // match, and on the dashboard.
    const Case cases[] = {
        {Source::Available, "", false, false, false},   // start page: no results, no sort menu
        {Source::Available, "skill", true, true, false},
        {Source::Available, "zzzz", false, false, false},
        {Source::Installed, "", true, false, false},
        {Source::Trending, "", false, true, true},
        {Source::Twitter, "", false, true, true},
    };
    for (const Case& c : cases) {
        {
            ContentView::UpdateScope scope(state());
            state().setSource(c.source);
            state().setQuery(c.query);
            state().setDebouncedQuery(c.query);
            state().refreshResults(false);
            state().setUpdateAvailable(c.update);
        }
        settle(20);
        // Source and query joined, used as the failure message of each check.
        const QString label = toText(c.source) + QLatin1Char('/') + c.query;
        EXPECT_EQ(shows("sortMenu"), c.sort) << qPrintable(label);
        EXPECT_EQ(shows("exitButton"), c.exit) << qPrintable(label);
        EXPECT_EQ(shows("updateButton"), c.update) << qPrintable(label);
        EXPECT_TRUE(shows("tabInstalled") && shows("tabDiscover")) << qPrintable(label);

        // Highlight: the current tab in primary on the 10 % background; none on
        // the Trending and X lists.
        for (Source tab : ContentView::toolbarSources()) {
            // Tabs are found by name, "tab" followed by the source's text, e.g. "tabInstalled".
            auto* button = child<ChipButton>(qPrintable(QStringLiteral("tab") + toText(tab)));
            const bool current = tab == c.source;
            // Only the tab whose source is current is filled and drawn in primary; on Trending and
            // X no tab matches, so none is filled.
            EXPECT_EQ(button->look().filled, current) << qPrintable(label);
            EXPECT_EQ(button->look().foreground, current ? Foreground::Primary : Foreground::Tertiary)
                << qPrintable(label);
        }
    }
    // The sort menu's symbol and help text follow the key, also when it is not
    // the star order.
    state().setSource(Source::Available);
    // With a non-default sort key, the menu's symbol and help text are taken from that key.
    state().setQuery("skill");
    state().setSortKey(SortKey::Name);
    settle();
    auto* sort = child<ChipButton>("sortMenu");
    EXPECT_EQ(sort->look().symbol, "textformat");
    EXPECT_EQ(sort->toolTip(), "Sort: Name");
    // A query with no match hides the sort menu, whatever the key.
    state().setQuery("zzzz");
    settle();
    EXPECT_FALSE(shows("sortMenu"));
}

TEST_F(PopoverRootTest, PlaceholderFollowsTheSource) {
    // Each source sets its own placeholder in the search field.
    open();
    const std::pair<Source, QString> cases[] = {
        {Source::Installed, "Search your device..."},
        {Source::Available, "Search for skills on Github..."},
        {Source::Trending, "Seach trending skills on skill hub..."},
        {Source::Twitter, "Search skills trending on X..."},
    };
    for (const auto& [source, text] : cases) {
        state().setSource(source);
        settle(20);
        EXPECT_EQ(root->searchField()->field()->placeholderText(), text);
    }
}

// Checks that blank text shows the clear button, and what one click on it resets.
TEST_F(PopoverRootTest, ClearButtonShowsForAnyTextAndClearsInOrder) {
    open();
    search(Source::Available, "   ");
    EXPECT_TRUE(shows("clearSearch"));  // blanks count
    search(Source::Available, "skill");
    // The creator handle, the open pane and unfocused search are set so the click is seen to undo
    // each of them.
    state().setSelectedCreatorHandle(QStringLiteral("owner1"));
    state().setShowDetail(true);
    state().setSearchFocused(false);
    settle();
    ASSERT_EQ(root->currentContent(), PopoverRootView::Content::ListSplit);

    // The log starts just before the click, so it holds only what the click posts.
    NotificationLog log;
    click(root->searchField()->clearButton());
    settle();
    // Back on the start page the pane is announced closed (the panel narrows)
    // while showDetail itself stays.
    ASSERT_TRUE(log.names.contains(notifications::detailToggled));
    // Reads the info of the last notification posted, so detailToggled is expected to be posted
    // last, with false.
    EXPECT_EQ(log.infos.last().value(notifications::showDetailKey), QVariant(false));
    EXPECT_TRUE(state().showDetail());
    EXPECT_EQ(root->frame()->width(), 400);
    EXPECT_TRUE(state().query().isEmpty());
    EXPECT_TRUE(state().debouncedQuery().isEmpty());
    EXPECT_FALSE(state().selectedCreatorHandle().has_value());
    EXPECT_TRUE(state().searchFocused());
    EXPECT_TRUE(state().cachedResults().isEmpty());
    EXPECT_EQ(root->currentContent(), PopoverRootView::Content::StarterSearches);
    EXPECT_FALSE(shows("clearSearch"));
}

// Checks that Exit on the Trending list restores the default source, sort, query and focus, and
// closes the pane.
TEST_F(PopoverRootTest, ExitReturnsToTheDefaultStateAndClosesThePane) {
    open();
    search(Source::Trending, "");
    ASSERT_FALSE(state().cachedResults().isEmpty());
    // A result is selected and the pane opened, so Exit is seen to close it.
    state().select(state().cachedResults().first(), false);
    state().setShowDetail(true);
    state().setSearchFocused(false);
    settle();
    ASSERT_TRUE(shows("exitButton"));

    NotificationLog log;
    click(child<ChipButton>("exitButton"));
    settle();
    EXPECT_EQ(state().source(), Source::Available);
    EXPECT_EQ(state().sortKey(), SortKey::Stars);
    EXPECT_TRUE(state().query().isEmpty());
    EXPECT_FALSE(state().showDetail());
    EXPECT_TRUE(state().searchFocused());
    ASSERT_TRUE(log.names.contains(notifications::detailToggled));
    // The info is taken at detailToggled's own index in names, since the two lists run in
    // parallel.
    EXPECT_EQ(log.infos[log.names.indexOf(notifications::detailToggled)].value(notifications::showDetailKey),
              QVariant(false));
    EXPECT_EQ(root->currentContent(), PopoverRootView::Content::StarterSearches);
    EXPECT_EQ(root->frame()->width(), 400);
}

// Checks that the update button posts exactly one notification, with no info, and changes nothing
// in the state.
TEST_F(PopoverRootTest, UpdatePostsOnlyCheckForUpdates) {
    open();
    search(Source::Available, "skill");
    state().setUpdateAvailable(true);
    settle();
    const QString query = state().query();
    const QList<Skill> results = state().cachedResults();

    NotificationLog log;
    click(child<ChipButton>("updateButton"));
    settle();
    // Exactly one notification: any other post from the click fails this comparison.
    EXPECT_EQ(log.names, QStringList{notifications::checkForUpdates});
    EXPECT_TRUE(log.infos.first().isEmpty());
    EXPECT_EQ(state().query(), query);
    EXPECT_EQ(state().cachedResults(), results);
    EXPECT_TRUE(state().updateAvailable());
}

// Checks that setting a scroll target centres its row even though rows are built lazily, and that
// the target is cleared once it is used.
TEST_F(PopoverRootTest, ScrollTargetCentresItsRowAndClearsIt) {
    open();
    search(Source::Available, "skill");
    ASSERT_EQ(state().cachedResults().size(), kCatalogSize);
    SkillListView* list = root->skillsList();
    ASSERT_TRUE(list->isVisible());
    EXPECT_LT(list->column()->builtRowCount(), kCatalogSize / 2);  // built lazily

    const QString target = state().cachedResults()[40].id();
    // Row 40 lies far beyond the rows built at first, so the list has to build up to it before it
    // can scroll there.
    state().setScrollTargetId(target);
    settle(20);
    // The target is consumed within one short settle, before the scroll animation has finished.
    EXPECT_FALSE(state().scrollTargetId().has_value());
    ASSERT_TRUE(waitFor([&] { return !list->isScrollAnimating(); }, 2000));
    const int index = list->column()->indexOf(target);
    QWidget* row = list->column()->rowWidget(index);
    ASSERT_NE(row, nullptr);
    // The row's vertical middle in viewport coordinates, expected within 1 px of the viewport's
    // middle.
    const int rowCentre = row->mapTo(list->viewport(), QPoint(0, row->height() / 2)).y();
    EXPECT_NEAR(rowCentre, list->viewport()->height() / 2, 1);

    // A target near the end scrolls as far as the list goes.
    state().setScrollTargetId(state().cachedResults().last().id());
    // The last row cannot be centred, so the list is expected to stop at the scroll bar's maximum.
    settle(20);
    ASSERT_TRUE(waitFor([&] { return !list->isScrollAnimating(); }, 2000));
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
}

TEST_F(PopoverRootTest, ReadingPositionSurvivesRefreshesThatKeepTheSelection) {
    // Skill 17's pane scrolls (a long description) and its README is cached.
    auto writeCatalog = [&](qint64 stars17) {
        // Writes the catalog with a long description for skill 17 and the given star count. With
        // 4983, which equals 5000 - 17, the first load differs from the default catalog only in
        // that description.
        QJsonArray skills;
        for (int i = 0; i < kCatalogSize; ++i) {
            QJsonObject skill = catalogSkill(i);
            if (i == 17) {
                // Fifty copies of the sentence make the pane taller than its viewport, so it can
                // scroll (the test asserts a range over 300).
                skill.insert("description", QStringLiteral("A sentence that takes some room in the pane. ").repeated(50));
                skill.insert("stars", stars17);
            }
            skills.append(skill);
        }
        writeFile(builtinDir + QStringLiteral("/skills.json"), json(skills));
    };
    writeCatalog(4983);
    open();
    search(Source::Available, "skill");
    const QString id = QStringLiteral("owner17/skill-17");
    const Skill chosen = *std::find_if(state().cachedResults().begin(), state().cachedResults().end(),
                                       [&](const Skill& s) { return s.id() == id; });
    // The README is cached before the skill is selected, so the pane draws it from the cache.
    ReadmeLoader::writeCache(QStringLiteral("# Skill 17\n\nA short README."), chosen);
    state().selectSkillFromRow(chosen);
    ASSERT_TRUE(waitFor([&] { return state().displayedReadme().has_value() && root->readmeView()->loadedMarkdown(); }));
    // The page reports its height.
    ASSERT_TRUE(waitFor([&] {
        return state().readmeHeight() != ContentView::kDefaultReadmeHeight &&
               root->readmeView()->showsMarkdown(*state().displayedReadme());
    }));
    settle();

    QScrollBar* pane = child<QScrollArea>("detailScroll")->verticalScrollBar();
    ASSERT_GT(pane->maximum(), 300);
    // A position 20 px from the bottom, so a reset to the top, a clamp after a shorter pane, or a
    // jump would each change the value.
    pane->setValue(pane->maximum() - 20);
    const int position = pane->value();
    // Shared so the counter outlives the test body: the connection lives until the view is
    // destroyed in TearDown.
    auto loads = std::make_shared<int>(0);
    ContentView* view = &state();
    // Counts only moves into the loading state, so any reload of the README during a step shows up
    // as a load.
    QObject::connect(view, &ContentView::isLoadingReadmeChanged, view, [view, loads] {
        if (view->isLoadingReadme()) ++*loads;
    });
    // After the step's work, in the background and on timers (the query's
    // debounce, the opening's), is done.
    auto expectKept = [&](const char* step) {
        // Waits for background work, then 300 ms of events for timer work (debounce and opening),
        // before checking selection, scroll position and load count.
        EXPECT_TRUE(test::waitForBackgroundWork()) << step;
        settle(300);
        EXPECT_EQ(state().selectedId(), id) << step;
        EXPECT_EQ(pane->value(), position) << step;
        EXPECT_EQ(*loads, 0) << step;
    };

    // Refining the query keeps the skill in the list.
    state().setQuery(QStringLiteral("skill 17"));
    // "skill 17" still matches skill 17, so the selection and its pane stay.
    expectKept("refined");

    // A catalog reload hands a fresh record with new counts.
    writeCatalog(7777);
    // The rewritten file is read again on the refresh notification. The wait confirms the selected
    // record now carries the new count.
    NotificationCenter::defaultCenter().post(notifications::libraryDataDidRefresh);
    ASSERT_TRUE(waitFor([&] { return state().selectedSkill() && state().selectedSkill()->stars() == 7777; }));
    expectKept("catalog reloaded");
    const auto labels = child<QWidget>("detailStats")->findChildren<QLabel*>(QStringLiteral("statisticText"));
    ASSERT_FALSE(labels.isEmpty());
    // The new star count, 7777, is shown rounded to "7.8k".
    EXPECT_EQ(labels.first()->text(), QStringLiteral("7.8k"));

    // The panel hidden and shown again.
    root->hide();
    // Hiding and showing, with the opening notification, is the third refresh that must keep the
    // reading position.
    processEventsFor(20);
    root->show();
    NotificationCenter::defaultCenter().post(notifications::popoverDidOpen);
    expectKept("shown again");
    EXPECT_TRUE(state().showDetail());
}

// Skill 17 selected from its row, its README (one paragraph, one link) from
// the cache and drawn in the pane, the panel active with the keyboard in the
// search field.
class DetailPaneKeyboardTest : public PopoverRootTest {
protected:
    // The README paragraph; the triple-click tests expect this exact text as the selection.
    static constexpr const char* kParagraph = "Run the install command below, then restart the agent.";

    void openWithReadme() {
        // Opened at the detail width, so the pane has room beside the list.
        open(PopoverRootView::kDetailWidth);
        search(Source::Available, "skill");
        const auto& results = state().cachedResults();
        const auto found = std::find_if(results.begin(), results.end(),
                                        [](const Skill& s) { return s.id() == QStringLiteral("owner17/skill-17"); });
        ASSERT_NE(found, results.end());
        // Heading, paragraph and link, then 40 repeated lines that make the README longer than the
        // pane, so the keyboard test has a range to scroll.
        readmeText = QStringLiteral("# Skill 17\n\n") + QString::fromLatin1(kParagraph) +
                     QStringLiteral("\n\n[The project page](https://example.org/skill-17)\n\n") +
                     QStringLiteral("More about the skill.\n\n").repeated(40);
        ReadmeLoader::writeCache(readmeText, *found);
        state().selectSkillFromRow(*found);
        readme = root->readmeView();
        // Syncs on each poll and waits until the page is on screen with a visible region, so
        // clicks into it land on drawn content.
        ASSERT_TRUE(waitFor([&] {
            root->syncNow();
            return readme->showsMarkdown(readmeText) && readme->isVisible() && !readme->visibleRegion().isEmpty();
        }));
        views::testing::settlePage(readme->page());
        settle();
        // The window must be active for focus and typed keys to behave as they would for a user.
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), test::scaled(5000)));
        field = root->searchField()->field();
        // Focus goes to the search field with nothing selected, so typed letters are appended
        // instead of replacing a selection.
        field->setFocus(Qt::OtherFocusReason);
        field->deselect();
        ASSERT_TRUE(field->hasFocus());
    }

    // Where an element of the README is, in the engine's widget.
    QPoint inPage(const char* selector) {
        // Runs a script in the page that returns a point 12 px in from the element's left edge, at
        // its vertical middle, in the page's own coordinates. A failed script yields QPoint(0, 0)
        // after the recorded failure.
        const QVariantList box =
            views::testing::runScript(readme->page(),
                                      QStringLiteral("(function () { const r = document.querySelector('%1')"
                                                     ".getBoundingClientRect(); return [r.left + 12, r.top + r.height / 2]; })()")
                                          .arg(QString::fromLatin1(selector)))
                .toList();
        EXPECT_EQ(box.size(), 2);
        return box.size() == 2 ? QPoint(int(box[0].toDouble()), int(box[1].toDouble())) : QPoint();
    }

    // Two letters typed where the keyboard is land in the query; taken back
    // at once, so the list and the selection stay.
    void expectTypingReachesTheQuery(const char* after) {
        // keyClicks with a null widget sends the keys to whichever widget has focus, so the check
        // is where the keyboard really is. Two backspaces then remove "ab", and the settle lets
        // the query return.
        const QString before = field->text();
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("ab"));
        EXPECT_TRUE(field->hasFocus()) << after;
        EXPECT_EQ(field->text(), before + QStringLiteral("ab")) << after;
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Backspace);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Backspace);
        settle();
    }

    void mouse(QWidget* target, QPoint at, Qt::MouseButton button, int clicks = 1) {
        // Press and release pairs are sent straight to the target, one after another with no
        // delay, so several of them make a double or triple click.
        const QPointF global = target->mapToGlobal(QPointF(at));
        for (int i = 0; i < clicks; ++i) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, button, button, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, button, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &release);
        }
    }

    QString readmeText;
    ReadmeWebView* readme = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(DetailPaneKeyboardTest, ClicksAnywhereInThePaneLeaveTheKeyboardInTheSearchField) {
    // The installers clone from a folder of this machine that lacks the
    // repository; the opener records addresses instead of opening them.
    env->set("GIT_CONFIG_NOSYSTEM", "1");
    env->set("GIT_CONFIG_COUNT", "1");
    env->set("GIT_CONFIG_KEY_0", ("url.file://" + env->root() + "/host/.insteadOf").toUtf8());
    env->set("GIT_CONFIG_VALUE_0", "https://github.com/");
    // Opening an http or https address calls the recorder's open slot instead of a browser.
    test::UrlRecorder opened;
    for (const char* scheme : {"http", "https"}) QDesktopServices::setUrlHandler(scheme, &opened, "open");
    // The handlers are removed on any exit from the test, failed ASSERTs included.
    const auto resetOpener = qScopeGuard([] {
        for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
    });
    openWithReadme();

    // The engine's widget that takes the page's input; clicks into the README go to it.
    QWidget* page = readme->focusProxy();
    ASSERT_NE(page, nullptr);
    auto* scroll = child<QScrollArea>("detailScroll");
    QWidget* column = child<QWidget>("detailColumn");
    const struct {
        const char* what;
        QWidget* target;
        QPoint at;
    } places[] = {
        {"README text", page, inPage("#root p")},
        {"README heading", page, inPage("#root h1")},
        {"README title", child<QWidget>("detailReadmeTitle"), QPoint(2, 2)},
        {"subtitle", child<QWidget>("detailSubtitle"), QPoint(2, 2)},
        {"description", child<QWidget>("detailBullet"), QPoint(4, 4)},
        {"empty room", column, QPoint(column->width() / 2, 8)},
        {"pane's viewport", scroll->viewport(), QPoint(4, scroll->viewport()->height() - 4)},
    };
    // Each place gets a click through the window, then a check that typing still reaches the
    // query.
    for (const auto& place : places) {
        ASSERT_NE(place.target, nullptr) << place.what;
        // Through the window, as the platform delivers a click: that is
        // where a click gives the keyboard to what it lands on.
        QTest::mouseClick(place.target, Qt::LeftButton, {}, place.at);
        processEventsFor(50);
        expectTypingReachesTheQuery(place.what);
    }

    // The pane's buttons: each acts and the keyboard stays (the picker of
    // Share has it while it is open).
    for (const char* name : {"actionInstallClaude", "actionInstallCodex", "actionGitHub", "actionShare", "detailClose"}) {
        SCOPED_TRACE(name);
        // Synced before each lookup, because an earlier button, such as an install, may have
        // changed which buttons show.
        root->syncNow();
        auto* button = root->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        processEventsFor(50);
        // Closes popups one by one with Escape until none is left, so the Share picker releases
        // the keyboard before typing.
        for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        processEventsFor(20);
        expectTypingReachesTheQuery(name);
        // Lets an install started by the button finish before the next button is clicked.
        EXPECT_TRUE(test::waitForBackgroundWork());
    }
    // Only the GitHub button opens an address; the installs and Share must open nothing.
    EXPECT_EQ(opened.opened, QList<QUrl>{QUrl(QStringLiteral("https://github.com/owner17/skill-17"))});
    // detailClose comes last in the list, so the pane ends closed.
    EXPECT_FALSE(state().showDetail());
}

TEST_F(DetailPaneKeyboardTest, TabReachesThePaneWhichShowsItsRingScrollsWithKeysAndCopies) {
    openWithReadme();
    auto* scroll = child<QScrollArea>("detailScroll");
    QWidget* ring = child<QWidget>("detailFocusRing");
    EXPECT_FALSE(ring->isVisible());
    // At most eight Tabs, stopping as soon as the pane's scroll area has focus.
    for (int i = 0; i < 8 && !scroll->hasFocus(); ++i) QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
    ASSERT_TRUE(scroll->hasFocus());
    // The ring is drawn in the colour of the style's focused controls.
    root->syncNow();
    EXPECT_TRUE(ring->isVisible());
    // The ring lies exactly over the scroll area.
    EXPECT_EQ(ring->geometry(), scroll->geometry());
    const QImage drawn = child<QWidget>("detailPane")->grab().toImage();
    // The pixel at the top middle of the grabbed pane lies on the ring; its hue must be within 12
    // of the style's focus colour.
    const QColor edge = drawn.pixelColor(drawn.width() / 2, 0);
    EXPECT_LT(std::abs(edge.hue() - Style::focusRingColor().hue()), 12) << edge.name().toStdString();

    // Keys scroll the pane.
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // PageDown goes to the focused scroll area and moves it down from 0.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(0);
    root->syncNow();
    // Ctrl+C copies the pane's selection there too.
    QGuiApplication::clipboard()->clear();
    // A triple click sent to the engine's widget selects the paragraph. The scroll area is
    // expected to keep focus, so Ctrl+C then goes through the pane.
    mouse(readme->focusProxy(), inPage("#root p"), Qt::LeftButton, 3);
    ASSERT_TRUE(waitFor([&] { return readme->selectedText().trimmed() == QLatin1String(kParagraph); }));
    ASSERT_TRUE(scroll->hasFocus());
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().trimmed(), QLatin1String(kParagraph));

    // Back in the search field, the ring goes.
    field->setFocus(Qt::OtherFocusReason);
    // Moving focus back to the search field hides the ring.
    EXPECT_FALSE(ring->isVisible());
}

TEST_F(DetailPaneKeyboardTest, ReadmeTextIsCopiedByCtrlCOrItsMenuAsPlainText) {
    openWithReadme();
    QWidget* page = readme->focusProxy();
    ASSERT_NE(page, nullptr);
    QGuiApplication::clipboard()->clear();

    // A triple click selects the paragraph; Ctrl+C copies it while the
    // keyboard stays in the search field.
    // (Sent straight to the engine's widget: the test's clicks through the
    // window are spaced beyond the double-click interval.)
    mouse(page, inPage("#root p"), Qt::LeftButton, 3);
    // The triple click selects text in the page but leaves focus in the search field.
    ASSERT_TRUE(waitFor([&] { return readme->selectedText().trimmed() == QLatin1String(kParagraph); }));
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().trimmed(), QLatin1String(kParagraph));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // Only plain text is copied, with no HTML alongside.
    EXPECT_FALSE(copied->hasHtml());
    EXPECT_TRUE(field->hasFocus());

    // The field's own selection goes first.
    field->selectAll();
    // With text selected in the field as well, Ctrl+C copies the field's selection, not the
    // page's.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), field->text());
    field->deselect();

    // A right click over the selection offers Copy, and nothing else.
    QGuiApplication::clipboard()->clear();
    // Sends a right click into the page and returns the popup that opens, or null after the wait.
    // ASSERT_NE then fails instead of dereferencing null.
    const auto menuAt = [&](QPoint at) -> QMenu* {
        mouse(page, at, Qt::RightButton);
        if (!waitFor([] { return QApplication::activePopupWidget() != nullptr; })) return nullptr;
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    const auto titles = [](QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions()) out << action->text();
        return out;
    };
    QMenu* menu = menuAt(inPage("#root p"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu), QStringList{QStringLiteral("Copy")});
    // The first action is triggered directly, and the menu is then closed by hand.
    menu->actions().first()->trigger();
    menu->close();
    EXPECT_EQ(QGuiApplication::clipboard()->text().trimmed(), QLatin1String(kParagraph));

    // Over a web link, its address.
    readme->clearSelection();
    // The selection is cleared first, so the menu over the link does not also offer Copy.
    ASSERT_TRUE(waitFor([&] { return readme->selectedText().isEmpty(); }));
    menu = menuAt(inPage("#root a"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu), QStringList{QStringLiteral("Copy Link Address")});
    menu->actions().first()->trigger();
    menu->close();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org/skill-17"));
    EXPECT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_TRUE(field->hasFocus());

    // Anywhere else, no menu at all.
    mouse(page, inPage("#root h1"), Qt::RightButton);
    // With no selection and no link under the click, 200 ms pass and no popup may appear.
    processEventsFor(200);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Quick returns between cached READMEs, by clicks on the rows and by the
// arrow keys, through the window: whatever the timing, the README area under
// a skill's header shows that skill's README, whole, or the loading look.
// The first skill's README is plain text; every other one is links, drawn in
// the link blue, so blue below the README divider under the first skill's
// header is a page passed through.
class ReadmeReturnTest : public DetailPaneKeyboardTest {
protected:
    // Opens at the detail width and caches READMEs for the first four results. The first is 30
    // plain paragraphs. README s, for s = 1..3, is 30 + s links, so the three differ in length.
    void SetUp() override {
        DetailPaneKeyboardTest::SetUp();
        open(PopoverRootView::kDetailWidth);
        search(Source::Available, "skill");
        skills = state().cachedResults().mid(0, 4);
        ASSERT_EQ(skills.size(), 4);
        plain.clear();
        for (int i = 0; i < 30; ++i) plain += QStringLiteral("Plain paragraph %1 of the first README.\n\n").arg(i);
        ReadmeLoader::writeCache(plain, skills[0]);
        for (int s = 1; s < skills.size(); ++s) {
            QString links;
            for (int i = 0; i < 30 + s; ++i)
                links += QStringLiteral("[Link %1 of README %2](https://example.org/%2/%1)\n\n").arg(i).arg(s);
            ReadmeLoader::writeCache(links, skills[s]);
        }
        readme = root->readmeView();
        divider = child<QWidget>("detailReadmeDivider");
        section = child<QWidget>("detailReadmeSection");
        title = child<QWidget>("detailReadmeTitle");
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), test::scaled(5000)));
    }

    // Clicks the row of skill `i` through the window.
    void clickRow(int i) {
        // Finds the row of skills[i] by its id and clicks its name label 4 px from the left, at
        // mid-height, through the window.
        SkillListView* list = root->skillsList();
        QWidget* row = list->column()->rowWidget(list->column()->indexOf(skills[i].id()));
        ASSERT_NE(row, nullptr);
        QWidget* name = row->findChild<QWidget*>(QStringLiteral("name"));
        ASSERT_NE(name, nullptr);
        QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(4, name->height() / 2));
    }

    // The header's name (made anew for each skill).
    QString shownName() const {
        // An empty string when the header label is absent.
        auto* label = root->findChild<QLabel*>(QStringLiteral("detailName"));
        return label ? label->text() : QString();
    }

    // True only when the header names the first skill, its plain README is loaded, and the README
    // title and a non-empty section show.
    bool firstShown() const {
        return shownName() == skills[0].name() && readme->showsMarkdown(plain) && title->isVisible() &&
               section->isVisible() && section->height() > 0;
    }

    // Grabs frames for `ms`, or (ms < 0) until the first skill's README has
    // shown for a while; each frame is checked.
    void watch(int ms) {
        // Polls events in slices of at most 2 ms and checks a grab of the whole root after each.
        // With ms >= 0 it stops after ms. With ms < 0 it starts a second timer the first time
        // firstShown holds and stops 200 ms later. Only the 20 s deadline leads to the failure
        // below.
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer sinceShown;
        const QDeadlineTimer deadline(test::scaled(20000));
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            check(root->grab().toImage());
            if (ms >= 0 && clock.elapsed() >= ms) return;
            if (ms < 0 && !sinceShown.isValid() && firstShown()) sinceShown.start();
            if (sinceShown.isValid() && sinceShown.elapsed() > 200) return;
        }
        ADD_FAILURE() << "the first README never showed again";
    }

    // Checks only frames whose header shows the first skill with its divider visible. Any blue
    // pixel below the divider then counts the frame as passed through, and a section height other
    // than firstHeight counts it as cut short.
    void check(const QImage& frame) {
        ++frames;
        if (shownName() != skills[0].name() || !divider->isVisible()) return;
        // The grab is in device pixels, so the divider's widget coordinates are scaled by the
        // frame's pixel ratio.
        const qreal scale = frame.devicePixelRatio();
        const QPoint at = divider->mapTo(root.get(), QPoint(0, divider->height()));
        const int left = int(at.x() * scale), right = int((at.x() + divider->width()) * scale);
        int blue = 0;
        // Scans from the divider's bottom edge to the bottom of the frame, within the divider's
        // horizontal span.
        for (int y = std::max(0, int(at.y() * scale)); y < frame.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = std::max(0, left); x < std::min(right, frame.width()); ++x)
                if (qBlue(line[x]) - qRed(line[x]) > 90 && qBlue(line[x]) > 150) ++blue;
        }
        if (blue > 0) ++passedThrough;
        if (title->isVisible() && section->height() != firstHeight) ++cutShort;
    }

    QList<Skill> skills;
    QString plain;
    QWidget* divider = nullptr;
    QWidget* section = nullptr;
    QWidget* title = nullptr;
    // Zero until the test records the first README's full height; check() compares every later
    // frame to it.
    int firstHeight = 0;
    int frames = 0;
    int passedThrough = 0;
    int cutShort = 0;
};

TEST_F(ReadmeReturnTest, QuickReturnsByClicksAndArrowKeysShowOnlyTheSelectedReadmeWhole) {
    // The first skill was selected by the search, before its README was in
    // the cache: another one first, so that it loads anew.
    clickRow(3);
    // Skill 3 first, then skill 0, so skill 0 is selected again after its README has been cached
    // and loads anew.
    clickRow(0);
    ASSERT_TRUE(waitFor([&] {
        root->syncNow();
        return firstShown();
    }));
    settle();
    // The first README's full section height, recorded once it has settled; every watched frame is
    // compared to it.
    firstHeight = section->height();
    ASSERT_GT(firstHeight, 400);

    // A → B → A by clicks, the return before B has shown.
    for (const int gap : {30, 60, 90, 60, 30, 60}) {
        // Each gap, in ms, is how long B is selected before the click back to A.
        SCOPED_TRACE(gap);
        clickRow(1);
        watch(gap);
        clickRow(0);
        watch(-1);
    }
    // Down Down Down Up Up Up, 40 ms apart, from the search field.
    QLineEdit* field = root->searchField()->field();
    // The arrow keys are sent to the window while the search field has focus, as a user's would
    // be.
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(field->hasFocus());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Three Downs and three Ups move the selection from skill 0 to 3 and back to 0, so the
        // assertion after the keys expects skill 0.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}) {
            QTest::keyClick(root->windowHandle(), key);
            watch(40);
        }
        ASSERT_EQ(state().selectedId(), skills[0].id());
        watch(-1);
    }
    // Enough frames must have been grabbed for the two zero counts to mean something.
    EXPECT_GT(frames, 50);
    EXPECT_EQ(passedThrough, 0) << "frames with another README under the first skill's header";
    EXPECT_EQ(cutShort, 0) << "frames with the first README cut short";
}

// makeContextMenu is checked on its own, with no view. A null menu counts as no entries. Only the
// http and https links offer Copy Link Address; mailto and javascript links, like an empty
// selection, add nothing.
TEST(ReadmeContextMenu, EntriesFollowTheSelectionAndTheLink) {
    const struct {
        const char* selection;
        const char* link;
        QStringList entries;
    } cases[] = {
        {"", "", {}},
        {"text", "", {"Copy"}},
        {"", "https://example.org/a", {"Copy Link Address"}},
        {"text", "http://example.org/a", {"Copy", "Copy Link Address"}},
        {"", "mailto:a@example.org", {}},
        {"", "javascript:alert(1)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        std::unique_ptr<QMenu> menu(ReadmeWebView::makeContextMenu(QString::fromUtf8(c.selection),
                                                                   QUrl(QString::fromUtf8(c.link)), nullptr));
        QStringList entries;
        if (menu)
            for (QAction* action : menu->actions()) entries << action->text();
        EXPECT_EQ(entries, c.entries);
    }
}

TEST(SkillListPositionTest, NewListKeepsThePositionWhileItKeepsTheSelection) {
    class Row : public QWidget {
    public:
        using QWidget::QWidget;
        // Each row asks for a fixed 40 px height, so row positions depend only on their order.
        QSize sizeHint() const override { return {200, 40}; }
    };
    // The list is built with a factory that makes a plain Row for each skill.
    SkillListView list([](const Skill&, bool, QWidget* parent) { return new Row(parent); });
    list.resize(300, 400);
    list.show();
    QList<Skill> all;
    for (int i = 0; i < 60; ++i) {
        Skill s;
        s.setId(QStringLiteral("s%1").arg(i));
        all.append(s);
    }
    auto without = [&](auto drop) {
        QList<Skill> out;
        for (int i = 0; i < all.size(); ++i) {
            if (!drop(i)) out.append(all[i]);
        }
        return out;
    };
    QScrollBar* bar = list.verticalScrollBar();
    // A row's distance from the top of the viewport: its top in the column minus the scroll value.
    auto offsetOf = [&](const QString& id) { return list.column()->rowTop(list.column()->indexOf(id)) - bar->value(); };

    // The selected row in view stays where it is when rows above it go.
    list.setRows(all, QStringLiteral("s30"), 0);
    // At 1000 px the selected s30 sits below the top of the view (ASSERT_GT offset > 0).
    bar->setValue(1000);
    const int offset = offsetOf(QStringLiteral("s30"));
    ASSERT_GT(offset, 0);
    // Dropping rows 0..9 and every odd row leaves s10, s12, ..., s58, 25 rows, with s30 now at
    // index 10. The scroll value changes so that s30 keeps its offset.
    list.setRows(without([](int i) { return i < 10 || i % 2 == 1; }), QStringLiteral("s30"), 0);
    EXPECT_EQ(offsetOf(QStringLiteral("s30")), offset);
    EXPECT_GT(bar->value(), 0);

    // Out of view, the list keeps its scroll position.
    list.setRows(all, QStringLiteral("s30"), 0);
    // At 1500 s30 is out of view, so dropping s59 leaves the scroll value as it was.
    bar->setValue(1500);
    list.setRows(without([](int i) { return i == 59; }), QStringLiteral("s30"), 0);
    EXPECT_EQ(bar->value(), 1500);

    // Without a selection the same rows keep it; other rows start at the top.
    list.setRows(all, std::nullopt, 0);
    // Without a selection, the same rows keep 700, and a list with s3 removed counts as different
    // rows and goes back to 0.
    bar->setValue(700);
    list.setRows(QList<Skill>(all.begin(), all.end()), std::nullopt, 0);
    EXPECT_EQ(bar->value(), 700);
    list.setRows(without([](int i) { return i == 3; }), std::nullopt, 0);
    EXPECT_EQ(bar->value(), 0);

    // A new selection (a new search selecting its first row) starts at the top.
    list.setRows(all, QStringLiteral("s30"), 0);
    // s30 was selected; the new list selects s0, a new selection, so it starts at the top even
    // though the rows barely changed.
    bar->setValue(700);
    list.setRows(without([](int i) { return i == 3; }), QStringLiteral("s0"), 0);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(PopoverRootTest, RowTapSelectsWithoutScrolling) {
    open();
    search(Source::Available, "skill");
    SkillListView* list = root->skillsList();
    // Scrolled to 300 first, so the row under the middle is not the first one and a scroll would
    // change the value.
    list->verticalScrollBar()->setValue(300);
    settle(20);
    const int before = list->verticalScrollBar()->value();
    root->activateWindow();
    root->searchField()->field()->setFocus();
    settle(20);
    ASSERT_TRUE(state().searchFocused());

    // The name of the row lying under the middle of the view.
    QWidget* row = list->viewport()->childAt(list->viewport()->width() / 2, list->viewport()->height() / 2);
    while (row && !qobject_cast<SkillRow*>(row)) row = row->parentWidget();
    // Climbs from the widget under the viewport's centre up to its SkillRow.
    ASSERT_NE(row, nullptr);
    QWidget* name = row->findChild<QWidget*>(QStringLiteral("name"));
    ASSERT_NE(name, nullptr);
    // The click goes straight to the name label through click(), not through the window.
    click(name);
    settle();
    ASSERT_TRUE(state().selectedId().has_value());
    // The selected skill is the tapped one, not the first result.
    EXPECT_NE(*state().selectedId(), state().cachedResults().first().id());
    EXPECT_TRUE(state().showDetail());
    EXPECT_FALSE(list->isScrollAnimating());
    EXPECT_EQ(list->verticalScrollBar()->value(), before);
    // The tap leaves the keyboard in the search field.
    EXPECT_TRUE(root->searchField()->field()->hasFocus());
}

// The paste box keeps the keyboard through a failed install: Install takes no
// focus when clicked, so typing after it, while it is disabled for the install
// and once the error shows, goes on into the address field (not into the
// search field, which would replace the dashboard with results). The field
// keeps its place as the box's lines come and go.
TEST_F(PopoverRootTest, PasteBoxKeepsTheKeyboardAndItsPlaceThroughAFailedInstall) {
    // Clones of the code host come from a local folder, in which this
    // repository does not exist: the install fails without leaving the machine.
    env->set("VELMORA_CODE_HOST", "github.com");
    // Git's environment configuration redirects the code host's addresses to a folder under the
    // test root where the repository does not exist.
    env->set("GIT_CONFIG_NOSYSTEM", "1");
    env->set("GIT_CONFIG_COUNT", "1");
    env->set("GIT_CONFIG_KEY_0", ("url.file://" + env->root() + "/host/.insteadOf").toUtf8());
    env->set("GIT_CONFIG_VALUE_0", "https://github.com/");
    open();
    search(Source::Installed, "");
    ASSERT_EQ(root->currentContent(), PopoverRootView::Content::Dashboard);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), test::scaled(5000)));

    auto* field = child<QLineEdit>("urlField");
    auto* install = child<QPushButton>("installButton");
    auto* title = child<LineLimitedText>("statusTitle");
    ASSERT_TRUE(field && install && title);
    // The address field's top in root coordinates; it must stay at the same y while the box's
    // status lines come and go.
    const auto fieldY = [&] { return field->mapTo(root.get(), QPoint(0, 0)).y(); };
    // Keys go where the keyboard is, as a user's do.
    const auto type = [](const QString& text) { QTest::keyClicks(static_cast<QWidget*>(nullptr), text); };

    // Baseline taken before anything is typed into the box.
    const int y = fieldY();
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    type(QStringLiteral("https://github.com/acme/missing"));
    settle();
    ASSERT_TRUE(install->isVisible() && install->isEnabled());
    EXPECT_EQ(fieldY(), y) << "install controls shown";

    // After the click the install starts: the button is disabled and relabelled, and keys still go
    // to the field.
    QTest::mouseClick(install, Qt::LeftButton);
    root->syncNow();
    EXPECT_FALSE(install->isEnabled());
    EXPECT_EQ(install->text(), QStringLiteral("Installing..."));
    type(QStringLiteral("-"));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("https://github.com/acme/missing-"));

    // Waits up to 60 s for the clone against the missing folder to fail.
    ASSERT_TRUE(waitFor([&] {
        return state().githubInstallPromptStatus().kind() == GitHubInstallPromptStatus::Kind::Failed;
    }, 60000));
    settle();
    ASSERT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), state().githubInstallPromptStatus().message());
    EXPECT_EQ(fieldY(), y) << "error shown";

    type(QStringLiteral("x"));
    settle();
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("https://github.com/acme/missing-x"));
    // The state's address text follows the field, while the search query stays empty and the
    // dashboard stays.
    EXPECT_EQ(state().githubInstallURLText(), field->text());
    EXPECT_TRUE(state().query().isEmpty());
    EXPECT_TRUE(root->searchField()->field()->text().isEmpty());
    EXPECT_EQ(root->currentContent(), PopoverRootView::Content::Dashboard);
    EXPECT_EQ(fieldY(), y) << "error gone";

    // An address that is no address: the two lines of the hint, still in place.
    field->selectAll();
    // Text selected then typed over replaces the address; an invalid address shows both hint
    // lines.
    type(QStringLiteral("not an address"));
    settle();
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(child<LineLimitedText>("statusMessage")->isVisible());
    EXPECT_EQ(fieldY(), y) << "hint shown";
}

TEST_F(PopoverRootTest, NoticeTakesNoClicksAndLiesUnderTheDeleteCard) {
    open();
    search(Source::Available, "skill");
    // The notice's text and visibility are set in the state, and checked after the view draws
    // them.
    state().setDataUpdatedText(QStringLiteral("Data Updated 5m ago"));
    state().setShowDataUpdatedToast(true);
    settle();
    QLabel* notice = root->dataUpdatedNotice();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "Data Updated 5m ago");
    // The notice is drawn in a 9 px font, 10 px from the top of the frame.
    EXPECT_EQ(notice->font().pixelSize(), 9);
    EXPECT_EQ(notice->y(), 10);
    const QPoint centre = notice->geometry().center();
    // The hit test at the notice's centre must not return the notice or any of its children, so
    // clicks pass through it.
    QWidget* hit = root->frame()->childAt(centre);
    EXPECT_NE(hit, notice);
    EXPECT_FALSE(hit && notice->isAncestorOf(hit));

    // A pending delete shows the overlay over the whole frame.
    state().setSkillPendingDelete(state().cachedResults().first());
    settle();
    QWidget* overlay = root->deleteOverlay();
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), root->frame()->rect());
    const QObjectList order = root->frame()->children();
    // Children are listed bottom to top, so the notice before the overlay means the overlay lies
    // above it, and the hit test at the same point reaches the overlay.
    EXPECT_LT(order.indexOf(notice), order.indexOf(overlay));
    QWidget* top = root->frame()->childAt(centre);
    EXPECT_TRUE(top == overlay || overlay->isAncestorOf(top));

    state().setSkillPendingDelete(std::nullopt);
    state().setShowDataUpdatedToast(false);
    settle();
    // Both may take a while to hide, so the test waits up to 2 s.
    EXPECT_TRUE(waitFor([&] { return !overlay->isVisible() && !notice->isVisible(); }, 2000));
}

// ---------------------------------------------------------------------------
// Start page

TEST_F(PopoverRootTest, StartPageShowsTheGroupsInOrderInTwoColumns) {
    // Checks the start page's five groups, each split into two columns of three buttons, and its
    // two trending buttons.
    open();
    ASSERT_EQ(root->currentContent(), PopoverRootView::Content::StarterSearches);
    auto* page = child<StarterSearchesView>("starterSearchesView");
    const QList<QWidget*> groups = page->findChildren<QWidget*>(QStringLiteral("starterGroup"));
    ASSERT_EQ(groups.size(), 5);
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const StarterSearchGroup& expected = ContentView::starterSearchGroups()[g];
        EXPECT_EQ(groups[g]->property("groupTitle").toString(), expected.title);
        const QList<QWidget*> columns = groups[g]->findChildren<QWidget*>(QStringLiteral("starterColumn"));
        ASSERT_EQ(columns.size(), 2);
        // The first column found lies left of the second.
        EXPECT_LT(columns[0]->x(), columns[1]->x());
        QStringList seen;
        for (QWidget* column : columns) {
            const QList<StarterButton*> buttons = column->findChildren<StarterButton*>();
            EXPECT_EQ(buttons.size(), 3);
            for (StarterButton* b : buttons) seen.append(b->text());
        }
        QStringList titles;
        for (const StarterSearch& s : expected.searches) titles.append(s.title);
        // Left column first, then right: together they give the group's titles in their order.
        EXPECT_EQ(seen, titles);
    }
    // The Trending section: X first, then the directory's list, with help texts.
    const QList<StarterButton*> trending = page->findChildren<StarterButton*>(QStringLiteral("trendingButton"));
    ASSERT_EQ(trending.size(), 2);
    EXPECT_EQ(trending[0]->text(), "Twitter / X");
    EXPECT_EQ(trending[1]->text(), "Skill Hub");
    // X's button lies left of the directory's.
    EXPECT_LT(trending[0]->mapTo(page, QPoint()).x(), trending[1]->mapTo(page, QPoint()).x());
    EXPECT_TRUE(trending[1]->toolTip().contains("Show Skill Hub trending skills"));
}

TEST(StarterSearchColumnsTest, FirstThreeLeftThenUpToTheSixth) {
    auto searches = [](int n) {
        QList<StarterSearch> list;
        // Each entry is titled by its index, so "3" names the fourth.
        for (int i = 0; i < n; ++i) list.append({QString::number(i), QStringLiteral("globe")});
        return list;
    };
    const struct {
        int count, left, right;
    } cases[] = {{2, 2, 0}, {4, 3, 1}, {6, 3, 3}, {7, 3, 3}};
    for (const auto& c : cases) {
        const auto [left, right] = StarterSearchesView::columns(searches(c.count));
        EXPECT_EQ(left.size(), c.left) << c.count;
        EXPECT_EQ(right.size(), c.right) << c.count;
        if (!right.isEmpty()) { EXPECT_EQ(right.first().title, "3"); }
    }
}

TEST_F(PopoverRootTest, StarterButtonsRunTheirActions) {
    open();
    // The pane open and the Name sort are set first, so the starter button is seen to reset both.
    state().setShowDetail(true);
    state().setSortKey(SortKey::Name);
    settle();
    auto* page = child<StarterSearchesView>("starterSearchesView");
    StarterButton* codeReview = nullptr;
    for (StarterButton* b : page->findChildren<StarterButton*>(QStringLiteral("starterSearchButton")))
        if (b->text() == "Code review") codeReview = b;
    ASSERT_NE(codeReview, nullptr);
    click(codeReview);
    settle();
    // The starter button sets the query and the debounced query together, with Discover as the
    // source.
    EXPECT_EQ(state().query(), "Code review");
    EXPECT_EQ(state().debouncedQuery(), "Code review");
    EXPECT_EQ(state().source(), Source::Available);
    EXPECT_EQ(state().sortKey(), SortKey::Stars);
    EXPECT_FALSE(state().showDetail());
    EXPECT_NE(root->currentContent(), PopoverRootView::Content::StarterSearches);

    state().setQuery(QString());
    settle();
    const QList<StarterButton*> trending =
        child<StarterSearchesView>("starterSearchesView")->findChildren<StarterButton*>(QStringLiteral("trendingButton"));
    // X's button switches to the Twitter source.
    click(trending[0]);
    settle();
    EXPECT_EQ(state().source(), Source::Twitter);
    state().setSource(Source::Available);
    state().setQuery(QString());
    settle();
    // The directory's button picks Trending with the Trending sort and shows the list.
    click(trending[1]);
    settle();
    EXPECT_EQ(state().source(), Source::Trending);
    EXPECT_EQ(state().sortKey(), SortKey::Trending);
    EXPECT_EQ(root->currentContent(), PopoverRootView::Content::List);
}

TEST_F(PopoverRootTest, ShareSendsItsSignalBeforeThePickerOpens) {
    // One log for the usage signals and the notifications, to see their order.
    struct OrderSink : UsageSink {
        // Usage events and flushes land in one log, in order of arrival; the picker's notification
        // is appended by the connection below.
        QStringList log;
        QList<UsageParameters> parameters;
        void send(const QString& name, const UsageParameters& p) override {
            log.append(name);
            parameters.append(p);
        }
        void flush() override { log.append(QStringLiteral("flush")); }
    };
    auto sink = std::make_shared<OrderSink>();
    // The sink is installed before the view is opened, so the share button reports to it.
    usage::setSink(sink);
    open();
    QObject context;
    // The context object ends the connection when the test body ends; the lambda holds the sink by
    // shared pointer.
    QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, &context,
                     [sink](const QString& name, const QVariantMap&) {
                         if (name == notifications::sharePickerDidOpen) sink->log.append(name);
                     });
    // Removes the sink on any exit; the guard is destroyed before the context object.
    const auto stop = qScopeGuard([] { usage::setSink(nullptr); });
    // Cleared after opening, so the log holds only what the click produces.
    sink->log.clear();
    sink->parameters.clear();

    auto* share = child<QAbstractButton>("friendShareButton");
    ASSERT_TRUE(share->isVisible());
    click(share);
    test::processQueuedEvents();
    // Copied before the popups are closed, so anything closing posts is left out.
    const QStringList log = sink->log;
    const QList<UsageParameters> parameters = sink->parameters;
    for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
        popup->close();

    ASSERT_GE(log.size(), 3);
    // The event is sent and flushed before the picker's open notification is posted.
    EXPECT_EQ(log.mid(0, 3), (QStringList{"app.share_started", "flush", notifications::sharePickerDidOpen}));
    EXPECT_EQ(log.count("app.share_started"), 1);
    EXPECT_EQ(parameters.first(), (UsageParameters{{"share_location", "discover_default"}}));
}

// The start page's share highlight wakes the application only while the page is
// on screen: not while the panel is hidden, nor while results stand in for the
// page in the shown panel.
TEST_F(PopoverRootTest, ShareHighlightTicksOnlyWhileTheStartPageShows) {
    // Checks that the share button's shine timer ticks only while the start page is on screen.
    open();
    auto* share = child<ShareButton>("friendShareButton");
    ASSERT_NE(share, nullptr);
    velmora::views::testing::TimerTicks ticks(share);
    // Counts the share button's timer ticks over the given number of shine intervals.
    const auto ticksOver = [&](int intervals) {
        ticks.reset();
        processEventsFor(intervals * ShareButton::kShineIntervalMs);
        return ticks.count();
    };
    EXPECT_GT(ticksOver(2), 0);

    root->hide();
    // With the panel hidden, five whole intervals pass without a tick.
    EXPECT_EQ(ticksOver(5), 0);
    root->show();
    settle();
    EXPECT_GT(ticksOver(2), 0);

    search(Source::Available, "skill");
    ASSERT_EQ(root->currentContent(), PopoverRootView::Content::List);
    ASSERT_TRUE(root->isVisible());
    // Results replace the start page while the same button object remains; it must still not tick.
    EXPECT_EQ(child<ShareButton>("friendShareButton"), share);
    EXPECT_EQ(ticksOver(5), 0);

    search(Source::Available, "");
    ASSERT_EQ(root->currentContent(), PopoverRootView::Content::StarterSearches);
    EXPECT_GT(ticksOver(2), 0);
}

// Run by the test below in a process of its own: the panel showing a README is
// taken down, then the application object ends with the web engine's profile.
TEST_F(PopoverRootTest, ShowsAReadmeThenIsTakenDown) {
    // Skipped unless the parent test has set the variable, so a normal run does not take the view
    // down mid-suite.
    if (qEnvironmentVariableIsEmpty("VELMORA_TEARDOWN_CHILD")) GTEST_SKIP() << "run by QuitLeavesNoWebPageBehind";
    open();
    Skill skill = state().store()->availableSkills().first();
    ReadmeLoader::writeCache(QStringLiteral("# Cached README"), skill);
    state().setShowDetail(true);
    state().select(skill, false);
    ReadmeWebView* readme = root->readmeView();
    // Waits until the cached README is the page's markdown and the page has finished loading.
    ASSERT_TRUE(waitFor([&] { return readme->loadedMarkdown() == QStringLiteral("# Cached README"); }));
    ASSERT_TRUE(waitFor([&] { return !readme->page()->isLoading(); }));
    QPointer<QWebEnginePage> page = readme->page();
    root.reset();
    // The guarded pointer turns null once the page object has been deleted, here with the view.
    EXPECT_TRUE(page.isNull());
}

TEST(PopoverRootTeardown, QuitLeavesNoWebPageBehind) {
    // Runs the child test in a new copy of this test program, because the profile's end and its
    // warning come only when that program's application object ends.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_TEARDOWN_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PopoverRootTest.ShowsAReadmeThenIsTakenDown")});
    // Waits up to a scaled 120 s for the child to exit.
    ASSERT_TRUE(child.waitForFinished(test::scaled(120000)));
    // Standard output and error are joined, so gtest's summary and the engine's warning are
    // searched in one text.
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    // The child's output must not contain the engine's warning about a page not yet deleted.
    EXPECT_FALSE(output.contains(QStringLiteral("WebEnginePage still not deleted"))) << output.toStdString();
}
