#include "AppDelegate.h"

#include "Analytics.h"
#include "Clock.h"
#include "Diagnostics.h"
#include "FloatingPanel.h"
#include "Notifications.h"
#include "PanelHook.h"
#include "PanelPlacement.h"
#include "PopoverView.h"
#include "Settings.h"

#include <QApplication>
#include <QEasingCurve>
#include <QIcon>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWindow>

namespace velmora {

namespace {

// A tray click that comes this soon after the panel hid on losing activation is
// the click that took the activation away: it must not show the panel again.
constexpr qint64 kTrayClickAfterHideMs = 300;

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

AppDelegate::AppDelegate(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("AppDelegate"));
    application::setDelegate(this);
}

AppDelegate::~AppDelegate() {
    if (application::delegate() == this) application::setDelegate(nullptr);
    if (m_animation) m_animation->stop();
    delete m_panel.data();
    delete m_statusItem.data();
}

void AppDelegate::applicationDidFinishLaunching() {
    // 1. Usage analytics and install tracking.
    Analytics::start();

    // 2. The updater, started at once; this object's UpdateAvailability answers it.
    if (m_options.updaterFactory) {
        m_updaterController = m_options.updaterFactory(this);
    } else {
        m_updaterController = new Updater(Settings::current().releaseFeed, QCoreApplication::applicationVersion(), this);
    }
    m_updateAvailability = new UpdateAvailability(m_updaterController, this);

    // 3. The first availability probe, 1.5 s from now.
    m_updateAvailability->scheduleUpdateAvailabilityProbe();

    // 4-6. Tray icon, panel, global shortcut.
    setupStatusItem();
    setupPanel();
    setupGlobalHotkey();

    // 7. Refresh triggers.
    m_refresh = new LibraryRefreshCoordinator(m_options.refresh, this);
    setupLibraryRefreshObservers();
    setupLibraryRefreshTimer();
    setupLibraryRefreshScheduler();

    // 8. The launch refresh.
    triggerLibraryRefreshIfNeeded(RefreshTrigger::Launch);

    // 9. The popover's requests. Observers end with this object.
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(notifications::detailToggled, this, [this](const QVariantMap& info) {
        const bool showDetail = NotificationCenter::userInfoFlag(info, notifications::showDetailKey);
        repositionPanel(showDetail ? panel::kDetailWidth : panel::kWidth, true);
    });
    center.addObserver(notifications::checkForUpdates, this, [this](const QVariantMap&) {
        if (m_updaterController) m_updaterController->checkForUpdates();
    });
    center.addObserver(notifications::sharePickerDidOpen, this,
                       [this](const QVariantMap&) { m_isSharePickerActive = true; });
    center.addObserver(notifications::sharePickerDidClose, this, [this](const QVariantMap&) {
        m_isSharePickerActive = false;
        // Activation that left while the picker period ran was let go by; the
        // panel gets no second deactivation, so act on it now.
        if (m_panel && m_panel->isVisible() && !QGuiApplication::focusWindow()) handleOutsideClick();
    });
    // Activation that leaves the application from one of its other windows (the
    // update dialog) is a click elsewhere too: the panel no longer has it to lose.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && m_panel && m_panel->isVisible()) handleOutsideClick();
    });
}

void AppDelegate::applicationWillTerminate() {
    if (m_refresh) m_refresh->cancel();
    if (m_libraryRefreshTimer) {
        m_libraryRefreshTimer->stop();
        delete m_libraryRefreshTimer.data();
    }
    if (m_workspaceDidWakeObserver) m_workspaceDidWakeObserver->stop();
}

void AppDelegate::setupStatusItem() {
    if (!m_options.showTrayIcon) return;
    auto* item = new QSystemTrayIcon(QIcon(QStringLiteral(":/shell/eyes.svg")), this);
    item->setToolTip(QStringLiteral("velmora"));
    m_statusMenu = std::make_unique<QMenu>();
    QAction* quit = m_statusMenu->addAction(QStringLiteral("Quit"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    item->setContextMenu(m_statusMenu.get());
    connect(item, &QSystemTrayIcon::activated, this, &AppDelegate::onTrayActivated);
    item->show();
    m_statusItem = item;
}

void AppDelegate::onTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger) return;
    const bool panelHidden = !m_panel || !m_panel->isVisible();
    if (panelHidden && m_sinceOutsideHide.isValid() && m_sinceOutsideHide.elapsed() < kTrayClickAfterHideMs) return;
    togglePanel();
}

void AppDelegate::setupPanel() {
    QWidget* content = m_options.contentFactory ? m_options.contentFactory() : createPopoverView();
    auto* floating = new FloatingPanel(content);
    floating->setGeometry(0, 0, int(panel::kWidth), int(panel::kHeight));
    connect(floating, &FloatingPanel::deactivated, this, &AppDelegate::handleOutsideClick);
    m_panel = floating;
}

void AppDelegate::setupGlobalHotkey() {
    if (!m_options.grabGlobalShortcut) return;
    m_hotkey = new GlobalHotkey(this);
    QPointer<AppDelegate> self(this);
    connect(m_hotkey, &GlobalHotkey::activated, this, [self]() {
        if (self) self->togglePanel();
    });
    m_hotkey->registerShortcut();
}

void AppDelegate::setupLibraryRefreshObservers() {
    if (!m_options.observeWake) return;
    auto* observer = new WakeObserver(this);
    if (!observer->start()) {
        delete observer;
        return;
    }
    connect(observer, &WakeObserver::didWake, this, [this]() { triggerLibraryRefreshIfNeeded(RefreshTrigger::Wake); });
    m_workspaceDidWakeObserver = observer;
}

