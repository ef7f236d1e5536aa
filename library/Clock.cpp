/*
 * Gives the current time from a source installed by setForTesting when one is set, and otherwise
 * from the system clock; one mutex guards that source across threads.
 */
#include "Clock.h"

#include <QMutex>

namespace velmora {

namespace {
QMutex g_mutex;
std::function<double()> g_source;
}  // namespace

double Clock::nowSeconds() {
    {
        QMutexLocker lock(&g_mutex);
        if (g_source) return g_source();
    }
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QDateTime Clock::now() {
    return QDateTime::fromMSecsSinceEpoch(qint64(nowSeconds() * 1000.0), Qt::UTC);
}

void Clock::setForTesting(std::function<double()> source) {
    QMutexLocker lock(&g_mutex);
    g_source = std::move(source);
}

}  // namespace velmora
