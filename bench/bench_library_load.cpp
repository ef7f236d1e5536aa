// A full library load of the skills store over synthetic catalogs: the three
// files read and decoded concurrently, the lists published, the three indexes
// built and published.
//
//   bench_library_load                  Google Benchmark cases (time until every
//                                       index is published; counter published_ms:
//                                       time until the lists are published)
//   bench_library_load --memory COUNT   one load in this fresh process: times and
//                                       peak resident memory

#include "BenchSupport.h"

#include "Async.h"
#include "DataFolder.h"
#include "SkillsStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QMutex>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace velmora;

namespace {

struct LoadTimes {
    double publishedMs = 0;   // lists and errors published
    double searchableMs = 0;  // the catalog's index published
    double indexedMs = 0;     // every index build ended and its result applied
};

// The store reads the catalog as its built-in files, with an empty data folder
// and no installed skills.
class Environment {
public:
    explicit Environment(int count) {
        qputenv("HOME", (m_dir.path() + QStringLiteral("/home")).toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
        builtin::setOverrideDirectoryForTesting(bench::catalogFolder(count));
    }
    ~Environment() { builtin::setOverrideDirectoryForTesting(QString()); }

private:
    QTemporaryDir m_dir;
};

// Runs the event loop until `done` holds, checking every millisecond (the main
// thread stays free for the store's own work).
void spinUntil(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start();
    loop.exec();
}

// Every background task has ended and its result has been applied. (An index
// that cannot be built, as for a trending feed that repeats a row, is never
// published, so the index version alone cannot tell.)
bool idle() {
    auto poolsIdle = [] {
        return async::computePool()->activeThreadCount() == 0 && async::blockingPool()->activeThreadCount() == 0;
    };
    if (!poolsIdle()) return false;
    QCoreApplication::sendPostedEvents();  // results of finished tasks
    return poolsIdle();
}

LoadTimes timeLoad(SkillsStore& store) {
    LoadTimes times;
    QElapsedTimer timer;
    bool searchable = false;
    QMetaObject::Connection connection =
        QObject::connect(&store, &SkillsStore::availableSearchIndexChanged, &store, [&] {
            times.searchableMs = double(timer.nsecsElapsed()) / 1e6;
            searchable = true;
        });
    timer.start();
    QFuture<void> published = store.loadLibraryData();
    spinUntil([&] { return published.isFinished(); });
    times.publishedMs = double(timer.nsecsElapsed()) / 1e6;
    spinUntil([&] { return searchable && idle(); });
    times.indexedMs = double(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    return times;
}

// A store whose own first load has finished.
std::unique_ptr<SkillsStore> idleStore() {
    auto store = std::make_unique<SkillsStore>();
    spinUntil([&] { return store->availableSearchIndex() && idle(); });
    return store;
}

void BM_LibraryLoad(benchmark::State& state) {
    const int count = int(state.range(0));
    Environment environment(count);
    auto store = idleStore();
    double published = 0, searchable = 0;
    for (auto _ : state) {
        const LoadTimes times = timeLoad(*store);
        state.SetIterationTime(times.indexedMs / 1000.0);
        published += times.publishedMs;
        searchable += times.searchableMs;
    }
    state.counters["published_ms"] = published / double(state.iterations());
    state.counters["searchable_ms"] = searchable / double(state.iterations());
    state.counters["skills"] = double(store->availableSkills().size());
}

BENCHMARK(BM_LibraryLoad)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

int memoryReport(int count) {
    bench::catalogFolder(count);  // generated before the measurement starts
    Environment environment(count);
    const long before = bench::currentRssKiB();
    QElapsedTimer timer;
    timer.start();
    auto store = std::make_unique<SkillsStore>();  // its first load starts at once
    spinUntil([&] { return store->availableSearchIndex() != nullptr; });
    const double firstSearchableMs = double(timer.nsecsElapsed()) / 1e6;
    spinUntil(idle);
    const double firstLoadMs = double(timer.nsecsElapsed()) / 1e6;
    const long afterFirst = bench::currentRssKiB();
    const long peakFirst = bench::peakRssKiB();
    // A second load while the first one's lists and indexes are still held, as
    // after a catalog refresh. The work hook notes when each file's decoding and
    // each index build starts.
    QElapsedTimer reloadTimer;
    QMutex phasesMutex;
    QStringList phases;
    SkillsStore::setWorkHookForTesting([&](qint64, const QString& what) {
        QMutexLocker lock(&phasesMutex);
        phases.append(QStringLiteral("  %1 starts at %2 ms").arg(what).arg(double(reloadTimer.nsecsElapsed()) / 1e6, 0, 'f', 1));
    });
    reloadTimer.start();
    const LoadTimes reload = timeLoad(*store);
    SkillsStore::setWorkHookForTesting({});
    std::printf("skills: %d\n"
                "first load: catalog searchable after %.1f ms, all indexes after %.1f ms\n"
                "reload: lists published after %.1f ms, catalog searchable after %.1f ms, all indexes after %.1f ms\n"
                "resident before: %.1f MiB\n"
                "resident after first load: %.1f MiB\n"
                "peak during first load: %.1f MiB\n"
                "peak including reload: %.1f MiB\n",
                count, firstSearchableMs, firstLoadMs, reload.publishedMs, reload.searchableMs, reload.indexedMs,
                double(before) / 1024.0, double(afterFirst) / 1024.0, double(peakFirst) / 1024.0,
                double(bench::peakRssKiB()) / 1024.0);
    std::printf("reload phases:\n%s\n", qPrintable(phases.join(QLatin1Char('\n'))));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return memoryReport(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
