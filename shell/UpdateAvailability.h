#pragma once

// When the shell asks the updater whether a newer release exists, and how the
// answers reach the popover. At launch up to six silent probes are tried, 1.5 s
// apart, until the updater may check; at each panel opening one probe runs when
// none ran in the last 1800 s (launch probes included). Every answer of the
// updater posts updateAvailabilityChanged with "available". Main thread only.

#include "Updater.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace velmora {

class UpdateAvailability : public QObject {
    Q_OBJECT

public:
    static constexpr int kLaunchProbeDelayMs = 1500;
    static constexpr int kMaxLaunchRetries = 5;  // attempts 1 to 5 may schedule another

    // Answers `updater`'s callbacks from now on (the updater's delegate).
    explicit UpdateAvailability(Updater* updater, QObject* parent = nullptr);

    void scheduleUpdateAvailabilityProbe();
    void probeForUpdateOnPanelOpen(double now);
    void postUpdateAvailability(bool available);

    int updateProbeAttempts() const { return m_updateProbeAttempts; }
    double updateProbeInterval() const { return m_updateProbeInterval; }
    std::optional<double> lastUpdateProbeAt() const { return m_lastUpdateProbeAt; }

    // Test hook: the delay between launch probes.
    void setLaunchProbeDelayForTesting(int milliseconds) { m_launchProbeDelayMs = milliseconds; }

private:
    QPointer<Updater> m_updater;
    int m_updateProbeAttempts = 0;
    double m_updateProbeInterval = 1800;
    std::optional<double> m_lastUpdateProbeAt;
    int m_launchProbeDelayMs = kLaunchProbeDelayMs;
};

}  // namespace velmora
