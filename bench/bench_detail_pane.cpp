// Selecting a row of the result list to the detail pane painted, on the real
// pane widget with the real README web view, offscreen: the selection, the
// README (from the cache), the pane's rebuild with the page handed to the web
// view, and a synchronous paint of the pane. The web view's own rendering of
// the page runs after, in the web engine.
//
//   bench_detail_pane [COUNT] [SELECTIONS]   default 100000 skills, 200 selections
//
// The rows of a search ("pdf") are selected one after another, down the list
// and back up, as with the arrow keys; each README is in the cache on disk.
// The READMEs of the rows around the selection are read ahead into memory off
// the main thread, so a selection normally shows its README at once. A second
// series forgets those texts before each selection: the README then comes from
// the disk cache through the thread pool and the event loop.
//
// Prints the median, 99th percentile and maximum of the whole step and of its
// parts: select to README applied, the pane's rebuild, the paint. Then the
// time until the README page is in sight: the pane shows the loading look
// until the web view has drawn the new page (a page once drawn shows at once).
// Last, switches back and forth between two READMEs that begin alike (the same
// heading and paragraph) beside switches between two that differ: the time
// until the new page is in sight, the processor time of this process and how
// often the view was looked at for the new page.

#include "BenchSupport.h"

#include "ContentView.h"
#include "DataFolder.h"
#include "DetailPaneView.h"
#include "ReadmeLoader.h"
#include "ReadmeWebView.h"
#include "Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

using namespace velmora;

