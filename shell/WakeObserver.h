#pragma once

// The machine's wake from sleep: logind's PrepareForSleep(false) on the system
// D-Bus. Without a system bus (or without logind) there is no wake signal.

#include <QObject>

namespace velmora {

class WakeObserver : public QObject {
    Q_OBJECT

public:
    explicit WakeObserver(QObject* parent = nullptr);
    ~WakeObserver() override;

    // Starts observing; false when the system bus cannot be reached.
    bool start();
    // Stops observing.
    void stop();
    bool isObserving() const { return m_observing; }

Q_SIGNALS:
    void didWake();

private Q_SLOTS:
    void onPrepareForSleep(bool goingToSleep);

private:
    bool m_observing = false;
};

}  // namespace velmora
