#pragma once

// The README of the selected skill as a styled web page inside the detail pane.
// The view reports the page's content height (contentHeightChanged) so that the
// pane can give the README section the whole page's height. The view itself is
// never taller than the part the pane shows: the pane frames it to that part
// and moves the page in step (setPageOffset), so one tall page costs no more
// than one screen of it. Vertical wheel events go to the enclosing scroll area;
// sideways ones scroll the page's own wide blocks (tables, code). Clicked
// http(s) links open in the default browser; the page stays. The view never
// takes the keyboard focus, yet its text can be selected and copied: the owner
// copies the selection on Ctrl+C (selectedText), and a right-click offers
// "Copy" over a selection and "Copy Link Address" over a web link, as plain
// text, and nothing else.
//
// After a switch the view goes on showing the page before until the new one's
// frames reach it. Every page draws a mark of its own load number in its
// top-left corner (a row of eight 2-point cells in the pane's background
// colour or that colour with its blue moved a little: two for reference, six
// for the number's bits), and a new page counts as shown once the
// engine's widget holds a frame with that mark and the page has told its
// height; the view reads the row after each frame the widget renders
// while a page is on its way. The owner keeps the view out of sight until
// then (showsMarkdown, pageStateChanged). The mark is the page's style alone
// (drawn with its first frame, whatever its script does) and stays in the
// corner whatever part of the page shows. A README that has not shown 5
// seconds after it was asked for while the view was on screen, or whose
// renderer ended four times in a row, cannot be drawn (failedMarkdown); should
// a frame of it come later all the same, it shows then.
//
// README text is outside input, so the page is locked down:
// - the HTML is DOMPurify.sanitize(marked.parse(md)) with scripts, styles, frames,
//   forms, embeds, images, media, SVG, MathML, marquee and blink forbidden, and
//   no animation or transition runs; when either library is missing the
//   markdown shows as plain text;
// - a Content-Security-Policy with a per-page nonce and default-src 'none';
// - one off-the-record profile for the process whose request interceptor blocks
//   every request but the page itself; images, plugins, window opening, clipboard
//   and local-file access off; no new windows; no navigation but our own load;
// - the libraries are injected as scripts of the page's world, never as text in
//   the page, and the markdown is escaped so that it cannot leave its literal;
// - markdown beyond 512 KiB of UTF-8 is cut before the page is built, and cut
//   further when the page would exceed what the engine loads through setHtml;
// - the markdown step is bounded: tables that would make more than 20,000
//   cells (marked pads every row to its header), an HTML result beyond 1 MB or
//   an exception in marked show the markdown as escaped preformatted text;
// - task-list items show a plain glyph (☑ / ☐), never a form control;
// - heights are the content's own height, finite, at least 20 and at most
//   1,000,000 points. Every page carries its number, and only the reports of
//   the page loaded last are taken.
// Numbered lists get room for their widest marker, tables scroll sideways in a
// block of their own, in-page scroll bars are slim and follow the scheme, and a
// link left without an address reads as plain text.
// When the renderer process ends, the view forgets what it loaded and loads the
// current README once more (as plain text when the renderer ended twice in a
// row on it, and not again after four); the transparent background is set
// again once the new renderer has loaded the page.
// The page's colours come from the application palette and the page is rebuilt
// when it changes. The view loads an empty page when it is made, so it can be
// built hidden before its window is first shown.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWebEngineView>

#include <optional>

class QMenu;
class QUrl;
class QWheelEvent;
class QWebChannel;
class QWebEngineProfile;

namespace velmora::views {

class ReadmeHeightBridge;

class ReadmeWebView : public QWebEngineView {
    Q_OBJECT

public:
    static constexpr qreal kMinimumHeight = 20;
    static constexpr qreal kMaximumHeight = 1000000;
    static constexpr qreal kStartHeight = 200;
    // How long after a page was asked for it may take to reach the view
    // (while the view is on screen) before it counts as one that cannot be
    // drawn.
    static constexpr int kPaintedFallbackMs = 5000;
    // The page's mark: a row of square cells of kMarkSize points. The first
    // holds the background, the second the background with its blue moved by
    // kMarkShift, and the others the bits of the load number (modulo
    // kMarkCycle) in one of those two colours. The number is read by comparing
    // the cells with one another, so it survives what the engine may do to
    // colours on their way to the screen (a display's colour profile).
    static constexpr int kMarkSize = 2;
    static constexpr int kMarkBits = 6;
    static constexpr int kMarkCells = 2 + kMarkBits;
    static constexpr int kMarkCycle = 1 << kMarkBits;
    static constexpr int kMarkShift = 16;
    static constexpr int kMarkdownByteLimit = 512 * 1024;
    // The most table cells and HTML characters the markdown step may produce.
    static constexpr int kTableCellLimit = 20000;
    static constexpr int kHtmlLimit = 1000 * 1000;
    // The longest address the engine navigates to: setHtml loads the page as a
    // percent-encoded data: address, and a longer one fails to load.
    static constexpr qsizetype kPageSizeLimit = 2 * 1024 * 1024;

