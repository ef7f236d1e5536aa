// The README web view against the real web engine: hostile READMEs, link
// clicks, the escaping of the embedded markdown, heights, reloads, missing
// libraries and the dark palette.

#include "AppResource.h"
#include "ReadmeWebView.h"
#include "Style.h"
#include "TestSupport.h"
#include "UrlOpener.h"
#include "WebTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWheelEvent>

#include <cmath>
#include <limits>

#include <signal.h>
#include <sys/stat.h>

using namespace velmora;
using namespace velmora::views;

namespace {

// Records every address handed to the opener; nothing is opened.
struct RecordingOpener {
    QList<QUrl> opened;
    RecordingOpener() {
        setUrlOpener([this](const QUrl& url) { opened << url; });
    }
    ~RecordingOpener() { setUrlOpener({}); }
};

QVariant runScript(ReadmeWebView& view, const QString& script) { return views::testing::runScript(view.page(), script); }

// Loads `markdown` and waits for the page to finish.
void load(ReadmeWebView& view, const QString& markdown) {
    auto finished = std::make_shared<bool>(false);
    auto connection = QObject::connect(view.page(), &QWebEnginePage::loadFinished, [finished] { *finished = true; });
    view.setMarkdown(markdown);
    EXPECT_TRUE(test::waitFor([&] { return *finished; }));
    QObject::disconnect(connection);
}


void settle(ReadmeWebView& view) { views::testing::settlePage(view.page()); }

QString rootText(ReadmeWebView& view) {
    return runScript(view, QStringLiteral("document.getElementById('root').textContent")).toString();
}

// The text shown as escaped preformatted text, or none when the page rendered
// the markdown.
std::optional<QString> plainText(ReadmeWebView& view) {
    const QVariant text = runScript(view, QStringLiteral("(function () { const pre = document.querySelector('#root > pre.plain');"
                                                         " return pre ? pre.textContent : null; })()"));
    return text.isNull() ? std::nullopt : std::optional<QString>(text.toString());
}

// A 20,000-character table: a header of `columns` cells and one-cell rows,
// which marked pads to the header's width.
QString hostileTable(int columns) {
    QString md = QStringLiteral("|h").repeated(columns) + QStringLiteral("|\n") + QStringLiteral("|-").repeated(columns) +
                 QStringLiteral("|\n");
    while (md.size() + 3 <= 20000) md += QStringLiteral("|x\n");
    return md;
}

class ReadmeWebViewTest : public ::testing::Test {
protected:
    void SetUp() override { QApplication::setPalette(Style::lightPalette()); }
};

}  // namespace

