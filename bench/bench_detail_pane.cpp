// Selecting a skill to the detail pane painted, on the real pane widget with
// the real README web view, offscreen: the selection, the README read from the
// cache in the background and applied on the main thread, the pane's rebuild
// with the page handed to the web view, and a synchronous paint of the pane.
// The web view's own rendering of the page runs after, in the web engine.
//
//   bench_detail_pane [COUNT] [SELECTIONS]   default 100000 skills, 200 selections
//
// Prints the median, 99th percentile and maximum of the whole step and of its
// parts: select to README applied, the pane's rebuild, the paint.

#include "BenchSupport.h"

#include "ContentView.h"
#include "DataFolder.h"
#include "DetailPaneView.h"
#include "ReadmeLoader.h"
#include "ReadmeWebView.h"
#include "Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace velmora;

namespace {

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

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
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int selections = argc > 2 ? std::atoi(argv[2]) : 200;

    const bench::BenchHome home(count);

    ContentView view;
    while (!view.store()->availableSearchIndex()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QList<Skill> skills = view.store()->availableSkills().mid(0, selections + 1);
    for (const Skill& skill : skills) ReadmeLoader::writeCache(sampleReadme(skill), skill);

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

    // Warm up: the first page load starts the web engine.
    double a, b, c;
    selectAndPaint(skills.last(), &a, &b, &c);
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    std::vector<double> total, readmeTimes, rebuildTimes, paintTimes;
    for (int i = 0; i < selections && i < skills.size() - 1; ++i) {
        double readmeMs, rebuildMs, paintMs;
        total.push_back(selectAndPaint(skills[i], &readmeMs, &rebuildMs, &paintMs));
        readmeTimes.push_back(readmeMs);
        rebuildTimes.push_back(rebuildMs);
        paintTimes.push_back(paintMs);
        // The web engine renders the page meanwhile, as it would between clicks.
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    std::vector<double> loadTimes;
    for (int i = 0; i < selections && i < skills.size(); ++i) {
        QElapsedTimer l;
        l.start();
        if (!ReadmeLoader::loadBlocking(skills[i])) std::abort();
        loadTimes.push_back(msSince(l));
    }

    std::printf("skills: %lld, selections: %zu (README from the cache)\n", view.store()->availableSkills().size(),
                total.size());
    std::printf("%-34s %10s %10s %10s\n", "", "median ms", "p99 ms", "max ms");
    auto print = [](const char* label, std::vector<double> samples) {
        const auto d = bench::distribution(std::move(samples));
        std::printf("%-34s %10.3f %10.3f %10.3f\n", label, d.median, d.p99, d.max);
    };
    print("select to pane painted", total);
    print("  select() itself", selectTimes);
    print("  first refresh (spinner)", firstRefreshTimes);
    print("  select to README applied", readmeTimes);
    print("    README read from the cache alone", loadTimes);
    print("  pane rebuild and layout", rebuildTimes);
    print("  paint", paintTimes);
    builtin::setOverrideDirectoryForTesting(QString());
    return 0;
}