    // The two libraries the page runs (empty text: missing).
    struct Libraries {
        QString marked;
        QString purify;
        // The bundled libraries, read once per process.
        static const Libraries& bundled();
    };

    // The page's colours.
    struct Colors {
        QString text, muted, codeBackground, preBackground, border, link;
        // The page's color-scheme, so that scroll bars and controls match.
        QString scheme = QStringLiteral("light");
        // The handle of the in-page scroll bars.
        QString scrollThumb = QStringLiteral("rgba(0,0,0,0.26)");
        // Selected text's background: the page never has the keyboard, so
        // the engine would draw every selection in its pale inactive grey,
        // which light text on a dark scheme does not read on.
        QString selection = QStringLiteral("rgba(0,122,255,0.25)");
        // What shows around the page (the pane's background): the colour of
        // the page's mark.
        QColor background = QColor(0xEC, 0xEC, 0xEC);
        static Colors light();
        static Colors dark();
        // From the application palette at this moment.
        static Colors current();
    };

    explicit ReadmeWebView(QWidget* parent = nullptr);
    ~ReadmeWebView() override;

    // Loads the page for `markdown` unless it is the markdown already loaded.
    void setMarkdown(const QString& markdown);
    std::optional<QString> loadedMarkdown() const { return m_loadedMarkdown; }

    // The page height last reported (start: 200).
    qreal contentHeight() const { return m_contentHeight; }
    // Scrolls the page so that its line `offset` points from the top is at the
    // view's top (the pane shows a part of a page taller than the view).
    void setPageOffset(int offset);
    int pageOffset() const { return m_pageOffset; }
    // Number of pages loaded since the view was made (the empty one included).
    int pageLoads() const { return m_pageLoads; }
    // How often the view has read a page's mark from what it draws.
    int markReads() const { return m_markReads; }
    // Whether the view shows the page of `markdown`: a frame of the load that
    // brought it reached the view (a reload of the same markdown, for new
    // colours or a new renderer, goes on showing the one before meanwhile).
    bool showsMarkdown(const QString& markdown) const {
        return m_paintedPage > 0 && m_pageMarkdown == markdown && m_paintedPage >= m_contentPage;
    }
    // Whether the page of `markdown` could not be drawn, so far.
    bool failedMarkdown(const QString& markdown) const {
        return m_pageMarkdown == markdown && m_failedContentPage == m_contentPage && !showsMarkdown(markdown);
    }
    // The colours of the cells of the mark that page `page` draws on
    // `background`, from the left.
    static QList<QColor> pageMark(const QColor& background, int page);
    // The load number (modulo kMarkCycle) that a row of cells read from the
    // view tells; none when it tells none (not drawn, or not a mark).
    static std::optional<int> readMark(const QList<QColor>& cells);

    // The text selected in the page (plain text; empty: none).
    QString selectedText() const;
    void clearSelection();
    // The menu that a right-click opens for a selection and a link address
    // (none when neither gives an entry). Its actions copy plain text.
    static QMenu* makeContextMenu(const QString& selectedText, const QUrl& link, QWidget* parent);

    // Replaces the libraries for the pages this view builds from now on (tests).
    void setLibraries(const Libraries& libraries);

    // How the page shows the markdown.
    enum class Rendering { Markdown, PlainText };