void AppDelegate::setupLibraryRefreshTimer() {
    auto* timer = new QTimer(this);
    timer->setInterval(kHourlyIntervalMs);
    timer->setSingleShot(false);
    connect(timer, &QTimer::timeout, this, [this]() { triggerLibraryRefreshIfNeeded(RefreshTrigger::Timer); });
    timer->start();
    m_libraryRefreshTimer = timer;
}

void AppDelegate::setupLibraryRefreshScheduler() {
    auto* scheduler = new QTimer(this);
    scheduler->setObjectName(backgroundActivityIdentifier);
    scheduler->setInterval(kDailyIntervalMs);
    scheduler->setSingleShot(false);
    connect(scheduler, &QTimer::timeout, this, &AppDelegate::runLibraryRefreshActivity);
    scheduler->start();
    m_libraryRefreshScheduler = scheduler;
}

void AppDelegate::runLibraryRefreshActivity() {
    // "Finished" needs no report here: the next firing comes from the timer.
    if (m_refresh) m_refresh->runBackgroundActivity([]() {});
}

void AppDelegate::triggerLibraryRefreshIfNeeded(RefreshTrigger trigger, bool force, std::function<void()> onCompletion) {
    if (!m_refresh) {
        if (onCompletion) onCompletion();
        return;
    }
    m_refresh->triggerLibraryRefreshIfNeeded(trigger, force, std::move(onCompletion));
}

void AppDelegate::attachSingleInstance(SingleInstance* instance) {
    if (!instance) return;
    connect(instance, &SingleInstance::toggleRequested, this, &AppDelegate::togglePanel);
}

void AppDelegate::togglePanel() {
    if (!m_panel) return;
    if (m_panel->isVisible()) {
        hidePanel();
        return;
    }
    repositionPanel(panel::kWidth, false);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    // Shown again soon after a hide, before the window system told of the
    // hide's loss of focus: it still counts the panel's window as focused and
    // reports no change, while hiding made the widgets forget their active
    // window. Without this the panel would look inactive and never hear of the
    // next click elsewhere.
    if (QGuiApplication::focusWindow() == m_panel->windowHandle() && QApplication::activeWindow() != m_panel) {
        QApplication::setActiveWindow(m_panel);
        m_panel->takeInputFocus();
    }
    if (QWidget* content = m_panel->content()) content->setFocus(Qt::ActiveWindowFocusReason);
    diagnostics::trace(QStringLiteral("[AppDelegate] Panel shown at %1").arg(describe(m_panel->geometry())));
    NotificationCenter::defaultCenter().post(notifications::popoverDidOpen);
    if (m_updateAvailability) m_updateAvailability->probeForUpdateOnPanelOpen(Clock::nowSeconds());
    triggerLibraryRefreshIfNeeded(RefreshTrigger::PanelOpen);
    addClickOutsideMonitor();
    Q_EMIT panelShown();
}

void AppDelegate::hidePanel() {
    // Hiding takes the activation from the application, which reports it like a
    // click elsewhere: no hide may start inside this one.
    if (m_hiding) return;
    const QScopedValueRollback hiding(m_hiding, true);
    removeClickOutsideMonitor();
    if (m_panel) {
        if (m_animation) {
            // Hidden mid-resize: keep the frame the resize was heading for.
            const QRect end = m_animation->endValue().toRect();
            m_animation->stop();
            m_panel->setGeometry(end);
        }
        const bool wasVisible = m_panel->isVisible();
        m_panel->hide();
        if (wasVisible) {
            diagnostics::trace(QStringLiteral("[AppDelegate] Panel hidden"));
            Q_EMIT panelHidden();
        }
    }
}

void AppDelegate::addClickOutsideMonitor() { m_clickMonitor = true; }

void AppDelegate::removeClickOutsideMonitor() { m_clickMonitor = false; }

bool AppDelegate::isPanelWindow(const QWindow* window) const {
    const QWindow* panelWindow = m_panel ? m_panel->windowHandle() : nullptr;
    return panelWindow && (window == panelWindow || panelWindow->isAncestorOf(window));
}

void AppDelegate::handleOutsideClick() {
    if (m_hiding || !m_clickMonitor || m_isSharePickerActive) return;
    // Activation moved to another window of this application (the update
    // dialog): not a click elsewhere. (The focus window is current both when
    // the panel hears of its deactivation and when the application's state
    // changes; the widgets' active window is set only after the latter.)
    if (QWindow* focus = QGuiApplication::focusWindow(); focus && !isPanelWindow(focus)) return;
    if (!m_panel || !m_panel->isVisible()) return;
    // Only this hide arms the tray-click guard: the click that took the
    // activation may have been on the tray icon itself.
    m_sinceOutsideHide.start();
    hidePanel();
}

QRectF AppDelegate::currentPanelFrame(double width) const {
    std::optional<QRectF> icon;
    if (m_statusItem && m_statusItem->isVisible()) {
        const QRect geometry = m_statusItem->geometry();
        if (geometry.isValid() && !geometry.isEmpty()) icon = QRectF(geometry);
    }
    QScreen* screen = icon ? QGuiApplication::screenAt(icon->center().toPoint()) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    std::optional<QRectF> visible;
    if (screen) visible = QRectF(screen->availableGeometry());
    return panelFrame(icon, visible, width);
}

void AppDelegate::repositionPanel(double width, bool animate) {
    if (!m_panel) return;
    const QRect frame = currentPanelFrame(width).toRect();
    if (m_animation) m_animation->stop();
    if (animate && m_panel->isVisible()) {
        auto* animation = new QPropertyAnimation(m_panel, "geometry", this);
        animation->setDuration(150);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(m_panel->geometry());
        animation->setEndValue(frame);
        m_animation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_panel->setGeometry(frame);
    }
    m_panel->update();
}

}  // namespace velmora