TEST_F(ReadmeWebViewTest, HostileReadmeReachesNoServerRunsNoScriptAndOpensNothing) {
    test::LocalHttpServer server;
    const QString base = server.baseUrl();
    const QString markdown = QStringLiteral(R"MD(# Hostile

<img src="%1/img" onerror="window.pwned = 'img'">
![markdown image](%1/md-image)
<iframe src="%1/frame"></iframe>
<form action="%1/form"><input type="submit" id="send"></form>
<meta http-equiv="refresh" content="0;url=%1/refresh">
<script>window.pwned = 'script'; location.href = '%1/script-nav';</script>
<svg><image href="%1/svg"></image><script>window.pwned = 'svg'</script></svg>
<video src="%1/video" onloadstart="window.pwned = 'video'"></video>
<object data="%1/object"></object><embed src="%1/embed">
<link rel="prefetch" href="%1/prefetch"><style>@import url(%1/css); body { background: url(%1/bg) }</style>
<div style="background-image: url(%1/style-attr)" onmouseover="window.pwned = 'div'">styled</div>
<a href="%1/ping" ping="%1/ping-target" target="_blank" id="anchor">anchor</a>
[js](javascript:window.pwned='js') [file](file:///etc/passwd)
<details open ontoggle="window.pwned = 'details'"><summary>s</summary>d</details>
)MD")
                                 .arg(base);
    RecordingOpener opener;
    ReadmeWebView view;
    view.resize(400, 300);
    view.show();
    load(view, markdown);
    settle(view);

    EXPECT_EQ(server.requests(), QStringList());
    EXPECT_FALSE(runScript(view, QStringLiteral("typeof window.pwned === 'undefined'")).isNull());
    EXPECT_TRUE(runScript(view, QStringLiteral("typeof window.pwned === 'undefined'")).toBool());
    EXPECT_EQ(runScript(view, QStringLiteral("document.querySelectorAll('#root img, #root iframe, #root form, "
                                             "#root input, #root script, #root svg, #root video, #root object, "
                                             "#root embed, #root style, #root link, #root meta, [style], [onerror], "
                                             "[target], [ping]').length"))
                  .toInt(),
              0);
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(view.page()->url().scheme(), QStringLiteral("data"));

    // The page's own script, should anything reach it, cannot leave the page
    // or open a window either.
    runScript(view, QStringLiteral("window.fetchEnded = false; window.open('%1/window');"
                                   " fetch('%1/fetch').catch(() => {}).finally(() => { window.fetchEnded = true; });")
                        .arg(base));
    EXPECT_TRUE(test::waitFor([&] { return runScript(view, QStringLiteral("window.fetchEnded")).toBool(); }));
    settle(view);
    EXPECT_EQ(server.requests(), QStringList());
}

TEST_F(ReadmeWebViewTest, LinkClicksOpenOnlyWebAddressesOnceAndThePageStays) {
    test::LocalHttpServer server;
    RecordingOpener opener;
    ReadmeWebView view;
    view.resize(400, 300);
    view.show();
    const struct {
        QString href;
        bool opens;
    } links[] = {{QStringLiteral("https://example.com/readme"), true},
                 {server.baseUrl() + QStringLiteral("/local"), true},
                 {QStringLiteral("mailto:someone@example.com"), false},
                 {QStringLiteral("ftp://example.com/file"), false},
                 {QStringLiteral("tel:+123"), false},
                 {QStringLiteral("relative/path.md"), false},
                 {QStringLiteral("#anchor"), false}};
    QString markdown;
    for (int i = 0; i < int(std::size(links)); ++i) markdown += QStringLiteral("[link %1](%2)\n\n").arg(i).arg(links[i].href);
    load(view, markdown);
    const int pageLoads = view.pageLoads();

    const auto click = [&](int i) {
        runScript(view, QStringLiteral("document.querySelectorAll('#root a')[%1].click()").arg(i));
    };
    for (int i = 0; i < int(std::size(links)); ++i) {
        SCOPED_TRACE(links[i].href.toStdString());
        opener.opened.clear();
        click(i);
        // Only web addresses remain links.
        EXPECT_EQ(runScript(view, QStringLiteral("document.querySelectorAll('#root a')[%1].hasAttribute('href')").arg(i)).toBool(),
                  links[i].opens);
        // The first link, clicked after it, is the sign that this click was
        // handled: only it may follow what this one opened.
        click(0);
        QList<QUrl> expected;
        if (links[i].opens) expected << QUrl(links[i].href);
        expected << QUrl(links[0].href);
        EXPECT_TRUE(test::waitFor([&] { return opener.opened.size() >= expected.size(); }));
        test::processQueuedEvents();
        EXPECT_EQ(opener.opened, expected);
        EXPECT_EQ(view.page()->url().scheme(), QStringLiteral("data"));
        EXPECT_EQ(rootText(view).count(QStringLiteral("link ")), int(std::size(links)));
    }
    EXPECT_EQ(view.pageLoads(), pageLoads);
    EXPECT_EQ(server.requests(), QStringList());
}

TEST_F(ReadmeWebViewTest, EscapedMarkdownEvaluatesToExactlyItself) {
    const QString cases[] = {
        QStringLiteral("code in `backticks` and ``` fences ```"),
        QStringLiteral("dollar ${window.pwned = 1} and $ alone and $${x}"),
        QStringLiteral("back\\slash \\` \\${x} \\\\ ends with \\"),
        QStringLiteral("</script><script>window.pwned = 1</script> <!-- <script> </SCRIPT >"),
        QStringLiteral("crlf\r\nline\rcr only\nlf\u2028separator"),
        QStringLiteral("nul\u0000byte, emoji \U0001F600, é and \u00A0"),
    };
    ReadmeWebView view;
    view.setLibraries({});  // the plain-text page shows exactly what the script evaluated
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        const QString escaped = ReadmeWebView::escapeForTemplateLiteral(text);
        EXPECT_FALSE(escaped.contains(QLatin1Char('<')));
        load(view, text);
        EXPECT_EQ(rootText(view), text);
        EXPECT_TRUE(runScript(view, QStringLiteral("typeof window.pwned === 'undefined'")).toBool());
    }

    // With the libraries, the same texts render through marked: the script
    // closing tag makes no element and the page's own script
    // stays the only one.
    ReadmeWebView rendered;
    load(rendered, cases[3] + QStringLiteral("\n\n# Heading `a${b}`"));
    EXPECT_EQ(runScript(rendered, QStringLiteral("document.querySelectorAll('script').length")).toInt(), 1);
    EXPECT_EQ(runScript(rendered, QStringLiteral("document.querySelector('#root h1').textContent")).toString(),
              QStringLiteral("Heading a${b}"));
    EXPECT_TRUE(runScript(rendered, QStringLiteral("typeof window.pwned === 'undefined'")).toBool());
}

TEST(ReadmeHeights, OnlyFiniteNumbersWithinTheLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        QVariant input;
        std::optional<qreal> message, query;
    } rows[] = {
        {QVariant(0.0), 20.0, std::nullopt},    {QVariant(12.0), 20.0, 20.0},      {QVariant(20), 20.0, 20.0},
        {QVariant(345.5), 345.5, 345.5},        {QVariant(nan), std::nullopt, std::nullopt},
        {QVariant(inf), std::nullopt, std::nullopt}, {QVariant(-inf), std::nullopt, std::nullopt},
        {QVariant(1e9), 1e6, 1e6},        {QVariant(-5.0), 20.0, std::nullopt},
        {QVariant(QStringLiteral("300")), std::nullopt, std::nullopt}, {QVariant(), std::nullopt, std::nullopt},
        {QVariant(true), std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input.toString().toStdString());
        EXPECT_EQ(ReadmeWebView::heightFromMessage(row.input), row.message);
        EXPECT_EQ(ReadmeWebView::heightFromQuery(row.input), row.query);
    }
}