namespace {

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Processor time of this process so far, in milliseconds.
double processorMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

QString sampleReadme(const Skill& skill) {
    QString md = QStringLiteral("# %1\n\n%2\n\n## Install\n\n```sh\n%3\n```\n\n## Usage\n\n")
                     .arg(skill.name(), skill.description(), skill.installCmd());
    for (int i = 0; i < 20; ++i)
        md += QStringLiteral("- Step %1: run the *skill* with `--flag-%1` and read [the docs](https://example.org/%1).\n")
                  .arg(i);
    return md;
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareOffscreenWebEngine();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int selections = argc > 2 ? std::atoi(argv[2]) : 200;

    const bench::BenchHome home(count);

    ContentView view;
    while (!view.store()->availableSearchIndex()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QList<Skill> all = view.store()->availableSkills();
    for (const Skill& skill : all.mid(0, 4)) ReadmeLoader::writeCache(sampleReadme(skill), skill);

    // The detail pane as the split shows it: 750 - 320 - 1 points wide.
    QWidget window;
    window.resize(429, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* readme = new views::ReadmeWebView(&window);
    auto* pane = new views::DetailPaneView(&view, readme, &window);
    layout->addWidget(pane);
    window.show();
    view.setSource(Source::Available);
    view.setShowDetail(true);

    // The result list of a search, every row's README in the cache on disk (and
    // not in memory: the loader forgets what writing the cache put there).
    const QString query = QStringLiteral("pdf");
    view.setQuery(query);
    view.setDebouncedQuery(query);
    view.refreshResults(false);
    const QList<Skill> rows = view.cachedResults();
    if (rows.size() < 2) std::abort();
    for (const Skill& skill : rows) ReadmeLoader::writeCache(sampleReadme(skill), skill);
    ReadmeLoader::forgetRecentTexts();
    view.refreshResults(false);  // reads ahead the first rows, as a new list does
    // Down the list and back up, never the same row twice in a row.
    std::vector<Skill> order;
    for (int i = 0; int(order.size()) < selections; ++i) {
        const qsizetype period = 2 * (rows.size() - 1);
        const qsizetype k = i % period;
        order.push_back(rows[k < rows.size() ? k : period - k]);
    }

    std::vector<double> selectTimes, firstRefreshTimes;
    auto selectAndPaint = [&](const Skill& skill, double* readmeMs, double* rebuildMs, double* paintMs) {
        QElapsedTimer t;
        t.start();
        view.select(skill, false);
        selectTimes.push_back(msSince(t));
        QElapsedTimer f;
        f.start();
        pane->refreshNow();
        firstRefreshTimes.push_back(msSince(f));
        while (view.isLoadingReadme()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        *readmeMs = msSince(t);
        QElapsedTimer r;
        r.start();
        // The pane's own refresh (posted at the change) and the layout.
        QCoreApplication::processEvents();
        *rebuildMs = msSince(r);
        QElapsedTimer p;
        p.start();
        pane->repaint();
        *paintMs = msSince(p);
        return msSince(t);
    };

    // The web engine renders the page meanwhile, as it would between clicks.
    auto pause = []() {
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };

    // Warm up: the first page load starts the web engine.
    double a, b, c;
    selectAndPaint(all.at(1), &a, &b, &c);
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    struct Series {
        std::vector<double> total, readme, rebuild, paint, select, firstRefresh, shown;
    };
    // The same pause, noting when the web view has drawn the new README and
    // the pane shows it (until then the pane shows the loading look).
    std::vector<double> shownTimes;
    auto pauseAndWatch = [&](const QElapsedTimer& sinceSelect) {
        QElapsedTimer gap;
        gap.start();
        bool shown = false;
        while (gap.elapsed() < 150 || (!shown && gap.elapsed() < 5000)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!shown && view.displayedReadme() && readme->showsMarkdown(*view.displayedReadme())) {
                shown = true;
                shownTimes.push_back(msSince(sinceSelect));
            }
        }
    };
    auto run = [&](const std::vector<Skill>& skills, bool forget) {
        Series series;
        selectTimes.clear();
        firstRefreshTimes.clear();
        shownTimes.clear();
        for (const Skill& skill : skills) {
            if (forget) ReadmeLoader::forgetRecentTexts();
            double readmeMs, rebuildMs, paintMs;
            QElapsedTimer sinceSelect;
            sinceSelect.start();
            series.total.push_back(selectAndPaint(skill, &readmeMs, &rebuildMs, &paintMs));
            series.readme.push_back(readmeMs);
            series.rebuild.push_back(rebuildMs);
            series.paint.push_back(paintMs);
            pauseAndWatch(sinceSelect);
        }
        series.shown = shownTimes;
        series.select = selectTimes;
        series.firstRefresh = firstRefreshTimes;
        return series;
    };
    const Series warmSeries = run(order, false);
    view.select(all.at(2), false);  // away from the rows, so that the first row below is a change
    pause();
    const std::vector<Skill> coldOrder(order.begin(), order.begin() + std::min<size_t>(order.size(), 60));
    const Series coldSeries = run(coldOrder, true);

    // Pairs of READMEs, switched back and forth from the cache on disk.
    const QString common = QStringLiteral("# Usage\n\nRun the skill from the agent, then read what it reports.\n");
    const struct {
        const char* label;
        QString first, second;
    } pairs[] = {
        {"pages that begin alike", common, common + QStringLiteral("\n## Options\n\n") +
                                              QStringLiteral("- An option of the skill.\n").repeated(12)},
        {"pages that differ", sampleReadme(rows[0]), sampleReadme(rows[1])},
    };
    struct PairSeries {
        const char* label;
        std::vector<double> shown;
        double processorMsPerSwitch;
        double markReadsPerSwitch;
    };
    std::vector<PairSeries> pairSeries;
    for (const auto& pair : pairs) {
        ReadmeLoader::writeCache(pair.first, rows[0]);
        ReadmeLoader::writeCache(pair.second, rows[1]);
        ReadmeLoader::forgetRecentTexts();
        view.select(rows[0], false);
        pause();
        std::vector<double> shown;
        constexpr int kSwitches = 40;
        const double before = processorMs();
        const int readsBefore = readme->markReads();
        for (int i = 0; i < kSwitches; ++i) {
            // The event loop waits for work here (the pauses above poll), so
            // that the processor time is the app's own.
            QElapsedTimer sinceSelect;
            sinceSelect.start();
            view.select(rows[(i + 1) % 2], false);
            bool seen = false;
            const auto note = [&] {
                if (seen || !view.displayedReadme() || !readme->showsMarkdown(*view.displayedReadme())) return;
                seen = true;
                shown.push_back(msSince(sinceSelect));
            };
            QEventLoop loop;
            QObject::connect(readme, &views::ReadmeWebView::pageStateChanged, &loop, note);
            QTimer::singleShot(250, &loop, [&] {
                note();
                if (seen) loop.quit();
            });
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        pairSeries.push_back({pair.label, shown, (processorMs() - before) / kSwitches,
                              double(readme->markReads() - readsBefore) / kSwitches});
    }

    std::vector<double> loadTimes;
    for (const Skill& skill : order) {
        QElapsedTimer l;
        l.start();
        if (!ReadmeLoader::loadBlocking(skill)) std::abort();
        loadTimes.push_back(msSince(l));
    }

    std::printf("skills: %lld, rows: %lld, selections: %zu (README from the cache)\n",
                view.store()->availableSkills().size(), rows.size(), warmSeries.total.size());
    std::printf("%-40s %10s %10s %10s\n", "", "median ms", "p99 ms", "max ms");
    auto print = [](const char* label, std::vector<double> samples) {
        const auto d = bench::distribution(std::move(samples));
        std::printf("%-40s %10.3f %10.3f %10.3f\n", label, d.median, d.p99, d.max);
    };
    print("select to pane painted", warmSeries.total);
    print("  select() itself", warmSeries.select);
    print("  first refresh (README page)", warmSeries.firstRefresh);
    print("  select to README applied", warmSeries.readme);
    print("  pane rebuild and layout", warmSeries.rebuild);
    print("  paint", warmSeries.paint);
    print("select to README page in sight", warmSeries.shown);
    print("README not read ahead: select to painted", coldSeries.total);
    print("  select() itself", coldSeries.select);
    print("  first refresh (spinner)", coldSeries.firstRefresh);
    print("  select to README applied", coldSeries.readme);
    print("    README read from the cache alone", loadTimes);
    print("  pane rebuild and layout", coldSeries.rebuild);
    for (const PairSeries& series : pairSeries) {
        std::printf("switch between %s\n", series.label);
        print("  select to README page in sight", series.shown);
        std::printf("%-40s %10.3f\n", "  processor ms a switch (this process)", series.processorMsPerSwitch);
        std::printf("%-40s %10.1f\n", "  looks at the view a switch", series.markReadsPerSwitch);
    }
    builtin::setOverrideDirectoryForTesting(QString());
    // The pane only borrows the README view: its page goes before the profile.
    delete readme;
    return 0;
}
