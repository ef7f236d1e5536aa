// Single-flight catalog refresh: triggers, the announcement of new data, the
// daily activity and cancellation at termination. The refresh run is a fake
// whose outcome each test decides.

#include "LibraryRefreshCoordinator.h"
#include "Notifications.h"
#include "TestSupport.h"
#include "UsageSignals.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <memory>

using namespace velmora;
using Trigger = DataRefreshService::RefreshTrigger;
using Result = DataRefreshService::RefreshResult;

namespace {

// Runs that the test finishes by hand.
struct FakeRefresh {
    // Each run keeps the trigger it was started for, the token the coordinator handed in, and the
    // promise behind the future it was given; the promise is shared so the returned future and
    // `finish` refer to the same state.
    struct Run {
        Trigger trigger;
        CancelToken token;
        std::shared_ptr<QPromise<Result>> promise;
    };
    // Runs in the order the coordinator started them; `finish` and the tests address them by this
    // index.
    QList<Run> runs;

    // The returned function captures `this`, so the fake must outlive every coordinator built with
    // it; the bool argument is ignored. Each call starts its promise at once, so the coordinator
    // sees an unfinished future until the test calls `finish`.
    LibraryRefreshCoordinator::RefreshFunction function() {
        return [this](Trigger trigger, bool, CancelToken token) {
            auto promise = std::make_shared<QPromise<Result>>();
            promise->start();
            runs.append(Run{trigger, token, promise});
            return promise->future();
        };
    }
    // The result is added before the promise finishes, so the future ends with a value; `index`
    // must name a run already in `runs`.
    void finish(int index, Result result) {
        runs[index].promise->addResult(result);
        runs[index].promise->finish();
    }
};

// Each test gets a fresh recorder as the usage sink and counts every `libraryDataDidRefresh`
// posting in `posted`.
class RefreshCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        usage::setSink(recorder);
        NotificationCenter::defaultCenter().addObserver(notifications::libraryDataDidRefresh, &observer,
                                                        [this](const QVariantMap&) { ++posted; });
    }
    // Clearing the sink keeps the signals of a later test from going to this test's recorder.
    void TearDown() override { usage::setSink(nullptr); }

    std::shared_ptr<RecordingUsageSink> recorder = std::make_shared<RecordingUsageSink>();
    QObject observer;
    int posted = 0;
    FakeRefresh fake;
};

}  // namespace

// A fresh coordinator and cleared counters for each result: only Updated records one
// "data.refreshed" signal with no parameters and posts once; Unchanged and Skipped record and post
// nothing. Every result ends the run.
TEST_F(RefreshCoordinatorTest, OnlyUpdatedAnnouncesNewDataOnce) {
    for (Result result : {Result::Updated, Result::Unchanged, Result::Skipped}) {
        recorder->clear();
        posted = 0;
        fake.runs.clear();
        LibraryRefreshCoordinator coordinator(fake.function());
        bool completed = false;
        coordinator.triggerLibraryRefreshIfNeeded(Trigger::Launch, false, [&] { completed = true; });
        ASSERT_EQ(fake.runs.size(), 1);
        fake.finish(0, result);
        // The completion is awaited rather than checked at once, since the outcome reaches the
        // coordinator through the event loop.
        ASSERT_TRUE(test::waitFor([&] { return completed; }));
        const bool updated = result == Result::Updated;
        EXPECT_EQ(recorder->names(), updated ? QStringList{"data.refreshed"} : QStringList{});
        EXPECT_EQ(posted, updated ? 1 : 0);
        if (updated) {
            EXPECT_TRUE(recorder->signalsSent().first().parameters.isEmpty());
        }
        EXPECT_FALSE(coordinator.isRunning());
    }
}

