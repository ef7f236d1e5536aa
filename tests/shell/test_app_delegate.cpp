// The application delegate on the offscreen platform: launch sequence, showing
// and hiding the panel, resizing on detailToggled, outside clicks and the share
// picker, the panel hook, refresh triggers and termination.

#include "AppDelegate.h"
#include "Analytics.h"
#include "FloatingPanel.h"
#include "Notifications.h"
#include "PanelHook.h"
#include "TestSupport.h"
#include "UsageSignals.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QPromise>
#include <QScreen>

using namespace velmora;
using Trigger = DataRefreshService::RefreshTrigger;
using Result = DataRefreshService::RefreshResult;

namespace {

// Builds a delegate with the tray icon, global shortcut and wake observing turned off, a plain
// widget as content, and a refresh function that records each trigger and token and hands back a
// future that stays pending until the test finishes it.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        Analytics::setClientForTesting(recorder);
        // The observer object is the context for both counters, so these observers end with the
        // fixture.
        NotificationCenter::defaultCenter().addObserver(notifications::popoverDidOpen, &observer,
                                                        [this](const QVariantMap&) { ++opened; });
        NotificationCenter::defaultCenter().addObserver(notifications::libraryDataDidRefresh, &observer,
                                                        [this](const QVariantMap&) { ++refreshedPosts; });
        AppDelegate::Options options;
        options.showTrayIcon = false;
        options.grabGlobalShortcut = false;
        options.observeWake = false;
        options.contentFactory = [] { return new QWidget; };
        // The updater gets an empty first argument; the user-initiated check test below expects it
        // to report NotConfigured.
        options.updaterFactory = [](QObject* parent) { return new Updater(QString(), "1.0.0", parent); };
        // Every trigger in these tests must arrive without force; the returned future stays open,
        // so the coordinator counts the refresh as running until finishRefresh completes it.
        options.refresh = [this](Trigger trigger, bool force, CancelToken token) {
            EXPECT_FALSE(force);
            triggers.append(trigger);
            tokens.append(token);
            auto promise = std::make_shared<QPromise<Result>>();
            promise->start();
            promises.append(promise);
            return promise->future();
        };
        delegate = std::make_unique<AppDelegate>(options);
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override {
        delegate.reset();
        Analytics::setClientForTesting(nullptr);
        usage::setSink(nullptr);
    }
    // Completes only the latest refresh with the given result, then waits until the coordinator
    // reports it is no longer running.
    void finishRefresh(Result result) {
        promises.last()->addResult(result);
        promises.last()->finish();
        ASSERT_TRUE(test::waitFor([&] { return !delegate->refreshCoordinator()->isRunning(); }));
    }
    FloatingPanel* panel() { return delegate->panel(); }

