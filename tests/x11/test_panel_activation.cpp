// The panel and the X server's real activation, on a private Xvfb display with
// no window manager: the panel hides when the activation goes to a window of
// another client, stays while the share picker's period runs or while the
// activation is in another window of the application (the update dialog), and
// hides at the end of the picker's period when the activation left meanwhile.
// A hide runs once and only an outside click keeps the next tray click from
// showing the panel again. The panel's window carries the workspace states.

#include "AppDelegate.h"
#include "Analytics.h"
#include "FloatingPanel.h"
#include "Notifications.h"
#include "TestSupport.h"
#include "UsageSignals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace velmora;

namespace {

// A window of another X client, which takes the input focus on request: the
// user clicking into another application.
class OtherClientWindow {
public:
    OtherClientWindow() {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        sync();
    }
    ~OtherClientWindow() { xcb_disconnect(m_connection); }
    OtherClientWindow(const OtherClientWindow&) = delete;
    OtherClientWindow& operator=(const OtherClientWindow&) = delete;

    bool isOpen() const { return m_window != 0; }

    void takeFocus() {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        sync();
    }

private:
    // A round trip: every request before it has been carried out.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
};

// An X property of a window, read through a connection of its own, as 32-bit
// values.
QList<std::uint32_t> windowProperty(xcb_window_t window, const char* name) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QList<std::uint32_t> values;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (atom) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values = QList<std::uint32_t>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return values;
}

std::uint32_t atomOf(const char* name) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    xcb_disconnect(connection);
    return atom;
}

// The window that holds the X server's input focus.
xcb_window_t inputFocus() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    xcb_disconnect(connection);
    return focus;
}

// What a window manager does when a window is withdrawn: drops its states.
void dropProperty(xcb_window_t window, const char* name) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_delete_property(connection, window, atomOf(name));
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

class PanelActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run through tests/support/with-xvfb.sh";
        ASSERT_TRUE(other.isOpen());
        Analytics::setClientForTesting(std::make_shared<RecordingUsageSink>());
        AppDelegate::Options options;
        // No tray host runs: the icon exists, clicks on it are emitted by hand.
        options.showTrayIcon = true;
        options.grabGlobalShortcut = false;
        options.observeWake = false;
        options.contentFactory = [] { return new QLineEdit; };
        // No release feed: the user-initiated check shows the real dialog.
        options.updaterFactory = [](QObject* parent) { return new Updater(QString(), "1.0.0", parent); };
        options.refresh = [](DataRefreshService::RefreshTrigger, bool, CancelToken) {
            return QtFuture::makeReadyFuture(DataRefreshService::RefreshResult::Skipped);
        };
        delegate = std::make_unique<AppDelegate>(options);
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(window)) delete window;
        delegate.reset();
        Analytics::setClientForTesting(nullptr);
        usage::setSink(nullptr);
    }

    FloatingPanel* panel() { return delegate->panel(); }

    void showActivePanel() {
        delegate->togglePanel();
        ASSERT_TRUE(test::waitFor([&] { return panel()->isActiveWindow(); }, 5000)) << "the panel never became active";
    }
    // The activation goes to the other client, and the application has worked
    // through what that set off.
    void giveActivationAway() {
        other.takeFocus();
        ASSERT_TRUE(test::waitFor([] { return QApplication::activeWindow() == nullptr; }, 5000))
            << "the application kept the activation";
        test::processQueuedEvents();
    }

    OtherClientWindow other;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace

TEST_F(PanelActivationTest, ActivationGoingElsewhereHidesThePanelUnlessTheSharePickerPeriodRuns) {
    auto& center = NotificationCenter::defaultCenter();

    // A period that ends while the panel still holds the activation leaves it
    // shown; the next click elsewhere hides it.
    showActivePanel();
    center.post(notifications::sharePickerDidOpen);
    center.post(notifications::sharePickerDidClose);
    test::processQueuedEvents();
    EXPECT_TRUE(panel()->isVisible());
    giveActivationAway();
    EXPECT_FALSE(panel()->isVisible());

    // The activation leaves during the period: the panel stays until the period
    // ends, and hides then.
    test::processEventsFor(400);  // past the tray-click grace after a hide
    showActivePanel();
    center.post(notifications::sharePickerDidOpen);
    giveActivationAway();
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_TRUE(delegate->hasClickMonitor());
    center.post(notifications::sharePickerDidClose);
    EXPECT_TRUE(test::waitFor([&] { return !panel()->isVisible(); }, 2000));
    EXPECT_FALSE(delegate->hasClickMonitor());
}

