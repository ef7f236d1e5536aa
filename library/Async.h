#pragma once

// The one mechanism for work off the main thread: run a function on a thread
// pool with QtConcurrent, get a QFuture, and apply its result on the main thread
// with onResult(future, context, ...). When the context object is destroyed
// before the work ends, the result is dropped (the task holds it weakly).
// Cancellation is cooperative, through CancelToken or a generation number.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmora {

// A cancellation flag shared between the party that starts a task and the task.
// Copies share one flag. A default-constructed token is never cancelled unless
// cancel() is called on it or one of its copies.
class CancelToken {
public:
    CancelToken() : m_flag(std::make_shared<std::atomic_bool>(false)) {}
    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

namespace async {

// Pool for CPU-bound work: decoding, index building, hashing.
QThreadPool* computePool();
// Pool for blocking work: network requests, git, file I/O. Larger than the
// compute pool so that a slow download never holds up decoding.
QThreadPool* blockingPool();

template <typename F>
auto runCompute(F&& f) {
    return QtConcurrent::run(computePool(), std::forward<F>(f));
}

template <typename F>
auto runBlocking(F&& f) {
    return QtConcurrent::run(blockingPool(), std::forward<F>(f));
}

// Runs `apply(result)` (or `apply()` for QFuture<void>) on `context`'s thread
// once `future` has finished, unless `context` is gone by then. Call it on
// `context`'s thread. The watcher is a child of the context, so destroying the
// context drops the result; the work itself runs on to its end.
template <typename T, typename F>
void onResult(QFuture<T> future, QObject* context, F&& apply) {
    Q_ASSERT(context);
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, apply = std::forward<F>(apply)]() mutable {
                         watcher->deleteLater();
                         const QFuture<T> done = watcher->future();
                         if constexpr (std::is_void_v<T>) {
                             if (!done.isCanceled()) apply();
                         } else {
                             if (done.resultCount() > 0) apply(done.result());
                         }
                     });
    watcher->setFuture(future);
}

}  // namespace async
}  // namespace velmora
