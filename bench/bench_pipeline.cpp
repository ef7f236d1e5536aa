// The popover's result pipeline per keystroke: the search, the stable sort by
// the chosen key and the cap of 150, on the Discover list of a synthetic
// catalog, for each sort key.
//
//   bench_pipeline [COUNT] [ROUNDS]     default 100000 skills, 20 rounds
//
// For each sort key it prints the median, 99th percentile and maximum time of
// ContentView::computeResults() over the keystroke queries, and, as a baseline,
// the same figures for the search alone. The store loads the catalog through
// its real path (files, decoding, index builds in the background) from a
// temporary home and data folder, so nothing of the user's is read. Last, the
// time from a panel opening to its restored results, and how many times the
// pipeline runs per opening.

#include "BenchSupport.h"

#include "ContentView.h"
#include "DataFolder.h"
#include "Notifications.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace velmora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;

    const bench::BenchHome home(count);

    QElapsedTimer loading;
    loading.start();
    ContentView view;
    while (!view.store()->availableSearchIndex()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("skills: %lld (loaded and indexed in %lld ms), keystrokes per key: %lld\n",
                view.store()->availableSkills().size(), loading.elapsed(),
                bench::keystrokeQueries().size() * qsizetype(rounds));

    const QStringList queries = bench::keystrokeQueries();
    auto measure = [&](auto&& run) {
        std::vector<double> samples;
        for (int round = 0; round < rounds; ++round) {
            for (const QString& q : queries) {
                view.setQuery(q);
                view.setDebouncedQuery(q);
                QElapsedTimer t;
                t.start();
                run();
                samples.push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }
        return bench::distribution(samples);
    };

    QElapsedTimer building;
    building.start();
    const SortKeyTablePtr table = SortKeyTable::build(view.store()->availableSkills(), QLocale());
    std::printf("sort key table of the list: built in %lld ms (in the background, once per list)\n",
                building.elapsed());

    std::printf("%-26s %10s %10s %10s\n", "", "median ms", "p99 ms", "max ms");
    view.setSource(Source::Available);
    const SkillSearchIndexPtr index = view.store()->availableSearchIndex();
    const auto search = measure([&] {
        const QList<Skill> results = index->search(view.debouncedQuery(), view.store()->availableSkills());
        if (results.size() < 0) std::abort();
    });
    std::printf("%-26s %10.3f %10.3f %10.3f\n", "search alone", search.median, search.p99, search.max);

    for (SortKey key : allSortKeys()) {
        view.setSortKey(key);
        // The first sort of a list starts building its key table in the
        // background; measure once it is there.
        view.setQuery(QStringLiteral("data"));
        view.setDebouncedQuery(QStringLiteral("data"));
        QElapsedTimer first;
        first.start();
        view.computeResults();
        const double firstMs = double(first.nsecsElapsed()) / 1e6;
        bench::processEventsFor(2000);
        const auto d = measure([&] {
            const QList<Skill> results = view.computeResults();
            if (results.size() > ContentView::kResultLimit) std::abort();
        });
        const QString label = QStringLiteral("pipeline, key %1").arg(toText(key));
        std::printf("%-26s %10.3f %10.3f %10.3f   (first run %.3f ms)\n", qPrintable(label), d.median, d.p99, d.max,
                    firstMs);
    }

    // A panel opening, as the shell does it: the view comes on screen, then
    // popoverDidOpen restores the last detail view (here a Discover search
    // with a skill's pane open). Timed until the results and the selection are
    // in place, which happens within the posting; the pipeline runs are counted
    // over the opening and the waits that follow it (focus, debounce, notice).
    const auto opening = [&](bool reloadFirst) {
        std::vector<double> samples;
        quint64 runs = 0;
        const int openings = reloadFirst ? 5 : rounds;
        for (int i = 0; i < openings; ++i) {
            if (reloadFirst) {
                // New lists and indexes, as after a catalog refresh while hidden.
                const SkillSearchIndexPtr before = view.store()->availableSearchIndex();
                view.store()->loadLibraryData();
                while (view.store()->availableSearchIndex() == before)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                bench::processEventsFor(200);
            }
            const quint64 runsBefore = view.pipelineRuns();
            QElapsedTimer t;
            t.start();
            view.viewDidAppear();
            NotificationCenter::defaultCenter().post(notifications::popoverDidOpen);
            samples.push_back(double(t.nsecsElapsed()) / 1e6);
            if (!view.showDetail() || view.cachedResults().isEmpty()) std::abort();  // not restored
            bench::processEventsFor(300);
            runs += view.pipelineRuns() - runsBefore;
            view.viewDidDisappear();
        }
        return std::make_pair(bench::distribution(samples), double(runs) / openings);
    };
    bench::processEventsFor(300);
    view.runStarterSearch(QStringLiteral("data"));
    view.selectSkillFromRow(view.cachedResults().value(1));
    bench::processEventsFor(300);
    view.viewDidDisappear();
    std::printf("%-26s %10s %10s %10s   %s\n", "", "median ms", "p99 ms", "max ms", "pipeline runs per opening");
    const auto warm = opening(false);
    std::printf("%-26s %10.3f %10.3f %10.3f   %.1f\n", "opening to results", warm.first.median, warm.first.p99,
                warm.first.max, warm.second);
    const auto cold = opening(true);
    std::printf("%-26s %10.3f %10.3f %10.3f   %.1f\n", "  after a catalog reload", cold.first.median, cold.first.p99,
                cold.first.max, cold.second);

    builtin::setOverrideDirectoryForTesting(QString());
    return 0;
}
