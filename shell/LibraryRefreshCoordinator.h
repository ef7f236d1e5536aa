#pragma once

// Single-flight catalog refresh. Every trigger (launch, panel opening, wake, the
// hourly timer, the daily background activity) comes here; at most one refresh
// runs, and a trigger that arrives meanwhile is dropped (its completion, if
// any, runs at once). When a refresh ends with `Updated` the coordinator sends
// the usage signal "data.refreshed" and posts libraryDataDidRefresh; other
// results announce nothing. Main thread only; the refresh itself runs off it.

#include "Async.h"
#include "DataRefreshService.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <optional>

namespace velmora {

class LibraryRefreshCoordinator : public QObject {
    Q_OBJECT

public:
    using RefreshTrigger = DataRefreshService::RefreshTrigger;
    using RefreshResult = DataRefreshService::RefreshResult;
    // Starts one refresh; the future must end with a result.
    using RefreshFunction = std::function<QFuture<RefreshResult>(RefreshTrigger, bool force, CancelToken)>;

    // `refresh` defaults to DataRefreshService::refreshIfNeeded.
    explicit LibraryRefreshCoordinator(RefreshFunction refresh = {}, QObject* parent = nullptr);

    // Starts a refresh unless one runs. `onCompletion` runs after the refresh
    // ends (not when it was cancelled), or at once when the trigger is dropped.
    void triggerLibraryRefreshIfNeeded(RefreshTrigger trigger, bool force = false,
                                       std::function<void()> onCompletion = {});

    // The daily background activity: reports `finished` at once when a refresh
    // runs, else triggers `scheduler` and reports it when that refresh ends.
    void runBackgroundActivity(std::function<void()> finished);

    bool isRunning() const { return m_task.has_value(); }

    // Cancels the running refresh at termination: its outcome is ignored, and
    // the coordinator stays busy (no later trigger starts another).
    void cancel();

Q_SIGNALS:
    // After each refresh that was not cancelled, before its completion runs.
    void refreshFinished(velmora::DataRefreshService::RefreshResult result);

private:
    struct Task {
        CancelToken token;
    };
    RefreshFunction m_refresh;
    std::optional<Task> m_task;
};

}  // namespace velmora
