// The panel and the X server's real activation, on a private Xvfb display with
// no window manager: the panel hides when the activation goes to a window of
// another client, stays while the share picker's period runs or while the
// activation is in another window of the application (the update dialog), and
// hides at the end of the picker's period when the activation left meanwhile.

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

#include <xcb/xcb.h>

#include <cstdlib>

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

class PanelActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run through tests/support/with-xvfb.sh";
        ASSERT_TRUE(other.isOpen());
        Analytics::setClientForTesting(std::make_shared<RecordingUsageSink>());
        AppDelegate::Options options;
        options.showTrayIcon = false;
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