TEST_F(ReadmeWebViewTest, TheViewShowsAnyPartOfATallPageAndPassesVerticalWheelsOn) {
    QScrollArea area;
    area.resize(400, 400);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* view = new ReadmeWebView(content);
    view->setFixedHeight(300);
    layout->addWidget(view);
    layout->addSpacing(2000);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.show();

    // A page far taller than the old cap of 8,000 points reports its whole
    // height; the view shows the part at its offset, kept across a reload.
    QString tall;
    for (int i = 0; i < 1500; ++i) tall += QStringLiteral("Paragraph %1\n\n").arg(i);
    load(*view, tall);
    ASSERT_TRUE(test::waitFor([&] { return view->contentHeight() > 20000; }));
    const auto scrollY = [&] { return runScript(*view, QStringLiteral("window.scrollY")).toInt(); };
    const auto topParagraph = [&] {
        return runScript(*view, QStringLiteral("document.elementFromPoint(20, 5).closest('p').textContent")).toString();
    };
    // The page's end (its fraction of a point aside).
    const int offset = int(view->contentHeight()) - view->height();
    view->setPageOffset(offset);
    EXPECT_TRUE(test::waitFor([&] { return scrollY() >= offset - 1; }));
    EXPECT_EQ(runScript(*view, QStringLiteral("Math.round(document.querySelector('#root').lastElementChild"
                                              ".getBoundingClientRect().bottom) <= window.innerHeight"))
                  .toBool(),
              true);
    EXPECT_EQ(topParagraph().left(13), QStringLiteral("Paragraph 148"));
    // Each palette rebuilds the page: the new page, once loaded and laid
    // out, is at the offset.
    for (const QPalette& palette : {Style::darkPalette(), Style::lightPalette()}) {
        const int loadsBefore = view->pageLoads();
        QApplication::setPalette(palette);
        EXPECT_TRUE(test::waitFor([&] {
            return view->pageLoads() > loadsBefore && !view->page()->isLoading() &&
                   runScript(*view, QStringLiteral("Number(document.documentElement.dataset.page)")).toInt() ==
                       view->pageLoads();
        }));
        settle(*view);
        EXPECT_GE(scrollY(), offset - 1);
    }

    // Vertical wheels, by notches or by pixels, move the enclosing area and
    // not the page; the page shows no scroll bar of its own.
    QWidget* input = view->focusProxy() ? view->focusProxy() : view->findChild<QWidget*>();
    ASSERT_NE(input, nullptr);
    const auto wheel = [&](QPoint pixels, QPoint angle) {
        const QPointF local(50, 50);
        QWheelEvent event(local, input->mapToGlobal(local), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(input, &event);
    };
    for (const auto& [pixels, angle] : {std::pair{QPoint(), QPoint(0, -240)}, std::pair{QPoint(0, -90), QPoint(0, -90)}}) {
        area.verticalScrollBar()->setValue(0);
        wheel(pixels, angle);
        EXPECT_GT(area.verticalScrollBar()->value(), 0);
    }
    EXPECT_GE(scrollY(), offset - 1);
    EXPECT_EQ(runScript(*view, QStringLiteral("window.innerWidth - document.documentElement.clientWidth")).toInt(), 0);
}

TEST_F(ReadmeWebViewTest, ListsTablesLinksAndMotionStayReadable) {
    ReadmeWebView view;
    view.resize(380, 900);
    view.show();
    QString markdown = QStringLiteral("[dead](relative.md) [mail](mailto:a@example.com) [live](https://example.com)\n\n");
    for (int i = 1; i <= 12; ++i) markdown += QStringLiteral("%1. item\n").arg(i);
    markdown += QStringLiteral("\n- bullet\n\n1. one\n2. two\n\nbetween\n\n998. high\n999. higher\n1000. highest\n\n");
    markdown += QStringLiteral("|") + QStringLiteral(" column |").repeated(20) + QStringLiteral("\n|") +
                QStringLiteral("---|").repeated(20) + QStringLiteral("\n|") + QStringLiteral(" value |").repeated(20) +
                QStringLiteral("\n\n<marquee>moving</marquee> <blink>blinking</blink> <b>kept</b> <progress></progress>\n");
    load(view, markdown);

    // Every numbered list's widest marker fits the room left of its items; a
    // list of one-digit numbers and a bullet list keep 18 points.
    const QVariant lists = runScript(view, QStringLiteral(R"JS(
      Array.from(document.querySelectorAll('#root ol, #root ul')).map(list => {
        const items = list.querySelectorAll(':scope > li');
        const probe = document.createElement('span');
        probe.style.font = getComputedStyle(list).font;
        probe.style.whiteSpace = 'pre';
        probe.textContent = items[items.length - 1].value + '. ';
        document.body.appendChild(probe);
        const marker = probe.getBoundingClientRect().width;
        probe.remove();
        return [list.tagName, parseFloat(getComputedStyle(list).paddingLeft), marker];
      }))JS"));
    const QVariantList rows = lists.toList();
    ASSERT_EQ(rows.size(), 4);
    const double expectedPadding[] = {-1, 18, 18, -1};  // -1: wider than 18, to fit the marker
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariantList row = rows[i].toList();
        EXPECT_LE(row[2].toDouble(), row[1].toDouble());
        if (expectedPadding[i] > 0) EXPECT_EQ(row[1].toDouble(), expectedPadding[i]);
        else EXPECT_GT(row[1].toDouble(), 18);
    }

    // The wide table scrolls sideways in its own block, with a slim bar, and
    // the page stays as wide as the view. A sideways wheel over it scrolls it.
    EXPECT_TRUE(runScript(view, QStringLiteral("(function () { const b = document.querySelector('.table-scroll');"
                                               " return b.scrollWidth > b.clientWidth + 200 &&"
                                               " document.documentElement.scrollWidth === window.innerWidth; })()"))
                    .toBool());
    EXPECT_EQ(runScript(view, QStringLiteral("(function () { const b = document.querySelector('.table-scroll');"
                                             " return b.offsetHeight - b.clientHeight; })()"))
                  .toInt(),
              8);
    const QVariantList table =
        runScript(view, QStringLiteral("(function () { const r = document.querySelector('.table-scroll')"
                                       ".getBoundingClientRect(); return [r.left + 20, r.top + 10]; })()"))
            .toList();
    ASSERT_EQ(table.size(), 2);
    QWidget* input = view.focusProxy() ? view.focusProxy() : view.findChild<QWidget*>();
    const QPointF at(table[0].toDouble(), table[1].toDouble());
    EXPECT_TRUE(test::waitFor([&] {
        QWheelEvent sideways(at, input->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(input, &sideways);
        return runScript(view, QStringLiteral("document.querySelector('.table-scroll').scrollLeft")).toInt() > 0;
    }));

    // Links without an address read as the text around them.
    EXPECT_EQ(runScript(view, QStringLiteral("Array.from(document.querySelectorAll('#root a')).map(a =>"
                                             " getComputedStyle(a).color === getComputedStyle(a.parentNode).color)"
                                             ".join()"))
                  .toString(),
              QStringLiteral("true,true,false"));

    // Nothing moves on its own.
    EXPECT_EQ(runScript(view, QStringLiteral("document.querySelectorAll('marquee, blink').length")).toInt(), 0);
    EXPECT_TRUE(rootText(view).contains(QStringLiteral("moving")));
    EXPECT_EQ(runScript(view, QStringLiteral("(function () { const a = document.querySelector('#root a');"
                                             " const s = getComputedStyle(a);"
                                             " return s.animationName + ' ' + s.transitionDuration; })()"))
                  .toString(),
              QStringLiteral("none 0s"));
    // An indeterminate progress bar is drawn still (the engine animates its
    // own look).
    EXPECT_EQ(runScript(view, QStringLiteral("getComputedStyle(document.querySelector('progress')).appearance")).toString(),
              QStringLiteral("none"));
}

TEST_F(ReadmeWebViewTest, SameMarkdownDoesNotReloadAndANewOneDoes) {
    ReadmeWebView view;  // hidden: the empty page loads without a window
    EXPECT_EQ(view.pageLoads(), 1);
    EXPECT_FALSE(view.loadedMarkdown().has_value());
    EXPECT_TRUE(test::waitFor([&] { return !view.page()->isLoading() && view.page()->url().scheme() == "data"; }));

    load(view, QStringLiteral("# One"));
    EXPECT_EQ(view.pageLoads(), 2);
    runScript(view, QStringLiteral("window.marker = 7"));
    // A load would start at once; the round trip to the page below is the
    // sign that none did.
    view.setMarkdown(QStringLiteral("# One"));
    test::processEventsFor(0);
    EXPECT_EQ(view.pageLoads(), 2);
    EXPECT_EQ(runScript(view, QStringLiteral("window.marker")).toInt(), 7);

    load(view, QStringLiteral("# Two"));
    EXPECT_EQ(view.pageLoads(), 3);
    EXPECT_TRUE(runScript(view, QStringLiteral("typeof window.marker === 'undefined'")).toBool());
    EXPECT_EQ(view.page()->url().scheme(), QStringLiteral("data"));
}

// The mark a page draws in its corner: cells near the background (the blue
// channel alone moves, by 16), read back as the load number modulo 64, also
// when every colour has been changed on the way (a display's colour profile),
// and never from cells that are not all drawn or not a mark.
TEST(ReadmePageMark, TellsTheLoadNumberWhateverHappensToColours) {
    for (const QColor background : {QColor(0xEC, 0xEC, 0xEC), QColor(0x2A, 0x2A, 0x2C), QColor(0xFF, 0xFF, 0xFF),
                                    QColor(0, 0, 0)}) {
        SCOPED_TRACE(background.name().toStdString());
        for (const int page : {1, 2, 7, 40, 63, 64, 65, 1000}) {
            SCOPED_TRACE(page);
            const QList<QColor> cells = ReadmeWebView::pageMark(background, page);
            ASSERT_EQ(cells.size(), ReadmeWebView::kMarkCells);
            for (const QColor& cell : cells) {
                EXPECT_EQ(cell.red(), background.red());
                EXPECT_EQ(cell.green(), background.green());
                EXPECT_LE(std::abs(cell.blue() - background.blue()), ReadmeWebView::kMarkShift);
            }
            EXPECT_EQ(ReadmeWebView::readMark(cells), page % ReadmeWebView::kMarkCycle);
            // A colour profile: each channel through a curve of its own.
            QList<QColor> profiled;
            for (const QColor& cell : cells)
                profiled.append(QColor(int(255 * std::pow(cell.redF(), 0.8)), int(255 * std::pow(cell.greenF(), 1.1)),
                                       std::min(255, int(255 * std::pow(cell.blueF(), 0.9)) + 1)));
            EXPECT_EQ(ReadmeWebView::readMark(profiled), page % ReadmeWebView::kMarkCycle);
        }
    }
    QList<QColor> cells = ReadmeWebView::pageMark(QColor(0xEC, 0xEC, 0xEC), 5);
    QList<QColor> undrawn = cells;
    undrawn[4] = Qt::transparent;
    EXPECT_EQ(ReadmeWebView::readMark(undrawn), std::nullopt);
    EXPECT_EQ(ReadmeWebView::readMark(QList<QColor>(ReadmeWebView::kMarkCells, QColor(0xEC, 0xEC, 0xEC))), std::nullopt);
    QList<QColor> text = cells;
    text[3] = QColor(0x1C, 0x1C, 0x1E);
    EXPECT_EQ(ReadmeWebView::readMark(text), std::nullopt);
    EXPECT_EQ(ReadmeWebView::readMark(cells.mid(0, 4)), std::nullopt);
}

// Pages that draw alike where the view shows them (the same heading and
// paragraph) show as soon as their own frame is in the view: a few looks at
// the view a switch, not a watch of it until a time runs out.
TEST_F(ReadmeWebViewTest, PagesThatBeginAlikeShowByTheirOwnMarkAfterAFewLooks) {
    ReadmeWebView view;
    view.resize(400, 84);
    view.show();
    const QString first = QStringLiteral("# Usage\n\nRun the skill from the agent, then read what it reports.\n");
    const QString second = first + QStringLiteral("\n## Options\n\n") + QStringLiteral("- An option.\n").repeated(10);
    view.setMarkdown(first);
    ASSERT_TRUE(test::waitFor([&] { return view.showsMarkdown(first); }));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QString& next = i % 2 ? first : second;
        const int reads = view.markReads();
        view.setMarkdown(next);
        EXPECT_FALSE(view.showsMarkdown(next));
        ASSERT_TRUE(test::waitFor([&] { return view.showsMarkdown(next); }));
        EXPECT_FALSE(view.failedMarkdown(next));
        EXPECT_LE(view.markReads() - reads, 12);
        // What the view draws in its corner is the page's own mark.
        const QImage corner =
            view.focusProxy()->grab(QRect(0, 0, ReadmeWebView::kMarkCells * ReadmeWebView::kMarkSize, 1)).toImage();
        QList<QColor> cells;
        for (int c = 0; c < ReadmeWebView::kMarkCells; ++c)
            cells.append(corner.pixelColor(c * ReadmeWebView::kMarkSize + 1, 0));
        EXPECT_EQ(cells, ReadmeWebView::pageMark(Style::windowBackground(), view.pageLoads()));
    }
}

TEST_F(ReadmeWebViewTest, WithoutEitherLibraryTheMarkdownShowsAsPlainText) {
    const QString marked = ReadmeWebView::Libraries::bundled().marked;
    const QString purify = ReadmeWebView::Libraries::bundled().purify;
    ASSERT_FALSE(marked.isEmpty());
    ASSERT_FALSE(purify.isEmpty());
    const QString markdown = QStringLiteral("# Title\nnext <b>line</b>");
    const ReadmeWebView::Libraries sets[] = {{QString(), QString()}, {marked, QString()}, {QString(), purify}};
    for (const auto& libraries : sets) {
        ReadmeWebView view;
        view.setLibraries(libraries);
        load(view, markdown);
        EXPECT_EQ(rootText(view), markdown);
        EXPECT_EQ(runScript(view, QStringLiteral("document.querySelectorAll('#root *').length")).toInt(), 0);
    }
    ReadmeWebView view;
    load(view, markdown);
    EXPECT_EQ(runScript(view, QStringLiteral("document.querySelector('#root h1').textContent")).toString(),
              QStringLiteral("Title"));
}

TEST_F(ReadmeWebViewTest, ColoursFollowTheApplicationPalette) {
    ReadmeWebView view;
    load(view, QStringLiteral("text [link](https://example.com)"));
    const auto bodyColour = [&] { return runScript(view, QStringLiteral("getComputedStyle(document.body).color")).toString(); };
    EXPECT_EQ(bodyColour(), QStringLiteral("rgba(0, 0, 0, 0.85)"));

    const int loads = view.pageLoads();
    QApplication::setPalette(Style::darkPalette());
    EXPECT_TRUE(test::waitFor([&] { return view.pageLoads() > loads && !view.page()->isLoading(); }));
    EXPECT_TRUE(test::waitFor([&] { return bodyColour() == QStringLiteral("rgba(255, 255, 255, 0.85)"); }));
    EXPECT_EQ(runScript(view, QStringLiteral("getComputedStyle(document.querySelector('a')).color")).toString(),
              QStringLiteral("rgb(10, 132, 255)"));
    EXPECT_EQ(rootText(view).trimmed(), QStringLiteral("text link"));
    // Selected text stays readable on the dark scheme: the scheme's blue
    // behind it, not the engine's pale grey.
    EXPECT_EQ(runScript(view, QStringLiteral("getComputedStyle(document.querySelector('p'), '::selection').backgroundColor"))
                  .toString(),
              QStringLiteral("rgba(10, 132, 255, 0.45)"));
    QApplication::setPalette(Style::lightPalette());
}

TEST(ReadmeMarkdownLimit, CutsBeyond512KiBAtACharacterBoundary) {
    const QString small = QStringLiteral("é").repeated(1000);
    EXPECT_EQ(ReadmeWebView::limitedMarkdown(small), small);
    // Two-byte characters across the limit, then a four-byte one at an odd place.
    const QString big = QStringLiteral("a") + QStringLiteral("é").repeated(300 * 1024) + QStringLiteral("\U0001F600");
    const QString cut = ReadmeWebView::limitedMarkdown(big);
    EXPECT_LE(cut.toUtf8().size(), ReadmeWebView::kMarkdownByteLimit);
    EXPECT_GE(cut.toUtf8().size(), ReadmeWebView::kMarkdownByteLimit - 3);
    EXPECT_TRUE(big.startsWith(cut));
    EXPECT_FALSE(cut.contains(QChar::ReplacementCharacter));
}

TEST(AppResourceLookup, BuiltInFirstAndOnlyTrustedDevelopmentFiles) {
    const auto marked = AppResource::path(QStringLiteral("marked.min"), QStringLiteral("js"));
    ASSERT_TRUE(marked.has_value());
    EXPECT_TRUE(marked->startsWith(QLatin1Char(':')));
    EXPECT_TRUE(AppResource::read(QStringLiteral("purify.min"), QStringLiteral("js")).has_value());
    EXPECT_FALSE(AppResource::path(QStringLiteral("no-such-resource"), QStringLiteral("js")).has_value());
    for (const QString& candidate : AppResource::candidates(QStringLiteral("a"), QStringLiteral("b")))
        EXPECT_FALSE(candidate.contains(QLatin1String("/build/")));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file.js"));
    test::writeFile(file, "x");
    ::chmod(QFile::encodeName(file).constData(), 0644);
    EXPECT_TRUE(AppResource::isTrustedDevelopmentFile(file));
    ::chmod(QFile::encodeName(file).constData(), 0646);
    EXPECT_FALSE(AppResource::isTrustedDevelopmentFile(file));
    ::chmod(QFile::encodeName(file).constData(), 0644);
    const QString link = dir.filePath(QStringLiteral("link.js"));
    QFile::link(file, link);
    EXPECT_FALSE(AppResource::isTrustedDevelopmentFile(link));
    EXPECT_FALSE(AppResource::isTrustedDevelopmentFile(dir.path()));
    EXPECT_FALSE(AppResource::isTrustedDevelopmentFile(dir.filePath(QStringLiteral("missing.js"))));
}

TEST_F(ReadmeWebViewTest, BoundedWorkShowsHostileMarkdownAsPlainText) {
    // Tables that would make 650,000 and 4,000,000 cells, and quotes nested
    // deeper than marked can parse: each shows as its own escaped text, and a
    // normal README loaded afterwards renders.
    const QString deepQuotes = QStringLiteral("> ").repeated(10000) + QStringLiteral("<b>x</b>");
    const QString fixtures[] = {hostileTable(100), hostileTable(1000), deepQuotes};
    ReadmeWebView view;
    view.resize(400, 300);
    view.show();
    for (const QString& markdown : fixtures) {
        SCOPED_TRACE(markdown.left(40).toStdString());
        ASSERT_LE(markdown.size(), 20010);  // within the loader's limits
        load(view, markdown);
        EXPECT_EQ(plainText(view), markdown);
        EXPECT_EQ(runScript(view, QStringLiteral("document.querySelectorAll('#root *').length")).toInt(), 1);
        EXPECT_TRUE(test::waitFor([&] { return view.contentHeight() > ReadmeWebView::kStartHeight; }));

        load(view, QStringLiteral("# Normal\n\ntext"));
        EXPECT_EQ(plainText(view), std::nullopt);
        EXPECT_EQ(runScript(view, QStringLiteral("document.querySelector('#root h1').textContent")).toString(),
                  QStringLiteral("Normal"));
    }

    // The same bound for tables in quotes, with CR LF line ends, or of one
    // column without a pipe.
    QString quoted;
    for (const QString& line : hostileTable(100).split(QLatin1Char('\n'))) quoted += QStringLiteral("> ") + line + QLatin1Char('\n');
    QString crlf = hostileTable(100);
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString oneColumn = QStringLiteral("h\n:-\n") + QStringLiteral("x\n").repeated(25000);
    for (const QString& markdown : {quoted, crlf, oneColumn}) {
        SCOPED_TRACE(markdown.left(40).toStdString());
        load(view, markdown);
        EXPECT_EQ(plainText(view), markdown);
    }

    // Tables within the limit stay tables.
    QString table = QStringLiteral("| a | b | c |\n|---|:-:|---|\n");
    for (int i = 0; i < 200; ++i) table += QStringLiteral("| %1 | x | y |\n").arg(i);
    load(view, table);
    EXPECT_EQ(plainText(view), std::nullopt);
    EXPECT_EQ(runScript(view, QStringLiteral("document.querySelectorAll('#root td').length")).toInt(), 600);
}

TEST(ReadmePageSize, TheWholePageFitsTheEnginesLimit) {
    // The size counted is the size of the address setHtml builds.
    const QString mixed = QStringLiteral("plain-text_~. and <tags> `ticks` ${x} \\ \r\n é 漢 \U0001F600 \u0000 %20");
    const QString page = ReadmeWebView::html(mixed, QStringLiteral("nonce"), ReadmeWebView::Colors::light(), 7);
    EXPECT_EQ(ReadmeWebView::encodedPageSize(page),
              QByteArray("data:text/html;charset=UTF-8,").size() + page.toUtf8().toPercentEncoding().size());

    // The markdown is cut at a character boundary to what its escaped form may
    // take, and kept whole when it fits.
    const QString empty = ReadmeWebView::html(QString(), QStringLiteral("nonce"), ReadmeWebView::Colors::light(), 7);
    const auto markdownCost = [&](const QString& markdown) {
        return ReadmeWebView::encodedPageSize(
                   ReadmeWebView::html(markdown, QStringLiteral("nonce"), ReadmeWebView::Colors::light(), 7)) -
               ReadmeWebView::encodedPageSize(empty);
    };
    EXPECT_EQ(ReadmeWebView::markdownWithinPageBudget(mixed, markdownCost(mixed)), mixed);
    const QString text = mixed.repeated(50);
    for (const qsizetype budget : {qsizetype(0), qsizetype(5), qsizetype(1000), markdownCost(text) - 1}) {
        const QString cut = ReadmeWebView::markdownWithinPageBudget(text, budget);
        EXPECT_LE(markdownCost(cut), budget);
        EXPECT_GT(markdownCost(text.left(cut.size() + 2)), budget);
        EXPECT_TRUE(text.startsWith(cut));
        EXPECT_FALSE(cut.endsWith(QChar(0xD83D)));  // never half a surrogate pair
    }
}

TEST_F(ReadmeWebViewTest, AReadmeBeyondThePageSizeLimitStillShowsAndReplacesThePreviousOne) {
    ReadmeWebView view;
    view.setLibraries({});  // plain text: the text shown is the markdown as cut
    load(view, QStringLiteral("previous README"));
    // 512 KiB of "<" and "漢": each takes many times its size once escaped and
    // percent-encoded.
    for (const QString& markdown : {QStringLiteral("<").repeated(512 * 1024), QStringLiteral("漢").repeated(170 * 1024)}) {
        bool ok = false;
        auto connection = QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool success) { ok = success; });
        load(view, markdown);
        QObject::disconnect(connection);
        EXPECT_TRUE(ok);
        const QString shown = rootText(view);
        EXPECT_GT(shown.size(), 50000);
        EXPECT_TRUE(markdown.startsWith(shown));
    }
}