TEST_F(PanelActivationTest, TheUpdateDialogTakingTheActivationKeepsThePanel) {
    showActivePanel();
    NotificationCenter::defaultCenter().post(notifications::checkForUpdates);
    ASSERT_TRUE(test::waitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeWindow()) != nullptr; }, 5000))
        << "the update dialog never became active";
    // Past the platform's wait (400 ms) for the focus that the panel lost to
    // arrive in another of the application's windows.
    test::processEventsFor(600);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_TRUE(delegate->hasClickMonitor());

    // From the dialog into another application: a click elsewhere after all.
    giveActivationAway();
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(PanelActivationTest, AHideRunsOnceAndOnlyAnOutsideClickKeepsTheNextTrayClickFromShowing) {
    QSystemTrayIcon* icon = delegate->statusItem();
    ASSERT_NE(icon, nullptr);
    // Each hide, and the time since the last one.
    struct Hides {
        int count = 0;
        QElapsedTimer since;
    };
    auto hides = std::make_shared<Hides>();
    QObject::connect(delegate.get(), &AppDelegate::panelHidden, delegate.get(), [hides] {
        ++hides->count;
        hides->since.start();
    });
    // The tray-click guard runs 300 ms from an outside hide. A round whose tray
    // click this process could not send within 250 ms of the hide (the margin
    // covers the hide's own work) shows nothing about the guard: it is run
    // again, a few times at most.
    constexpr qint64 kWithinGuardMs = 250;
    constexpr int kRounds = 5;
    const auto pastTheGuard = [] { test::processEventsFor(400); };

    // The shortcut hides the panel, and the application loses the activation
    // with it. A tray click right after shows the panel again, active.
    bool clickedInTime = false;
    for (int round = 0; round < kRounds && !clickedInTime; ++round) {
        showActivePanel();
        const int before = hides->count;
        delegate->togglePanel();
        ASSERT_TRUE(test::waitFor([] { return QApplication::activeWindow() == nullptr; }, 5000));
        test::processQueuedEvents();
        EXPECT_EQ(hides->count, before + 1);
        if (hides->since.elapsed() >= kWithinGuardMs) continue;  // the panel stays hidden for the next round
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        clickedInTime = hides->since.elapsed() < kWithinGuardMs;
        if (clickedInTime) { ASSERT_TRUE(panel()->isVisible()); }
        if (!clickedInTime && panel()->isVisible()) delegate->hidePanel();
    }
    ASSERT_TRUE(clickedInTime) << "no tray click within " << kWithinGuardMs << " ms of the hide in " << kRounds
                               << " rounds: this machine is too busy for this test";
    ASSERT_TRUE(test::waitFor([&] { return panel()->isActiveWindow(); }, 5000));
    // The keys reach it: the X server's input focus is on its window.
    EXPECT_EQ(inputFocus(), xcb_window_t(panel()->winId()));

    // Shown that way, it still hides on a click elsewhere, once; and the tray
    // click that took the activation (within 300 ms) leaves it hidden.
    clickedInTime = false;
    for (int round = 0; round < kRounds && !clickedInTime; ++round) {
        if (round > 0) {
            pastTheGuard();
            showActivePanel();
        }
        const int before = hides->count;
        other.takeFocus();
        ASSERT_TRUE(test::waitFor([&] { return hides->count > before; }, 5000))
            << "a click elsewhere did not hide the panel";
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        clickedInTime = hides->since.elapsed() < kWithinGuardMs;
        if (clickedInTime) {
            ASSERT_FALSE(panel()->isVisible()) << "the tray click that took the activation showed the panel";
        }
        // Hidden once: the application has seen the activation go (the
        // application state and the panel's own deactivation).
        ASSERT_TRUE(test::waitFor([] { return QApplication::activeWindow() == nullptr; }, 5000));
        test::processQueuedEvents();
        EXPECT_EQ(hides->count, before + 1);
        if (!clickedInTime && panel()->isVisible()) delegate->hidePanel();
    }
    ASSERT_TRUE(clickedInTime) << "no tray click within " << kWithinGuardMs << " ms of the hide in " << kRounds
                               << " rounds: this machine is too busy for this test";

    // The panel hook hides once too.
    pastTheGuard();
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(test::waitFor([&] { return panel()->isActiveWindow(); }, 5000));
    const int before = hides->count;
    delegate->hidePanel();
    ASSERT_TRUE(test::waitFor([] { return QApplication::activeWindow() == nullptr; }, 5000));
    test::processQueuedEvents();
    EXPECT_EQ(hides->count, before + 1);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(PanelActivationTest, ThePanelJoinsEveryWorkspaceAndStaysOutOfTaskBarsAndPagers) {
    const QList<std::uint32_t> wanted = {atomOf("_NET_WM_STATE_STICKY"), atomOf("_NET_WM_STATE_SKIP_TASKBAR"),
                                         atomOf("_NET_WM_STATE_SKIP_PAGER")};
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        showActivePanel();
        const auto window = xcb_window_t(panel()->winId());
        const QList<std::uint32_t> states = windowProperty(window, "_NET_WM_STATE");
        for (std::uint32_t atom : wanted) EXPECT_TRUE(states.contains(atom)) << atom;
        // Qt's own state for the stay-on-top flag is kept beside them.
        EXPECT_TRUE(states.contains(atomOf("_NET_WM_STATE_ABOVE")));
        EXPECT_EQ(windowProperty(window, "_NET_WM_DESKTOP"), QList<std::uint32_t>{0xFFFFFFFFu});

        // Withdrawn, the window loses its states; the next showing sets them again.
        delegate->togglePanel();
        EXPECT_FALSE(panel()->isVisible());
        dropProperty(window, "_NET_WM_STATE");
        dropProperty(window, "_NET_WM_DESKTOP");
        test::processEventsFor(400);  // past the tray-click guard
    }
}
