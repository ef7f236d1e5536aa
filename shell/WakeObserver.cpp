/*
 * Subscribes to logind's PrepareForSleep on the system bus and emits didWake only when the
 * argument is false. m_observing makes repeated start and stop calls harmless, and the destructor
 * calls stop so the subscription ends with the object.
 */
#include "WakeObserver.h"

#include <QDBusConnection>

namespace velmora {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");
}  // namespace

WakeObserver::WakeObserver(QObject* parent) : QObject(parent) {}

WakeObserver::~WakeObserver() { stop(); }

bool WakeObserver::start() {
    if (m_observing) return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    // Keeps connect's result, so a failed subscription leaves start free to try again later.
    m_observing = bus.connect(kService, kPath, kInterface, kSignal, this, SLOT(onPrepareForSleep(bool)));
    return m_observing;
}

void WakeObserver::stop() {
    if (!m_observing) return;
    QDBusConnection::systemBus().disconnect(kService, kPath, kInterface, kSignal, this,
                                            SLOT(onPrepareForSleep(bool)));
    m_observing = false;
}

void WakeObserver::onPrepareForSleep(bool goingToSleep) {
    // true arrives before sleep and is ignored.
    if (!goingToSleep) Q_EMIT didWake();
}

}  // namespace velmora