TEST_F(ReadmeWebViewTest, TaskListsShowPlainGlyphs) {
    ReadmeWebView view;
    load(view, QStringLiteral("- [x] done\n- [ ] open\n- plain\n\n1. [X] numbered\n\n- [x] loose\n\n- [ ] items\n"));
    EXPECT_EQ(runScript(view, QStringLiteral("document.querySelectorAll('input, button').length")).toInt(), 0);
    EXPECT_EQ(runScript(view, QStringLiteral("Array.from(document.querySelectorAll('#root li'))"
                                             ".map(li => li.textContent.trim()).join('|')"))
                  .toString(),
              QStringLiteral("\u2611done|\u2610open|plain|\u2611numbered|\u2611loose|\u2610items"));
    EXPECT_EQ(runScript(view, QStringLiteral("document.querySelectorAll('#root li.task-item').length")).toInt(), 5);
}

TEST_F(ReadmeWebViewTest, HeightIsTheContentsOwnAndOnlyTheCurrentPageReportsIt) {
    // A short README on a fresh view, in a view taller than it.
    ReadmeWebView view;
    view.resize(400, 3000);
    view.show();
    load(view, QStringLiteral("A short README of forty-nine characters in total."));
    EXPECT_TRUE(test::waitFor([&] { return view.contentHeight() != ReadmeWebView::kStartHeight; }));
    EXPECT_LE(view.contentHeight(), 400);

    // A long one, then a short one: the short one's height, however tall the
    // view was made for the long one.
    QString tall;
    for (int i = 0; i < 300; ++i) tall += QStringLiteral("Paragraph %1\n\n").arg(i);
    load(view, tall);
    EXPECT_TRUE(test::waitFor([&] { return view.contentHeight() > 3000; }));
    view.resize(400, int(view.contentHeight()));
    QList<qreal> reported;
    QObject context;  // ends the connection with the test
    QObject::connect(&view, &ReadmeWebView::contentHeightChanged, &context, [&](qreal h) { reported << h; });
    load(view, QStringLiteral("# Short\n\none line"));
    EXPECT_TRUE(test::waitFor([&] { return !reported.isEmpty() && view.contentHeight() <= 400; }));
    // The short page has drawn and reported what it will: nothing of the long
    // one comes after.
    settle(view);
    test::processEventsFor(0);
    for (const qreal h : reported) EXPECT_LE(h, 400);
    EXPECT_LE(view.contentHeight(), 400);

    // A report of an earlier page is not taken.
    auto* bridge = view.findChild<ReadmeHeightBridge*>();
    ASSERT_NE(bridge, nullptr);
    const qreal height = view.contentHeight();
    bridge->report(view.pageLoads() - 1, 5000.0);
    bridge->report(QStringLiteral("x"), 5000.0);
    test::processEventsFor(0);  // heights are written on the next turn
    EXPECT_EQ(view.contentHeight(), height);
    bridge->report(view.pageLoads(), 321.0);
    EXPECT_TRUE(test::waitFor([&] { return view.contentHeight() == 321.0; }));

    // The same README again keeps its page and tells its height once more.
    reported.clear();
    view.setMarkdown(QStringLiteral("# Short\n\none line"));
    EXPECT_TRUE(test::waitFor([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(reported, QList<qreal>{321.0});
}

TEST_F(ReadmeWebViewTest, AKilledRendererShowsTheCurrentReadmeAgainAndLaterOnes) {
    // The view on a grey window, beside a focused text field.
    QWidget window;
    window.resize(400, 360);
    QPalette grey = window.palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    window.setPalette(grey);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    auto* viewPointer = new ReadmeWebView(&window);
    ReadmeWebView& view = *viewPointer;
    view.setFixedHeight(300);
    layout->addWidget(viewPointer);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == field; }));
    load(view, QStringLiteral("# First"));
    const auto heading = [&] {
        return runScript(view, QStringLiteral("(document.querySelector('#root h1') || {}).textContent || ''")).toString();
    };
    // A point of the page below the heading, where only the background shows.
    const auto backgroundShown = [&] {
        const QImage image = window.grab().toImage();
        return image.pixelColor(view.mapTo(&window, QPoint(view.width() - 10, view.height() - 10)));
    };
    EXPECT_TRUE(test::waitFor([&] { return backgroundShown() == QColor(0x80, 0x80, 0x80); }));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const qint64 pid = view.page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        auto ended = std::make_shared<bool>(false);
        auto connection = QObject::connect(view.page(), &QWebEnginePage::renderProcessTerminated, [ended] { *ended = true; });
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        ASSERT_TRUE(test::waitFor([&] { return *ended; }));
        QObject::disconnect(connection);
        // The README shown at that moment comes back on a new renderer, on
        // the window's own background, and the keys stay in the field.
        EXPECT_TRUE(test::waitFor([&] { return view.page()->renderProcessPid() > 0 && heading() == "First"; }));
        EXPECT_NE(view.page()->renderProcessPid(), pid);
        EXPECT_EQ(plainText(view), std::nullopt);
        EXPECT_TRUE(test::waitFor([&] { return backgroundShown() == QColor(0x80, 0x80, 0x80); }))
            << backgroundShown().name().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), field);
        field->clear();
        for (const char key : {'a', 'b'}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (key - 'a'), Qt::NoModifier, QString(QLatin1Char(key)));
            QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
        }
        EXPECT_EQ(field->text(), QStringLiteral("ab"));

        // A new README, then the old one again: both show.
        load(view, QStringLiteral("# Second"));
        EXPECT_EQ(heading(), QStringLiteral("Second"));
        load(view, QStringLiteral("# First"));
        EXPECT_EQ(heading(), QStringLiteral("First"));
    }
}