// The Wake trigger arrives while the Timer run is pending: its completion runs synchronously and
// no second run is recorded, so `runs` stays at one entry.
TEST_F(RefreshCoordinatorTest, TriggerWhileRunningIsDroppedAndItsCompletionRunsAtOnce) {
    LibraryRefreshCoordinator coordinator(fake.function());
    coordinator.triggerLibraryRefreshIfNeeded(Trigger::Timer);
    bool dropped = false;
    coordinator.triggerLibraryRefreshIfNeeded(Trigger::Wake, false, [&] { dropped = true; });
    EXPECT_TRUE(dropped);
    ASSERT_EQ(fake.runs.size(), 1);
    EXPECT_EQ(fake.runs[0].trigger, Trigger::Timer);

    fake.finish(0, Result::Unchanged);
    // Triggering before `isRunning` turns false would be dropped like the Wake trigger above; only
    // afterwards does PanelOpen start run 1.
    ASSERT_TRUE(test::waitFor([&] { return !coordinator.isRunning(); }));
    coordinator.triggerLibraryRefreshIfNeeded(Trigger::PanelOpen);
    ASSERT_EQ(fake.runs.size(), 2);
    EXPECT_EQ(fake.runs[1].trigger, Trigger::PanelOpen);
    fake.finish(1, Result::Unchanged);
}

// Background activity starts a run with the Scheduler trigger and calls its callback only when
// that run ends; while busy it calls the callback at once instead.
TEST_F(RefreshCoordinatorTest, BackgroundActivityIsReportedFinished) {
    LibraryRefreshCoordinator coordinator(fake.function());
    // Idle: it runs `scheduler` and reports when that ends.
    bool finished = false;
    coordinator.runBackgroundActivity([&] { finished = true; });
    ASSERT_EQ(fake.runs.size(), 1);
    EXPECT_EQ(fake.runs[0].trigger, Trigger::Scheduler);
    EXPECT_FALSE(finished);

    // Busy: reported at once, no second run.
    bool finishedAtOnce = false;
    coordinator.runBackgroundActivity([&] { finishedAtOnce = true; });
    EXPECT_TRUE(finishedAtOnce);
    EXPECT_EQ(fake.runs.size(), 1);

    fake.finish(0, Result::Updated);
    EXPECT_TRUE(test::waitFor([&] { return finished; }));
    EXPECT_EQ(posted, 1);
}

// After `cancel` the run's token reads as cancelled; an Updated result delivered afterwards calls
// no completion, posts nothing, records no signal, and the coordinator still reports itself
// running.
TEST_F(RefreshCoordinatorTest, CancelledRefreshAnnouncesNothingAndStaysBusy) {
    LibraryRefreshCoordinator coordinator(fake.function());
    auto completed = std::make_shared<bool>(false);
    coordinator.triggerLibraryRefreshIfNeeded(Trigger::Launch, false, [completed] { *completed = true; });
    coordinator.cancel();
    EXPECT_TRUE(fake.runs[0].token.isCancelled());
    fake.finish(0, Result::Updated);
    test::processQueuedEvents();  // the outcome has been delivered
    EXPECT_FALSE(*completed);
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(recorder->names().isEmpty());
    EXPECT_TRUE(coordinator.isRunning());
}

// The coordinator is destroyed with its run pending; the promise lives on in `fake.runs`, and
// finishing it later reaches neither the completion nor the notification. `completed` is shared so
// the callback's copy stays valid after the scope ends.
TEST_F(RefreshCoordinatorTest, OutcomeArrivingAfterTheCoordinatorIsGoneIsIgnored) {
    auto completed = std::make_shared<bool>(false);
    {
        LibraryRefreshCoordinator coordinator(fake.function());
        coordinator.triggerLibraryRefreshIfNeeded(Trigger::Launch, false, [completed] { *completed = true; });
    }
    fake.finish(0, Result::Updated);
    test::processQueuedEvents();  // an outcome still listened to would have been delivered
    EXPECT_FALSE(*completed);
    EXPECT_EQ(posted, 0);
}
