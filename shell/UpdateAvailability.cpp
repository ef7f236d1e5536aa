/*
 * Turns an updater's answers into updateAvailabilityChanged notifications and decides when to ask
 * it silently. Launch probing reschedules itself on single-shot timers until the updater may
 * check, while panel-open probing runs at most once per interval. Both kinds of probe write
 * m_lastUpdateProbeAt, so a launch probe also starts the interval that panel opens wait out.
 */
#include "UpdateAvailability.h"

#include "Clock.h"
#include "Notifications.h"

#include <QTimer>

namespace velmora {

UpdateAvailability::UpdateAvailability(Updater* updater, QObject* parent) : QObject(parent), m_updater(updater) {
    // With no updater nothing is connected, and both probe paths find m_updater null and do
    // nothing.
    if (!updater) return;
    connect(updater, &Updater::didFindValidUpdate, this, [this]() { postUpdateAvailability(true); });
    connect(updater, &Updater::didNotFindUpdate, this, [this]() { postUpdateAvailability(false); });
}

void UpdateAvailability::scheduleUpdateAvailabilityProbe() {
    const int attempt = ++m_updateProbeAttempts;
    // The counter is never reset, so attempt numbers keep rising across calls. Attempts 1 to 5 may
    // reschedule and attempt 6 may not, so at most six timers run while the updater stays busy.
    QTimer::singleShot(m_launchProbeDelayMs, this, [this, attempt]() {
        if (m_updater && m_updater->canCheckForUpdates() && !m_updater->sessionInProgress()) {
            m_lastUpdateProbeAt = Clock::nowSeconds();
            m_updater->checkForUpdateInformation();
        } else if (attempt <= kMaxLaunchRetries) {
            scheduleUpdateAvailabilityProbe();
        }
    });
}

void UpdateAvailability::probeForUpdateOnPanelOpen(double now) {
    if (!m_updater || !m_updater->canCheckForUpdates() || m_updater->sessionInProgress()) return;
    // Example: last probe at 100 s, opened at 1000 s: 900 < 1800, skipped; opened at 2000 s: 1900,
    // probes.
    if (m_lastUpdateProbeAt && now - *m_lastUpdateProbeAt < m_updateProbeInterval) return;
    m_lastUpdateProbeAt = now;
    m_updater->checkForUpdateInformation();
}

void UpdateAvailability::postUpdateAvailability(bool available) {
    NotificationCenter::defaultCenter().post(notifications::updateAvailabilityChanged,
                                             {{notifications::availableKey, available}});
}

}  // namespace velmora
