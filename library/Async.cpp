/*
 * Creates each pool once, on first call, and keeps it for the life of the process: compute gets
 * the ideal thread count but at least two threads, blocking a fixed 16.
 */
#include "Async.h"

#include <algorithm>

namespace velmora::async {

QThreadPool* computePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setObjectName(QStringLiteral("velmora-compute"));
        return p;
    }();
    return pool;
}

QThreadPool* blockingPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(16);
        p->setObjectName(QStringLiteral("velmora-blocking"));
        return p;
    }();
    return pool;
}

}  // namespace velmora::async
