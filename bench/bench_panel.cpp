// The panel's root view, offscreen, on a synthetic catalog.
//
//   bench_panel [COUNT] [ROUNDS]     default 100000 skills, 5 rounds
//
// Keystroke to pixels: for each query of the keystroke set, from the debounced
// query changing (what the query debounce does when it fires: the debounced
// query is set and the results are recomputed) to the end of the repaint of
// the panel's frame with the new result list; for the star order and the name
// order. Shown to first paint: from showing the hidden panel, catalog loaded,
// to the end of its first paint. Prints the median, 99th percentile and
// maximum of each.
//
// The store loads the catalog through its real path from a temporary home and
// data folder, so nothing of the user's is read.

#include "BenchSupport.h"

#include "ContentView.h"
#include "DataFolder.h"
#include "PopoverRootView.h"
#include "Settings.h"
#include "SkillListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {

// Notes when the watched widget has painted.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    const bench::BenchHome home(count);

    QElapsedTimer loading;
    loading.start();
    auto* root = new views::PopoverRootView;
    root->resize(views::PopoverRootView::kWidth, views::PopoverRootView::kHeight);
    ContentView* state = root->state();
    while (!state->store()->availableSearchIndex()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    root->show();
    bench::processEventsFor(500);
    std::printf("skills: %lld (loaded and indexed in %lld ms), keystrokes per order: %lld\n",
                state->store()->availableSkills().size(), loading.elapsed(),
                bench::keystrokeQueries().size() * qsizetype(rounds));
    std::printf("%-34s %10s %10s %10s\n", "", "median ms", "p99 ms", "max ms");

    const QStringList queries = bench::keystrokeQueries();
    for (SortKey key : {SortKey::Stars, SortKey::Name}) {
        state->setSortKey(key);
        state->setQuery(QStringLiteral("data"));
        bench::processEventsFor(2000);  // the first sort of the list builds its keys in the background
        std::vector<double> samples, pipeline, layout, paint;
        for (int round = 0; round < rounds; ++round) {
            for (const QString& q : queries) {
                state->setQuery(q);  // typed: the debounce waits
                QElapsedTimer t;
                t.start();
                state->setDebouncedQuery(q);
                state->refreshResults(state->shouldSelectFirstResult());
                const qint64 computed = t.nsecsElapsed();
                root->syncNow();
                const qint64 laidOut = t.nsecsElapsed();
                root->frame()->repaint();
                const qint64 painted = t.nsecsElapsed();
                samples.push_back(double(painted) / 1e6);
                pipeline.push_back(double(computed) / 1e6);
                layout.push_back(double(laidOut - computed) / 1e6);
                paint.push_back(double(painted - laidOut) / 1e6);
                bench::processEventsFor(5);
            }
        }
        auto print = [](const QString& label, const std::vector<double>& values) {
            const bench::Distribution d = bench::distribution(values);
            std::printf("%-34s %10.3f %10.3f %10.3f\n", qPrintable(label), d.median, d.p99, d.max);
        };
        print(QStringLiteral("keystroke to pixels, %1").arg(toText(key)), samples);
        print(QStringLiteral("  of which results"), pipeline);
        print(QStringLiteral("  of which rows and layout"), layout);
        print(QStringLiteral("  of which paint"), paint);
    }

    // Shown to first paint, from a hidden panel with the catalog loaded.
    state->setQuery(QString());
    bench::processEventsFor(200);
    PaintWatch watch;
    root->installEventFilter(&watch);
    std::vector<double> samples;
    for (int i = 0; i < 20; ++i) {
        root->hide();
        bench::processEventsFor(50);
        watch.painted = false;
        QElapsedTimer t;
        t.start();
        root->show();
        while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The paint event ends inside the same processing; let it finish.
        QCoreApplication::sendPostedEvents();
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const bench::Distribution shown = bench::distribution(samples);
    std::printf("%-34s %10.3f %10.3f %10.3f\n", "shown to first paint", shown.median, shown.p99, shown.max);

    delete root;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    builtin::setOverrideDirectoryForTesting(QString());
    return 0;
}
