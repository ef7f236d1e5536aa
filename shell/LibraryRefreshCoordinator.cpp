/*
 * Runs at most one library refresh at a time: while a task exists, every trigger, the background
 * activity included, just calls its completion at once. A finished run posts the refresh
 * notification and usage signal when data changed, clears the task, emits refreshFinished, then
 * calls the completion.
 */
#include "LibraryRefreshCoordinator.h"

#include "Notifications.h"
#include "UsageSignals.h"

namespace velmora {

LibraryRefreshCoordinator::LibraryRefreshCoordinator(RefreshFunction refresh, QObject* parent)
    : QObject(parent), m_refresh(std::move(refresh)) {
    if (!m_refresh) m_refresh = &DataRefreshService::refreshIfNeeded;
}

void LibraryRefreshCoordinator::triggerLibraryRefreshIfNeeded(RefreshTrigger trigger, bool force,
                                                              std::function<void()> onCompletion) {
    if (m_task) {
        if (onCompletion) onCompletion();
        return;
    }
    Task task;
    m_task = task;
    const CancelToken token = task.token;
    QFuture<RefreshResult> future = m_refresh(trigger, force, token);
    // The continuation does not run once the coordinator is gone.
    async::onResult(future, this, [this, token, onCompletion = std::move(onCompletion)](RefreshResult result) {
        // After cancel(), the result is dropped here: no notification, signal or completion call.
        if (token.isCancelled()) return;
        if (result == RefreshResult::Updated) {
            usage::sendNow(QStringLiteral("data.refreshed"));
            NotificationCenter::defaultCenter().post(notifications::libraryDataDidRefresh);
        }
        // Cleared before the signal and completion, so their handlers can start a new refresh
        // instead of being turned away.
        m_task.reset();
        Q_EMIT refreshFinished(result);
        if (onCompletion) onCompletion();
    });
}

void LibraryRefreshCoordinator::runBackgroundActivity(std::function<void()> finished) {
    if (m_task) {
        if (finished) finished();
        return;
    }
    triggerLibraryRefreshIfNeeded(RefreshTrigger::Scheduler, false, std::move(finished));
}

void LibraryRefreshCoordinator::cancel() {
    if (m_task) m_task->token.cancel();
}

}  // namespace velmora
