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
    void giveActivationAway() {
        other.takeFocus();
        ASSERT_TRUE(test::waitFor([] { return QApplication::activeWindow() == nullptr; }, 5000))
            << "the application kept the activation";
        test::processEventsFor(100);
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
    test::processEventsFor(100);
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
    int hides = 0;
    QObject::connect(delegate.get(), &AppDelegate::panelHidden, [&] { ++hides; });
    QElapsedTimer sinceHide;

    // The shortcut hides the panel, and the application loses the activation
    // with it. A tray click right after shows the panel again, active.
    showActivePanel();
    delegate->togglePanel();
    sinceHide.start();
    ASSERT_TRUE(test::waitFor([] { return QApplication::activeWindow() == nullptr; }, 5000));
    test::processEventsFor(50);
    EXPECT_EQ(hides, 1);
    ASSERT_LT(sinceHide.elapsed(), 300) << "too slow to click within the tray-click guard";
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(panel()->isVisible());
    ASSERT_TRUE(test::waitFor([&] { return panel()->isActiveWindow(); }, 5000));
    // The keys reach it: the X server's input focus is on its window.
    EXPECT_EQ(inputFocus(), xcb_window_t(panel()->winId()));

    // Shown that way, it still hides on a click elsewhere, once; and the tray
    // click that took the activation (within 300 ms) leaves it hidden.
    other.takeFocus();
    ASSERT_TRUE(test::waitFor([&] { return hides == 2; }, 5000)) << "a click elsewhere did not hide the panel";
    sinceHide.start();
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    if (sinceHide.elapsed() < 300) {
        EXPECT_FALSE(panel()->isVisible());
    }
    test::processEventsFor(400);
    EXPECT_EQ(hides, 2);

    // The panel hook hides once too.
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(test::waitFor([&] { return panel()->isActiveWindow(); }, 5000));
    delegate->hidePanel();
    test::processEventsFor(100);
    EXPECT_EQ(hides, 3);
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
