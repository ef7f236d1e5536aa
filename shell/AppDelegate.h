#pragma once

// The application's delegate: builds everything visible when launching finishes
// and answers the tray icon, the global shortcut, the refresh triggers, the
// updater and the popover's notifications. Main thread only.
//
// Launch order (applicationDidFinishLaunching): usage analytics with install
// tracking; the updater; the first update-availability probe 1.5 s later (up to
// six tries); the tray icon; the panel hosting the popover; the global shortcut;
// the wake observer, the hourly timer and the daily activity; a refresh with
// trigger `launch`; the observers of detailToggled, checkForUpdates,
// sharePickerDidOpen and sharePickerDidClose.
//
// The state and decisions live in plain objects that need no display:
// panelFrame() (placement), LibraryRefreshCoordinator (single-flight refresh),
// UpdateAvailability (probe throttling), NotificationCenter::userInfoFlag().

#include "FloatingPanel.h"
#include "GlobalHotkey.h"
#include "LibraryRefreshCoordinator.h"
#include "SingleInstance.h"
#include "UpdateAvailability.h"
#include "Updater.h"
#include "WakeObserver.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

class QMenu;
class QWindow;
class QPropertyAnimation;

namespace velmora {


// How an AppDelegate is built; the defaults are the application's own.
struct AppDelegateOptions {
    // The refresh run (default: DataRefreshService::refreshIfNeeded).
    LibraryRefreshCoordinator::RefreshFunction refresh;
    // Builds the popover hosted by the panel (default: the popover view).
    std::function<QWidget*()> contentFactory;
    // Builds the updater (default: from the release feed setting).
    std::function<Updater*(QObject* parent)> updaterFactory;
    // Platform hooks that tests turn off.
    bool showTrayIcon = true;
    bool grabGlobalShortcut = true;
    bool observeWake = true;
};

class AppDelegate : public QObject {
    Q_OBJECT

public:
    using RefreshTrigger = DataRefreshService::RefreshTrigger;

    using Options = AppDelegateOptions;

    static constexpr int kHourlyIntervalMs = 3600 * 1000;
    static constexpr int kDailyIntervalMs = 86400 * 1000;
    static inline const QString backgroundActivityIdentifier = QStringLiteral("com.harnwick.velmora.library-refresh");

    explicit AppDelegate(Options options = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence.
    void applicationDidFinishLaunching();
    // Stops the refresh triggers: cancels the running refresh, stops the hourly
    // timer and removes the wake observer.
    void applicationWillTerminate();

    void setupStatusItem();
    void setupPanel();
    void setupGlobalHotkey();
    void setupLibraryRefreshObservers();
    void setupLibraryRefreshTimer();
    void setupLibraryRefreshScheduler();

    // Shows the hidden panel, hides the shown one.
    Q_INVOKABLE void togglePanel();
    // Orders the panel out and removes the outside-click monitor.
    Q_INVOKABLE void hidePanel();
    // Sizes and places the panel under the tray icon.
    void repositionPanel(double width, bool animate);

    void addClickOutsideMonitor();
    void removeClickOutsideMonitor();

    void triggerLibraryRefreshIfNeeded(RefreshTrigger trigger, bool force = false,
                                       std::function<void()> onCompletion = {});

    // Serves `velmora --toggle` requests from later launches.
    void attachSingleInstance(SingleInstance* instance);

    // State, for the shell's tests.
    FloatingPanel* panel() const { return m_panel; }
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    bool hasClickMonitor() const { return m_clickMonitor; }
    bool isSharePickerActive() const { return m_isSharePickerActive; }
    LibraryRefreshCoordinator* refreshCoordinator() const { return m_refresh; }
    UpdateAvailability* updateAvailability() const { return m_updateAvailability; }
    Updater* updaterController() const { return m_updaterController; }
    QTimer* libraryRefreshTimer() const { return m_libraryRefreshTimer; }
    QTimer* libraryRefreshScheduler() const { return m_libraryRefreshScheduler; }
    WakeObserver* workspaceDidWakeObserver() const { return m_workspaceDidWakeObserver; }
    GlobalHotkey* globalHotkey() const { return m_hotkey; }

public Q_SLOTS:
    // What the click-outside monitor does: hides the panel unless the share
    // picker is open or another window of the application holds the
    // activation. The panel's loss of activation and the application's call it;
    // so does the end of the share picker's period when the activation left
    // meanwhile.
    void handleOutsideClick();
    // The daily background activity's block.
    void runLibraryRefreshActivity();

Q_SIGNALS:
    void panelShown();
    void panelHidden();

private:
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    // The panel's window or a native window inside it.
    bool isPanelWindow(const QWindow* window) const;
    QRectF currentPanelFrame(double width) const;

    Options m_options;
    QPointer<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_statusMenu;
    QPointer<FloatingPanel> m_panel;
    bool m_clickMonitor = false;
    QPointer<Updater> m_updaterController;
    QPointer<UpdateAvailability> m_updateAvailability;
    QPointer<QTimer> m_libraryRefreshScheduler;
    QPointer<LibraryRefreshCoordinator> m_refresh;
    QPointer<QTimer> m_libraryRefreshTimer;
    QPointer<WakeObserver> m_workspaceDidWakeObserver;
    bool m_isSharePickerActive = false;
    QPointer<GlobalHotkey> m_hotkey;
    QPointer<QPropertyAnimation> m_animation;
    // Started by a hide that an outside click caused, and by no other.
    QElapsedTimer m_sinceOutsideHide;
    bool m_hiding = false;
};

}  // namespace velmora
