// The README inside the real detail pane, offscreen: what a long README costs
// the renderer while it is read to its end, and what a shown README costs the
// application and its renderer while nothing happens.
//
//   bench_readme_pane [IDLE_SECONDS]   default 10 seconds per idle fixture
//
// Memory: a 20,000-character README (the most the loader keeps: headings,
// paragraphs, lists, code and a table) is shown in a pane of 429 by 800 points
// and scrolled from its top to its end in steps of 60 points; the renderer's
// peak resident memory meanwhile, and for reference the same README in one web
// view as tall as the whole page. Goal: the pane's renderer below 250 MB.
//
// Idle: with each README shown and settled, the processor time that the
// application and its renderer take over the idle period, in percent of one
// core: a plain README, one with a marquee, one with blinking text, 40,000
// characters of assorted tags and entities, and an indeterminate progress bar. Goal: each within 5 % of a core of
// the plain README.

#include "BenchSupport.h"

#include "ContentView.h"
#include "DetailPaneView.h"
#include "ReadmeWebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace velmora;

namespace {

// User and system time of a process so far, in seconds (0: unknown).
double cpuSeconds(const QString& pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Runs the event loop for this long, sleeping while there is nothing to do.
void idleFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString longReadme() {
    QString md = QStringLiteral("# A long README\n\n");
    for (int i = 1; md.size() < 19000; ++i) {
        md += QStringLiteral("## Section %1\n\nA paragraph of section %1 with *emphasis*, `code` and a "
                             "[link](https://example.org/%1). It goes on for a while to fill the line and "
                             "the next one as a real README does.\n\n- first point of %1\n- second point\n"
                             "  - nested point\n\n```sh\nrun --section %1 --verbose\n```\n\n")
                  .arg(i);
        if (i % 5 == 0) md += QStringLiteral("| key | value |\n|---|---|\n| a | %1 |\n| b | %1 |\n\n").arg(i);
    }
    return md.left(20000);
}

// 40,000 characters of inline and block tags (allowed and forbidden ones) and
// named and numeric entities.
QString tagsAndEntities() {
    const char* const tags[] = {"b", "i", "em", "strong", "code", "kbd", "sup", "sub", "mark", "del", "ins", "s",
                                "u", "small", "abbr", "cite", "q", "dfn", "var", "samp", "span", "div", "p",
                                "details", "summary", "progress", "meter", "marquee", "blink", "font", "center",
                                "tt", "big", "time", "ruby", "bdi", "bdo", "h3", "blockquote", "pre", "li"};
    const char* const entities[] = {"&amp;", "&lt;", "&gt;", "&nbsp;", "&copy;", "&hearts;", "&#x1F600;",
                                    "&#8203;", "&rarr;", "&mdash;", "&shy;", "&zwj;"};
    QString md;
    for (int i = 0; md.size() < 40000; ++i) {
        const QString tag = QString::fromLatin1(tags[i % std::size(tags)]);
        md += QStringLiteral("<%1>text %2 %3</%1> ")
                  .arg(tag, QString::fromLatin1(entities[i % std::size(entities)]), QString::number(i));
        if (i % 12 == 11) md += QStringLiteral("\n\n");
    }
    return md.left(40000);
}

struct Pane {
    QWidget window;
    views::ReadmeWebView* readme = nullptr;
    QScrollBar* bar = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    bench::prepareOffscreenWebEngine();
    QApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const bench::BenchHome home(1000);

    ContentView view;
    while (!view.store()->availableSearchIndex()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    view.setSuppressSessionChangeHandlers(true);
    Skill skill = view.store()->availableSkills().first();

    Pane pane;
    pane.window.resize(429, 800);
    auto* layout = new QVBoxLayout(&pane.window);
    layout->setContentsMargins(0, 0, 0, 0);
    pane.readme = new views::ReadmeWebView(&pane.window);
    auto* detail = new views::DetailPaneView(&view, pane.readme, &pane.window);
    layout->addWidget(detail);
    pane.bar = detail->findChild<QScrollArea*>(QStringLiteral("detailScroll"))->verticalScrollBar();
    pane.window.show();
    view.setSource(Source::Available);
    view.setShowDetail(true);

    const auto show = [&](const QString& markdown) {
        view.setSelectedSkill(skill);
        view.setIsLoadingReadme(false);
        view.setDisplayedReadme(markdown);
        const int loads = pane.readme->pageLoads();
        waitUntil([&] { return pane.readme->pageLoads() > loads && !pane.readme->page()->isLoading(); }, 30000);
        waitUntil([&] { return view.readmeHeight() != ContentView::kDefaultReadmeHeight && pane.readme->showsMarkdown(markdown); }, 30000);
        bench::processEventsFor(1000);
    };

    // Memory while a long README is read to its end.
    const QString text = longReadme();
    show(text);
    long paneKiB = bench::rssKiBOf(pane.readme->page()->renderProcessPid());
    int tallestView = pane.readme->height();
    for (int value = 0; value <= pane.bar->maximum() + 60; value += 60) {
        pane.bar->setValue(std::min(value, pane.bar->maximum()));
        bench::processEventsFor(16);
        paneKiB = std::max(paneKiB, bench::rssKiBOf(pane.readme->page()->renderProcessPid()));
        tallestView = std::max(tallestView, pane.readme->height());
    }
    bench::processEventsFor(500);
    paneKiB = std::max(paneKiB, bench::rssKiBOf(pane.readme->page()->renderProcessPid()));
    std::printf("20,000-character README, page %.0f points tall, read to its end in the pane\n", view.readmeHeight());
    std::printf("  view at most %d points tall, renderer peak %.1f MB\n", tallestView, double(paneKiB) / 1024.0);

    long wholeKiB = 0;
    {
        // For reference: one web view as tall as the whole page.
        QWidget window;
        auto* whole = new views::ReadmeWebView(&window);
        whole->resize(429 - 40, int(view.readmeHeight()));
        window.resize(429, int(view.readmeHeight()));
        window.show();
        whole->setMarkdown(text);
        waitUntil([&] { return whole->contentHeight() != views::ReadmeWebView::kStartHeight; }, 30000);
        for (int i = 0; i < 100; ++i) {
            bench::processEventsFor(20);
            wholeKiB = std::max(wholeKiB, bench::rssKiBOf(whole->page()->renderProcessPid()));
        }
        std::printf("  for reference, one view as tall as the page: renderer peak %.1f MB\n", double(wholeKiB) / 1024.0);
    }
    const bool memoryMet = paneKiB < 250 * 1024;

    // Idle processor time with each README shown.
    const struct {
        const char* name;
        QString markdown;
    } fixtures[] = {
        {"plain", QStringLiteral("# Plain\n\nA README with a [link](https://example.org) and `code`.\n")},
        {"marquee", QStringLiteral("# Moving\n\n<marquee>This text would scroll across forever.</marquee>\n")},
        {"blink", QStringLiteral("# Blinking\n\n<blink>This text would blink.</blink>\n")},
        {"tags and entities, 40,000", tagsAndEntities()},
        {"progress", QStringLiteral("<progress>x</progress>")},
    };
    std::printf("\n%-28s %22s\n", "idle README", "app + renderer, % core");
    double plain = 0;
    bool idleMet = true;
    for (const auto& fixture : fixtures) {
        pane.bar->setValue(0);
        show(fixture.markdown);
        idleFor(2000);
        const QString renderer = QString::number(pane.readme->page()->renderProcessPid());
        const double before = cpuSeconds(QStringLiteral("self")) + cpuSeconds(renderer);
        QElapsedTimer t;
        t.start();
        idleFor(idleSeconds * 1000);
        const double used = cpuSeconds(QStringLiteral("self")) + cpuSeconds(renderer) - before;
        const double percent = 100.0 * used / (double(t.nsecsElapsed()) / 1e9);
        if (plain == 0 && QByteArray(fixture.name) == "plain") plain = percent;
        idleMet = idleMet && percent <= plain + 5.0;
        std::printf("%-28s %22.1f\n", fixture.name, percent);
    }
    // The pane lets go of the README view; its page goes before the profile.
    delete pane.readme;
    std::printf("\ngoal (renderer < 250 MB while reading a long README): %s\n", memoryMet ? "met" : "missed");
    std::printf("goal (every README idles within 5 %% of a core of the plain one): %s\n", idleMet ? "met" : "missed");
    return 0;
}