    test::TempEnvironment env;
    std::shared_ptr<RecordingUsageSink> recorder = std::make_shared<RecordingUsageSink>();
    QObject observer;
    int opened = 0;
    int refreshedPosts = 0;
    QList<Trigger> triggers;
    QList<CancelToken> tokens;
    QList<std::shared_ptr<QPromise<Result>>> promises;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace

// Launching sends the five first-launch signals, starts exactly one refresh with the Launch
// trigger, and leaves the panel hidden at 400 by 855 with no click monitor.
TEST_F(AppDelegateTest, LaunchStartsAnalyticsAndALaunchRefreshWithThePanelHidden) {
    EXPECT_EQ(recorder->names(), QStringList({"app.install_state", "app.first_launch_candidate", "app.installed",
                                              "app.installed.v2", "app.launched"}));
    EXPECT_EQ(triggers, QList<Trigger>{Trigger::Launch});
    ASSERT_NE(panel(), nullptr);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(delegate->hasClickMonitor());
    EXPECT_EQ(panel()->size(), QSize(400, 855));
    EXPECT_TRUE(panel()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(panel()->windowType(), Qt::Tool);
    // 3600 * 1000 is one hour in milliseconds for the library refresh timer.
    EXPECT_EQ(delegate->libraryRefreshTimer()->interval(), 3600 * 1000);
    EXPECT_TRUE(delegate->libraryRefreshTimer()->isActive());
    EXPECT_EQ(delegate->libraryRefreshScheduler()->interval(), 86400 * 1000);
    // Launch makes exactly one update availability probe.
    EXPECT_EQ(delegate->updateAvailability()->updateProbeAttempts(), 1);
    EXPECT_EQ(application::delegate(), delegate.get());

    // New data from the launch refresh is announced.
    finishRefresh(Result::Updated);
    EXPECT_EQ(recorder->names().count("data.refreshed"), 1);
    EXPECT_EQ(refreshedPosts, 1);
}

// The launch refresh is finished first so that showing the panel can start a PanelOpen refresh.
TEST_F(AppDelegateTest, ToggleShowsThenHidesThePanel) {
    finishRefresh(Result::Unchanged);
    delegate->togglePanel();
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->width(), 400);
    EXPECT_EQ(panel()->height(), 855);
    // No tray geometry: under the top-right corner of the screen's available area.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // right + 1 - 400 - 20 leaves a gap of 20 from the right edge: for an available area from x 0
    // to 1919 the panel starts at x 1500, and it sits 4 below the area's top.
    EXPECT_EQ(panel()->geometry().topLeft(), QPoint(screen.right() + 1 - 400 - 20, screen.top() + 4));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(delegate->hasClickMonitor());
    EXPECT_EQ(triggers.last(), Trigger::PanelOpen);

    // A trigger while the panel-open refresh runs starts nothing.
    delegate->libraryRefreshTimer()->timeout({});
    EXPECT_EQ(triggers.size(), 2);

    delegate->togglePanel();
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(delegate->hasClickMonitor());
    // Hiding removes the click monitor; popoverDidOpen is posted only on showing, so the count
    // stays at 1.
    EXPECT_EQ(opened, 1);
}

// Only a real Boolean true in showDetail widens the panel to 750; false, the text "true" and no
// user info all bring it back to 400, and the height stays at 855.
TEST_F(AppDelegateTest, DetailToggledResizesToTheDetailWidthOnlyForBooleanTrue) {
    delegate->togglePanel();
    const int right = panel()->geometry().right();
    auto& center = NotificationCenter::defaultCenter();
    struct Case {
        const char* what;
        QVariantMap info;
        int width;
    };
    const QList<Case> cases = {
        {"true", {{"showDetail", true}}, 750},
        {"false", {{"showDetail", false}}, 400},
        {"true again", {{"showDetail", true}}, 750},
        {"text", {{"showDetail", "true"}}, 400},
        {"true once more", {{"showDetail", true}}, 750},
        {"no user info", {}, 400},
    };
    for (const Case& c : cases) {
        center.post(notifications::detailToggled, c.info);
        // The width is polled rather than read at once, so the resize need not be complete when
        // post returns.
        ASSERT_TRUE(test::waitFor([&] { return panel()->width() == c.width; }, 3000)) << c.what;
        // Re-placed: still 20 points from the right edge.
        EXPECT_EQ(panel()->geometry().right(), right) << c.what;
        EXPECT_EQ(panel()->height(), 855);
    }
    // Every showing starts at 400.
    center.post(notifications::detailToggled, {{"showDetail", true}});
    // The panel is widened, then hidden and shown again; the new showing resets it to 400.
    delegate->hidePanel();
    delegate->togglePanel();
    EXPECT_EQ(panel()->width(), 400);
}

// While the share picker is open an outside click is ignored; once it closes, the next outside
// click hides the panel and drops the click monitor.
TEST_F(AppDelegateTest, OutsideClicksHideThePanelExceptWhileTheSharePickerIsOpen) {
    delegate->togglePanel();
    auto& center = NotificationCenter::defaultCenter();
    center.post(notifications::sharePickerDidOpen);
    EXPECT_TRUE(delegate->isSharePickerActive());
    delegate->handleOutsideClick();
    EXPECT_TRUE(panel()->isVisible());

    center.post(notifications::sharePickerDidClose);
    EXPECT_FALSE(delegate->isSharePickerActive());
    delegate->handleOutsideClick();
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(delegate->hasClickMonitor());

    // With the panel hidden the monitor is gone: nothing happens.
    delegate->handleOutsideClick();
    EXPECT_FALSE(panel()->isVisible());
}

// The hook hides the panel and removes the click monitor, but keeps its geometry and content
// widget as they were and posts no popoverDidOpen.
TEST_F(AppDelegateTest, PanelHookHidesWithoutTouchingFrameOrContent) {
    delegate->togglePanel();
    const QRect frame = panel()->geometry();
    QWidget* content = panel()->content();
    const int openedBefore = opened;
    EXPECT_TRUE(application::requestHidePanel());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(delegate->hasClickMonitor());
    EXPECT_EQ(panel()->geometry(), frame);
    EXPECT_EQ(panel()->content(), content);
    EXPECT_EQ(opened, openedBefore);
}

// Termination cancels the token of the launch refresh, which is still running, and drops the
// refresh timer.
TEST_F(AppDelegateTest, TerminationStopsTheTriggers) {
    ASSERT_TRUE(delegate->refreshCoordinator()->isRunning());
    delegate->applicationWillTerminate();
    EXPECT_TRUE(tokens.first().isCancelled());
    EXPECT_EQ(delegate->libraryRefreshTimer(), nullptr);
    // The cancelled launch refresh announces nothing and no new refresh starts.
    promises.first()->addResult(Result::Updated);
    promises.first()->finish();
    test::processQueuedEvents();  // the outcome has been delivered
    EXPECT_EQ(refreshedPosts, 0);
    // Toggling after termination adds no PanelOpen trigger, so triggers still holds only Launch.
    delegate->togglePanel();
    EXPECT_EQ(triggers.size(), 1);
}

// The user driver receives the outcome before post returns; the updater from SetUp, built with an
// empty first argument, reports NotConfigured.
TEST_F(AppDelegateTest, CheckForUpdatesRunsTheUserInitiatedCheck) {
    auto shown = std::make_shared<std::optional<Updater::UserCheckOutcome>>();
    delegate->updaterController()->setUserDriver([shown](const Updater::UserCheckOutcome& o) { *shown = o; });
    NotificationCenter::defaultCenter().post(notifications::checkForUpdates);
    ASSERT_TRUE(*shown);
    EXPECT_EQ((*shown)->kind, Updater::UserCheckOutcome::Kind::NotConfigured);
}

TEST_F(AppDelegateTest, TrayClickThatTookTheActivationAwayDoesNotReopenThePanel) {
    // A separate delegate that leaves the tray on; its refresh returns an already finished Skipped
    // future, so no refresh stays running.
    AppDelegate::Options options;
    options.grabGlobalShortcut = false;
    options.observeWake = false;
    options.contentFactory = [] { return new QWidget; };
    options.refresh = [](Trigger, bool, CancelToken) { return QtFuture::makeReadyFuture(Result::Skipped); };
    AppDelegate withTray(options);
    withTray.applicationDidFinishLaunching();
    QSystemTrayIcon* item = withTray.statusItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip(), "velmora");
    ASSERT_NE(item->contextMenu(), nullptr);
    ASSERT_EQ(item->contextMenu()->actions().size(), 1);
    EXPECT_EQ(item->contextMenu()->actions().first()->text(), "Quit");

    // A Trigger activation, a plain click on the icon, shows the panel.
    Q_EMIT item->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(withTray.panel()->isVisible());
    // Clicking the icon first takes the activation from the panel, which hides
    // it; the click itself must then not show it again.
    withTray.handleOutsideClick();
    Q_EMIT item->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(withTray.panel()->isVisible());
    // A later click (past the guard's 300 ms) shows it; a context-menu click
    // does nothing to it.
    test::processEventsFor(350);
    Q_EMIT item->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(withTray.panel()->isVisible());
    Q_EMIT item->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(withTray.panel()->isVisible());
}
