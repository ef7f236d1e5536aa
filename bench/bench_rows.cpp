// The result rows, offscreen: building and laying out the rows of a 150-record
// result list at 400 points wide, for each list, from records of a synthetic
// catalog.
//
//   bench_rows [ROUNDS]     default 60 rounds
//
// Per list it prints the median, 99th percentile and maximum wall-clock time
// (and the median processor time of the thread, steadier on a busy machine) of:
//  - build + layout: 150 new rows (an empty row cache) added to a shown column
//    400 wide, until every layout has settled;
//  - reuse: the same list again through the warm cache with the selection
//    moved (what a selection change or an unchanged result list costs);
//  - paint: one 400 x 700 frame of the column's top (the visible part).

#include "BenchSupport.h"

#include "CatalogDecoder.h"
#include "CatalogGenerator.h"
#include "SkillRow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace velmora;
using namespace velmora::views;

namespace {

constexpr int kRows = 150;
constexpr int kWidth = 400;

QList<Skill> firstRecords(const QByteArray& json, int count) {
    auto decoded = catalog::decodeSkills(json);
    if (!decoded) {
        std::fprintf(stderr, "cannot decode the synthetic catalog\n");
        std::exit(1);
    }
    QList<Skill> all = *decoded;
    QList<Skill> out;
    for (int i = 0; out.size() < count && !all.isEmpty(); ++i) {
        Skill s = all.at(i % all.size());
        if (i >= all.size()) s.setId(s.id() + QStringLiteral("#") + QString::number(i));
        out.append(s);
    }
    return out;
}

// Runs posted layout requests until none is left.
void settle() {
    for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

struct Column {
    QWidget widget;
    QVBoxLayout* layout = new QVBoxLayout(&widget);

    Column() {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.resize(kWidth, 700);
        widget.show();
    }
    void place(const QList<SkillRow*>& rows) {
        while (layout->count() > 0) delete layout->takeAt(0);
        for (SkillRow* row : rows) {
            layout->addWidget(row);
            row->show();
        }
        widget.resize(kWidth, layout->totalHeightForWidth(kWidth));
        layout->activate();
        settle();
    }
};

// Wall-clock and this thread's processor time, in milliseconds.
struct Stopwatch {
    QElapsedTimer wall;
    double cpuStart = 0;

    static double cpuNow() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    void start() {
        wall.start();
        cpuStart = cpuNow();
    }
    void lap(std::vector<double>& wallSamples, std::vector<double>& cpuSamples) {
        wallSamples.push_back(wall.nsecsElapsed() / 1e6);
        cpuSamples.push_back(cpuNow() - cpuStart);
        start();
    }
};

void report(const std::string& label, const std::vector<double>& wall, const std::vector<double>& cpu) {
    const bench::Distribution d = bench::distribution(wall);
    const bench::Distribution c = bench::distribution(cpu);
    std::printf("%-28s %10.3f %10.3f %10.3f %10.3f\n", label.c_str(), d.median, d.p99, d.max, c.median);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    const bench::GeneratedCatalog catalog = bench::generateCatalog(2000);
    const QList<Skill> catalogRecords = firstRecords(catalog.skills, kRows);
    const QList<Skill> xRecords = firstRecords(catalog.xTrending, kRows);
    QList<Skill> trendingRecords = catalogRecords;
    QList<Skill> installedRecords = catalogRecords;
    const QStringList origins = {QStringLiteral("Claude"), QStringLiteral("Codex"), QStringLiteral("Agents")};
    for (int i = 0; i < kRows; ++i) {
        trendingRecords[i].setInstalls(qint64(i) * 997);
        installedRecords[i].setOrigin(origins.at(i % origins.size()));
    }

    const struct {
        const char* name;
        Source source;
        const QList<Skill>* records;
    } lists[] = {
        {"Discover", Source::Available, &catalogRecords},
        {"Trending", Source::Trending, &trendingRecords},
        {"X", Source::Twitter, &xRecords},
        {"Installed", Source::Installed, &installedRecords},
    };

    std::printf("%d rows at %d points wide, %d rounds\n", kRows, kWidth, rounds);
    std::printf("%-28s %10s %10s %10s %10s\n", "", "median ms", "p99 ms", "max ms", "cpu med ms");
    for (const auto& list : lists) {
        std::vector<double> build, reuse, paint, buildCpu, reuseCpu, paintCpu;
        QImage frame(kWidth, 700, QImage::Format_ARGB32_Premultiplied);
        for (int round = 0; round < rounds; ++round) {
            Column column;
            SkillRowCache cache([](const Skill&) {}, [](const QString&) {});
            Stopwatch watch;
            watch.start();
            column.place(cache.rows(*list.records, list.source, list.records->first().id(), &column.widget));
            watch.lap(build, buildCpu);

            column.place(cache.rows(*list.records, list.source, list.records->at(1).id(), &column.widget));
            watch.lap(reuse, reuseCpu);

            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            column.widget.render(&painter, QPoint(), QRegion(0, 0, kWidth, 700));
            painter.end();
            watch.lap(paint, paintCpu);

            cache.clear();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Whatever else the round posted is handled before the next, as the
            // event loop would.
            QCoreApplication::processEvents();
        }
        report(std::string(list.name) + " build + layout", build, buildCpu);
        report(std::string(list.name) + " reuse", reuse, reuseCpu);
        report(std::string(list.name) + " paint 400x700", paint, paintCpu);
    }
    return 0;
}