    // The page numbered `page` for `markdown` (already cut to the limits by the
    // caller).
    static QString html(const QString& markdown, const QString& nonce, const Colors& colors, int page = 0,
                        Rendering rendering = Rendering::Markdown);
    // The length of the data: address that setHtml makes of `html`.
    static qsizetype encodedPageSize(const QString& html);
    // `markdown` cut, at a character boundary, so that its escaped form takes at
    // most `budget` characters of the data: address.
    static QString markdownWithinPageBudget(const QString& markdown, qsizetype budget);
    // `text` as the inside of a JavaScript template literal: it evaluates to
    // exactly `text` and cannot end the literal, start an interpolation or close
    // the script element.
    static QString escapeForTemplateLiteral(const QString& text);
    // `markdown` cut to at most 512 KiB of UTF-8, at a character boundary.
    static QString limitedMarkdown(const QString& markdown);
    // A height from the page's message: finite numbers only, clamped to
    // 20..1,000,000.
    static std::optional<qreal> heightFromMessage(const QVariant& body);
    // A height from the query after loading: only a finite number above 0,
    // clamped to 20..1,000,000.
    static std::optional<qreal> heightFromQuery(const QVariant& result);
    // The number of the page a report comes from (none: not a page number).
    static std::optional<int> pageFromMessage(const QVariant& page);
    // The process's one profile (owned by the application object).
    static QWebEngineProfile* profile();

Q_SIGNALS:
    // Emitted, after the page's callback returned, on every height written.
    void contentHeightChanged(qreal height);
    // The page loaded last shows in the view, or counts as one that cannot
    // be drawn (showsMarkdown, failedMarkdown).
    void pageStateChanged();
    // A mouse button went down on the page.
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class ReadmeHeightBridge;
    void loadPage(const QString& markdown, Rendering rendering = Rendering::Markdown);
    void applyHeight(int page, qreal height);
    void confirmPainted(int page);
    void markPainted(int page);
    void watchFrames();
    void frameRendered();
    void lookForPage();
    void pageOverdue(int contentPage);
    void giveUp();
    bool drawsMark(int page);
    void sendPageOffset();
    void refuseFocus(QWidget* old, QWidget* now);
    void rebuildForPalette();
    void recoverFromRendererEnd();
    void setTransparentBackground();
    bool reloadWithoutLibraries(int page);
    bool forwardWheel(QObject* page, QWheelEvent* wheel);

    std::optional<QString> m_loadedMarkdown;
    // Pages by load number: the load that brought the markdown now loaded
    // (reloads of the same markdown keep it), the last page seen in the
    // view, the last one whose mark was seen (its height may be on its way),
    // the last one that finished loading, and the content load of the last
    // README given up on.
    int m_contentPage = 0;
    int m_paintedPage = 0;
    int m_markSeenPage = 0;
    int m_finishedPage = 0;
    int m_failedContentPage = 0;
    // A look at the mark is posted; the mark is being read (the frame that
    // reading renders is not a new one).
    bool m_lookPosted = false;
    bool m_readingMark = false;
    int m_markReads = 0;
    // The engine's widgets whose frames are watched.
    QList<QPointer<QWidget>> m_watchedWidgets;
    QString m_pageMarkdown;
    Colors m_pageColors;
    qreal m_contentHeight = kStartHeight;
    int m_pageOffset = 0;
    // A renderer ended: the next page to finish sets the background again.
    bool m_backgroundLost = false;
    int m_pageLoads = 0;
    // The page whose height m_contentHeight is (0: none yet).
    int m_heightPage = 0;
    // Renderer ends since a page last showed or another README was asked for.
    int m_rendererEndsInARow = 0;
    // Whether the page loaded last was given the libraries, how it renders,
    // and how often it was loaded again because they did not run in it.
    bool m_pageInjectsLibraries = false;
    Rendering m_pageRendering = Rendering::Markdown;
    int m_librarylessReloads = 0;
    std::optional<Libraries> m_libraries;
    QWebChannel* m_channel = nullptr;
    ReadmeHeightBridge* m_bridge = nullptr;
};

// The object the page reports its height and its first frame to
// ("heightBridge" on the web channel), with the page's number; reports of any
// page but the one loaded last are dropped.
class ReadmeHeightBridge : public QObject {
    Q_OBJECT

public:
    explicit ReadmeHeightBridge(ReadmeWebView* view);

public Q_SLOTS:
    void report(const QVariant& page, const QVariant& height);
    void painted(const QVariant& page);

private:
    QPointer<ReadmeWebView> m_view;
};

}  // namespace velmora::views
