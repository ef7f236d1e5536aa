// Hostile READMEs on the real README web view, offscreen: for each fixture, the
// time from setMarkdown until the page settled (loaded and its height reported)
// and the peak resident memory of the renderer process meanwhile; then the time
// a normal README takes right after it.
//
//   bench_readme_hostile [ROUNDS]   default 3 rounds per fixture
//
// Fixtures of 20,000 characters: a table with a 100-column header and one-cell
// rows (marked pads every row to the header), the same with 1,000 columns, and
// 10,000 nested quotes (marked throws); then, for reference, the largest table
// that still renders as a table (10 columns, just within the cell limit).
// Goal: each settles within 2 s with the renderer below 500 MB.

#include "BenchSupport.h"
#include "ReadmeWebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {

QString table(int columns) {
    QString md = QStringLiteral("|h").repeated(columns) + QStringLiteral("|\n") + QStringLiteral("|-").repeated(columns) +
                 QStringLiteral("|\n");
    while (md.size() + 3 <= 20000) md += QStringLiteral("|x\n");
    return md;
}

// A full table just within the cell limit, which renders as a table.
QString largestTable() {
    const int columns = 10;
    const int rows = views::ReadmeWebView::kTableCellLimit / (columns + 1) - 2;
    QString md = QStringLiteral("| h ").repeated(columns) + QStringLiteral("|\n") +
                 QStringLiteral("|---").repeated(columns) + QStringLiteral("|\n");
    for (int r = 0; r < rows; ++r) md += QStringLiteral("| %1 ").arg(r).repeated(columns) + QStringLiteral("|\n");
    return md;
}

struct Result {
    double settleMs = -1;  // -1: did not settle within the time allowed
    long peakKiB = 0;
};

// Loads `markdown` and waits until the page finished and told its height.
Result settle(views::ReadmeWebView& view, const QString& markdown, int timeoutMs) {
    Result result;
    bool finished = false, reported = false;
    auto finishedConnection =
        QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool ok) { finished = finished || ok; });
    auto heightConnection = QObject::connect(&view, &views::ReadmeWebView::contentHeightChanged, [&] { reported = true; });
    QElapsedTimer t;
    t.start();
    view.setMarkdown(markdown);
    while (!(finished && reported) && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        result.peakKiB = std::max(result.peakKiB, bench::rssKiBOf(view.page()->renderProcessPid()));
    }
    if (finished && reported) result.settleMs = double(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(finishedConnection);
    QObject::disconnect(heightConnection);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareOffscreenWebEngine();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    const struct {
        const char* name;
        QString markdown;
    } fixtures[] = {{"table, 100 columns", table(100)},
                    {"table, 1,000 columns", table(1000)},
                    {"10,000 nested quotes", QStringLiteral("> ").repeated(10000) + QStringLiteral("x")},
                    {"largest table rendered", largestTable()}};
    const QString normal = QStringLiteral("# Normal README\n\nSome *text* and a [link](https://example.org).\n\n"
                                          "```sh\nrun --it\n```\n");

    std::printf("%-24s %6s %14s %18s %20s\n", "fixture", "round", "settle ms", "renderer peak MB",
                "normal after, ms");
    bool metGoal = true;
    for (const auto& fixture : fixtures) {
        for (int round = 0; round < rounds; ++round) {
            // A view of its own, warmed up with a normal README.
            views::ReadmeWebView view;
            view.resize(429, 800);
            view.show();
            settle(view, normal + QStringLiteral("warm"), 30000);
            const Result hostile = settle(view, fixture.markdown, 60000);
            const Result after = settle(view, normal, 30000);
            std::printf("%-24s %6d %14.1f %18.1f %20.1f\n", fixture.name, round + 1, hostile.settleMs,
                        double(hostile.peakKiB) / 1024.0, after.settleMs);
            metGoal = metGoal && hostile.settleMs >= 0 && hostile.settleMs <= 2000 && hostile.peakKiB < 500 * 1024;
        }
    }
    std::printf("goal (settle <= 2 s, renderer < 500 MB): %s\n", metGoal ? "met" : "missed");
    return 0;
}
