#pragma once

// The README of the selected skill as a styled web page inside the detail pane.
// The view reports the page's content height (contentHeightChanged) so that the
// pane can size it to the whole page and the README scrolls with the pane; wheel
// events then go to the enclosing scroll area. Clicked http(s) links open in the
// default browser; the page stays.
//
// README text is outside input, so the page is locked down:
// - the HTML is DOMPurify.sanitize(marked.parse(md)) with scripts, styles, frames,
//   forms, embeds, images, media, SVG and MathML forbidden; when either library is
//   missing the markdown shows as plain text;
// - a Content-Security-Policy with a per-page nonce and default-src 'none';
// - one off-the-record profile for the process whose request interceptor blocks
//   every request but the page itself; images, plugins, window opening, clipboard
//   and local-file access off; no new windows; no navigation but our own load;
// - the libraries are injected as scripts of the page's world, never as text in
//   the page, and the markdown is escaped so that it cannot leave its literal;
// - markdown beyond 512 KiB of UTF-8 is cut before the page is built;
// - heights are finite, at least 20 and at most 8,000 points; a taller page
//   scrolls inside the view, which then keeps its wheel events.
// The page's colours come from the application palette and the page is rebuilt
// when it changes. The view loads an empty page when it is made, so it can be
// built hidden before its window is first shown.

#include <QPointer>
#include <QString>
#include <QWebEngineView>

#include <optional>

class QWebChannel;
class QWebEngineProfile;

namespace velmora::views {

class ReadmeHeightBridge;

class ReadmeWebView : public QWebEngineView {
    Q_OBJECT

public:
    static constexpr qreal kMinimumHeight = 20;
    static constexpr qreal kMaximumHeight = 8000;
    static constexpr qreal kStartHeight = 200;
    static constexpr int kMarkdownByteLimit = 512 * 1024;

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
    // True while the page is taller than the maximum and scrolls inside the view.
    bool scrollsInside() const { return m_scrollsInside; }
    // Number of pages loaded since the view was made (the empty one included).
    int pageLoads() const { return m_pageLoads; }

    // Replaces the libraries for the pages this view builds from now on (tests).
    void setLibraries(const Libraries& libraries);

    // The page for `markdown` (already cut to the limit by the caller).
    static QString html(const QString& markdown, const QString& nonce, const Colors& colors);
    // `text` as the inside of a JavaScript template literal: it evaluates to
    // exactly `text` and cannot end the literal, start an interpolation or close
    // the script element.
    static QString escapeForTemplateLiteral(const QString& text);
    // `markdown` cut to at most 512 KiB of UTF-8, at a character boundary.
    static QString limitedMarkdown(const QString& markdown);
    // A height from the page's message: finite numbers only, clamped to 20..8000.
    static std::optional<qreal> heightFromMessage(const QVariant& body);
    // A height from the query after loading: only a finite number above 0,
    // clamped to 20..8000.
    static std::optional<qreal> heightFromQuery(const QVariant& result);
    // The process's one profile (owned by the application object).
    static QWebEngineProfile* profile();

Q_SIGNALS:
    // Emitted, after the page's callback returned, on every height written.
    void contentHeightChanged(qreal height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    friend class ReadmeHeightBridge;
    void loadPage(const QString& markdown);
    void applyHeight(qreal height, bool scrollsInside);
    void rebuildForPalette();
    bool forwardWheel(QEvent* event);

    std::optional<QString> m_loadedMarkdown;
    QString m_pageMarkdown;
    Colors m_pageColors;
    qreal m_contentHeight = kStartHeight;
    bool m_scrollsInside = false;
    int m_pageLoads = 0;
    std::optional<Libraries> m_libraries;
    QWebChannel* m_channel = nullptr;
    ReadmeHeightBridge* m_bridge = nullptr;
};

// The object the page reports its height to ("heightBridge" on the web channel).
class ReadmeHeightBridge : public QObject {
    Q_OBJECT

public:
    explicit ReadmeHeightBridge(ReadmeWebView* view);

public Q_SLOTS:
    void report(const QVariant& height);

private:
    QPointer<ReadmeWebView> m_view;
};

}  // namespace velmora::views
