#include "ReadmeWebView.h"

#include "AppResource.h"
#include "Style.h"
#include "UrlOpener.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <limits>

namespace velmora::views {

namespace {

// Blocks every request but the page itself (the data: address that setHtml
// loads): no images, fonts, frames, prefetches or pings reach any server.
class BlockEverythingInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const bool ownPage = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
                             info.requestUrl().scheme() == QLatin1String("data");
        if (!ownPage) info.block(true);
    }
};

// Refuses every navigation but the loads the view starts itself; a link click
// hands an http(s) address to the opener and the page stays.
class ReadmePage : public QWebEnginePage {
public:
    explicit ReadmePage(QObject* parent) : QWebEnginePage(ReadmeWebView::profile(), parent) {}

    void expectOwnLoad() { ++m_expectedLoads; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (m_expectedLoads > 0 && isMainFrame && url.scheme() == QLatin1String("data") &&
            type != NavigationTypeLinkClicked) {
            --m_expectedLoads;
            return true;
        }
        if (type == NavigationTypeLinkClicked && isMainFrame) openWebAddress(url);
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    int m_expectedLoads = 0;
};

QString cssColor(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

QString cssColor(const QColor& base, qreal alpha) {
    QColor c = base;
    c.setAlphaF(alpha);
    return cssColor(c);
}

// A font family name as a CSS string (only harmless characters kept).
QString cssFamily(const QString& family) {
    QString safe = family;
    safe.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9 _.-]")));
    return safe.isEmpty() ? QString() : QLatin1Char('"') + safe + QStringLiteral("\", ");
}

QString readText(const QString& name, const QString& extension) {
    const auto bytes = AppResource::read(name, extension);
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

QString webChannelScript() {
    static const QString text = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

QString newNonce() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toBase64());
}

const char* const kStyleTemplate = R"CSS(
:root { --text: %1; --muted: %2; --code-bg: %3; --pre-bg: %4; --border: %5; --link: %6; color-scheme: %9; --scroll-thumb: %10; --selection: %11; }
* { box-sizing: border-box; margin: 0; padding: 0; }
body { font-family: %7sans-serif; font-size: 13px; line-height: 1.6; color: var(--text); background: transparent; word-wrap: break-word; overflow: hidden; }
h1, h2, h3, h4, h5, h6 { font-weight: 600; line-height: 1.3; margin: 10px 0 4px; }
h1 { font-size: 17px; }
h2 { font-size: 15px; }
h3 { font-size: 13px; }
h4, h5, h6 { font-size: 12px; }
p { margin: 5px 0; }
a { color: var(--link); text-decoration: none; }
a:hover { text-decoration: underline; }
a:not([href]), a:not([href]):hover { color: inherit; text-decoration: none; }
code { font-family: %8monospace; font-size: 11.5px; background: var(--code-bg); padding: 1px 4px; border-radius: 4px; }
pre { background: var(--pre-bg); border-radius: 6px; padding: 10px 12px; overflow-x: auto; margin: 6px 0; }
pre code { background: none; padding: 0; }
ul, ol { padding-left: 18px; margin: 4px 0; }
li { margin: 2px 0; }
blockquote { border-left: 3px solid var(--border); padding-left: 10px; margin: 6px 0; color: var(--muted); }
hr { border: none; border-top: 1px solid var(--border); margin: 10px 0; }
img { display: none; }
table { border-collapse: collapse; width: 100%; font-size: 12px; margin: 6px 0; }
th, td { border: 1px solid var(--border); padding: 4px 8px; text-align: left; }
th { background: var(--code-bg); font-weight: 600; }
[align="center"] { text-align: center; }
#root { display: flow-root; }
pre.plain { white-space: pre-wrap; overflow-wrap: anywhere; }
li.task-item { list-style: none; }
.task { display: inline-block; width: 1.3em; margin-left: -1.3em; }
.table-scroll { overflow-x: auto; margin: 6px 0; }
.table-scroll > table { margin: 0; }
th code, td code { white-space: nowrap; }
*, *::before, *::after { animation: none !important; transition: none !important; }
progress:indeterminate { appearance: none; }
::selection { background: var(--selection); }
::-webkit-scrollbar { width: 8px; height: 8px; background: transparent; }
::-webkit-scrollbar-thumb { background: var(--scroll-thumb); background-clip: padding-box; border: 1px solid transparent; border-radius: 4px; min-width: 24px; }
::-webkit-scrollbar-track, ::-webkit-scrollbar-corner { background: transparent; }
::-webkit-scrollbar-button { display: none; width: 0; height: 0; }
#mark { position: fixed; left: 0; top: 0; display: flex; pointer-events: none; user-select: none; z-index: 2147483647; }
#mark > i { display: block; flex: none; width: %13px; height: %13px; }
%12
)CSS";

// The page's own script. %1: the escaped markdown, %2: the page's number,
// %3: the table-cell limit, %4: the HTML limit, %5: true to show the markdown
// as plain text.
const char* const kScriptTemplate = R"JS(
(function () {
  'use strict';
  const md = `%1`;
  const page = %2;
  const root = document.getElementById('root');
  // Shows the markdown itself, escaped, as preformatted text.
  function showPlain() {
    const pre = document.createElement('pre');
    pre.className = 'plain';
    pre.textContent = md;
    root.replaceChildren(pre);
  }
  // An upper bound of the cells that marked's tables make of the text: every
  // row up to the next blank line, padded to the delimiter row's columns.
  // Counted before marked runs, since marked pads first and renders later.
  // Quote markers are set aside, so tables inside quotes count as well.
  function tableCells(text) {
    const lines = text.split(/\r\n|\r|\n/);
    let cells = 0;
    for (let i = 1; i < lines.length; ++i) {
      const line = lines[i].replace(/^[ \t>]+/, '');
      if (!/^[ \t|:-]+$/.test(line) || line.indexOf('-') < 0 || !/[|:]/.test(line)) continue;
      const columns = line.split('|').length;
      let rows = 1;
      while (i + rows < lines.length && !/^ *$/.test(lines[i + rows])) ++rows;
      cells += columns * rows;
      if (cells > %3) break;
      i += rows - 1;
    }
    return cells;
  }
  // Numbered lists get room for their widest marker ("10." is wider than
  // the 18 pixels that fit "9."), measured in the list's own font.
  function fitNumberedLists() {
    const lists = root.querySelectorAll('ol');
    if (!lists.length) return;
    const probe = document.createElement('span');
    probe.style.position = 'absolute';
    probe.style.visibility = 'hidden';
    probe.style.whiteSpace = 'pre';
    document.body.appendChild(probe);
    const widths = new Map();
    for (const list of lists) {
      const items = list.querySelectorAll(':scope > li').length;
      const start = Number.parseInt(list.getAttribute('start') || '1', 10);
      const first = Number.isFinite(start) ? start : 1;
      const last = list.hasAttribute('reversed') ? first - items + 1 : first + items - 1;
      const label = [String(first), String(last)].reduce((a, b) => (b.length > a.length ? b : a)).slice(0, 12);
      if (label.length < 2) continue;
      const font = getComputedStyle(list).font;
      const key = font + '|' + label.length;
      if (!widths.has(key)) {
        probe.style.font = font;
        probe.textContent = '8'.repeat(label.length) + '. ';
        widths.set(key, probe.getBoundingClientRect().width);
      }
      list.style.paddingLeft = Math.min(120, Math.max(18, Math.ceil(widths.get(key)) + 2)) + 'px';
    }
    probe.remove();
  }
  function render() {
    if (%5 || tableCells(md) > %3) return showPlain();
    try {
      window.marked.setOptions({ breaks: true, gfm: true });
      // Task-list items get a plain glyph: form controls are forbidden.
      window.marked.use({ renderer: { checkbox: function (token) {
        return '<span class="task">' + (token && token.checked ? '\u2611' : '\u2610') + '</span>';
      } } });
      // Only web addresses stay links: the view opens nothing else, and a
      // relative or in-page address has nothing to resolve against.
      window.DOMPurify.addHook('afterSanitizeAttributes', function (node) {
        if (node.tagName === 'A' && !/^https?:\/\//i.test(node.getAttribute('href') || '')) node.removeAttribute('href');
      });
      const html = window.marked.parse(md);
      if (typeof html !== 'string' || html.length > %4) return showPlain();
      root.innerHTML = window.DOMPurify.sanitize(html, {
        USE_PROFILES: { html: true },
        FORBID_TAGS: ['script', 'style', 'link', 'meta', 'base', 'iframe', 'frame', 'frameset', 'object',
                      'embed', 'applet', 'form', 'input', 'button', 'textarea', 'select', 'option', 'img',
                      'picture', 'source', 'video', 'audio', 'track', 'canvas', 'svg', 'math', 'template',
                      'noscript', 'dialog', 'portal', 'marquee', 'blink'],
        FORBID_ATTR: ['style', 'target', 'srcset', 'action', 'formaction', 'ping', 'background', 'poster'],
        ALLOW_DATA_ATTR: false
      });
      for (const glyph of root.querySelectorAll('li span.task')) {
        const item = glyph.closest('li');
        if (item) item.classList.add('task-item');
      }
      // A table wider than the page scrolls sideways in a block of its own.
      for (const table of root.querySelectorAll('table')) {
        const block = document.createElement('div');
        block.className = 'table-scroll';
        table.replaceWith(block);
        block.appendChild(table);
      }
      fitNumberedLists();
    } catch (e) {
      // Markdown that makes marked throw (deep nesting) shows as text.
      showPlain();
    }
  }
  if (window.marked && typeof window.marked.parse === 'function' &&
      window.DOMPurify && typeof window.DOMPurify.sanitize === 'function') {
    render();
  } else {
    root.textContent = md;
  }
  let bridge = null;
  // The content's own height: the root holds its children's margins and never
  // stretches to the view, so a short page reports a short height.
  function reportHeight() {
    const height = Math.ceil(root.getBoundingClientRect().height);
    if (bridge) bridge.report(page, height);
  }
  if (window.QWebChannel && window.qt && window.qt.webChannelTransport) {
    new window.QWebChannel(window.qt.webChannelTransport, function (channel) {
      bridge = channel.objects.heightBridge;
      reportHeight();
      requestAnimationFrame(reportHeight);
      // A frame is drawn before the second frame's callbacks run: the page
      // is then on screen in place of the one before it.
      requestAnimationFrame(() => requestAnimationFrame(() => bridge.painted(page)));
    });
  }
  if (window.ResizeObserver) new ResizeObserver(reportHeight).observe(root);
})();
)JS";

// Asked of the page after it loaded: its number, its content's height and
// whether the injected libraries ran in it.
const char* const kHeightQuery =
    "(function () { const r = document.getElementById('root');"
    " return r ? [Number(document.documentElement.dataset.page), r.getBoundingClientRect().height,"
    " !!(window.marked && window.DOMPurify)] : null; })()";

// The start of the data: address that setHtml builds.
constexpr qsizetype kDataAddressPrefix = sizeof("data:text/html;charset=UTF-8,") - 1;

// Characters of the data: address that one UTF-8 byte takes: percent-encoding
// keeps only the unreserved characters.
int encodedByteSize(uchar byte) {
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    return unreserved ? 1 : 3;
}

// The style rules that colour the cells of page `page`'s mark.
QString markRules(const QColor& background, int page) {
    QString rules;
    const QList<QColor> cells = ReadmeWebView::pageMark(background, page);
    for (qsizetype i = 0; i < cells.size(); ++i)
        rules += QStringLiteral("#mark > i:nth-child(%1) { background: %2; }\n").arg(i + 1).arg(cells[i].name(QColor::HexRgb));
    return rules;
}

}  // namespace

// ---- statics ---------------------------------------------------------------

const ReadmeWebView::Libraries& ReadmeWebView::Libraries::bundled() {
    static const Libraries libraries{readText(QStringLiteral("marked.min"), QStringLiteral("js")),
                                     readText(QStringLiteral("purify.min"), QStringLiteral("js"))};
    return libraries;
}

ReadmeWebView::Colors ReadmeWebView::Colors::light() {
    return {QStringLiteral("#1c1c1e"),          QStringLiteral("rgba(0,0,0,0.5)"), QStringLiteral("rgba(0,0,0,0.06)"),
            QStringLiteral("rgba(0,0,0,0.04)"), QStringLiteral("rgba(0,0,0,0.1)"), QStringLiteral("#007AFF")};
}

ReadmeWebView::Colors ReadmeWebView::Colors::dark() {
    return {QStringLiteral("rgba(255,255,255,0.85)"), QStringLiteral("rgba(255,255,255,0.45)"),
            QStringLiteral("rgba(255,255,255,0.1)"),  QStringLiteral("rgba(255,255,255,0.06)"),
            QStringLiteral("rgba(255,255,255,0.1)"),  QStringLiteral("#0A84FF"), QStringLiteral("dark"),
            QStringLiteral("rgba(255,255,255,0.26)"), QStringLiteral("rgba(10,132,255,0.45)"),
            QColor(0x2A, 0x2A, 0x2C)};
}

ReadmeWebView::Colors ReadmeWebView::Colors::current() {
    const bool dark = Style::isDark();
    const QColor text = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    return {cssColor(Style::foreground(Foreground::Primary)),
            cssColor(text, dark ? 0.45 : 0.5),
            cssColor(text, dark ? 0.1 : 0.06),
            cssColor(text, dark ? 0.06 : 0.04),
            cssColor(text, 0.1),
            Style::color(SystemColor::Blue).name(QColor::HexRgb),
            dark ? QStringLiteral("dark") : QStringLiteral("light"),
            cssColor(Style::foreground(Foreground::Tertiary)),
            cssColor(Style::color(SystemColor::Blue), dark ? 0.45 : 0.25),
            Style::windowBackground()};
}

QList<QColor> ReadmeWebView::pageMark(const QColor& background, int page) {
    // The second colour moves upwards unless that would leave the range.
    QColor zero = background.toRgb();
    zero.setAlpha(255);
    QColor one = zero;
    one.setBlue(zero.blue() + kMarkShift <= 255 ? zero.blue() + kMarkShift : zero.blue() - kMarkShift);
    const int number = ((page % kMarkCycle) + kMarkCycle) % kMarkCycle;
    QList<QColor> cells{zero, one};
    for (int bit = 0; bit < kMarkBits; ++bit) cells.append((number >> bit) & 1 ? one : zero);
    return cells;
}

std::optional<int> ReadmeWebView::readMark(const QList<QColor>& cells) {
    if (cells.size() != kMarkCells) return std::nullopt;
    for (const QColor& cell : cells)
        if (cell.alpha() != 255) return std::nullopt;
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The two reference colours must stand apart, and each bit must be one
    // of them give or take a rounding.
    const int apart = distance(cells[0], cells[1]);
    if (apart < 4) return std::nullopt;
    int number = 0;
    for (int bit = 0; bit < kMarkBits; ++bit) {
        const int toZero = distance(cells[2 + bit], cells[0]);
        const int toOne = distance(cells[2 + bit], cells[1]);
        if (4 * std::min(toZero, toOne) > apart) return std::nullopt;
        if (toOne < toZero) number |= 1 << bit;
    }
    return number;
}

QWebEngineProfile* ReadmeWebView::profile() {
    static QPointer<QWebEngineProfile> shared;
    if (!shared) {
        // No storage name: off the record. Owned by the application object so
        // that it outlives every page.
        shared = new QWebEngineProfile(qApp);
        shared->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        shared->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        shared->setSpellCheckEnabled(false);
        shared->setUrlRequestInterceptor(new BlockEverythingInterceptor(shared));
        QWebEngineSettings* s = shared->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        s->setAttribute(QWebEngineSettings::AutoLoadImages, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
        s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        s->setAttribute(QWebEngineSettings::XSSAuditingEnabled, true);
    }
    return shared;
}

QString ReadmeWebView::escapeForTemplateLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8 + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '`': out += QLatin1String("\\`"); break;
        case '$': out += QLatin1String("\\$"); break;
        case '<': out += QLatin1String("\\u003C"); break;
        // A template literal turns CR and CRLF into LF; the escapes keep them.
        case '\r': out += QLatin1String("\\r"); break;
        // The HTML parser replaces NUL in a script.
        case 0: out += QLatin1String("\\u0000"); break;
        default: out += c;
        }
    }
    return out;
}

QString ReadmeWebView::limitedMarkdown(const QString& markdown) {
    const QByteArray utf8 = markdown.toUtf8();
    if (utf8.size() <= kMarkdownByteLimit) return markdown;
    qsizetype end = kMarkdownByteLimit;
    // Step back to the first byte of a character.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return QString::fromUtf8(utf8.constData(), end);
}

std::optional<qreal> ReadmeWebView::heightFromMessage(const QVariant& body) {
    bool ok = false;
    switch (body.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: ok = true; break;
    default: break;
    }
    if (!ok) return std::nullopt;
    const double value = body.toDouble();
    if (!std::isfinite(value)) return std::nullopt;
    return std::clamp<qreal>(value, kMinimumHeight, kMaximumHeight);
}

std::optional<qreal> ReadmeWebView::heightFromQuery(const QVariant& result) {
    const auto height = heightFromMessage(result);
    if (!height || result.toDouble() <= 0) return std::nullopt;
    return height;
}

std::optional<int> ReadmeWebView::pageFromMessage(const QVariant& page) {
    if (!heightFromMessage(page)) return std::nullopt;
    const double value = page.toDouble();
    if (value < 1 || value > std::numeric_limits<int>::max() || value != std::floor(value)) return std::nullopt;
    return int(value);
}

qsizetype ReadmeWebView::encodedPageSize(const QString& html) {
    const QByteArray utf8 = html.toUtf8();
    qsizetype size = kDataAddressPrefix;
    for (const char byte : utf8) size += encodedByteSize(uchar(byte));
    return size;
}

QString ReadmeWebView::markdownWithinPageBudget(const QString& markdown, qsizetype budget) {
    // What each ASCII character takes once escaped and encoded.
    static const std::array<int, 128> asciiCost = [] {
        std::array<int, 128> costs{};
        for (int c = 0; c < 128; ++c)
            for (const QChar e : escapeForTemplateLiteral(QString(QChar(c)))) costs[c] += encodedByteSize(uchar(e.unicode()));
        return costs;
    }();
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < markdown.size()) {
        const QChar c = markdown.at(i);
        // One character at a time: a surrogate pair stays whole.
        const bool pair = c.isHighSurrogate() && i + 1 < markdown.size() && markdown.at(i + 1).isLowSurrogate();
        qsizetype cost = 0;
        if (pair) {
            cost = 4 * 3;  // four bytes of UTF-8, each percent-encoded
        } else if (c.unicode() < 0x80) {
            cost = asciiCost[c.unicode()];
        } else {
            // Two or three bytes of UTF-8 (a lone surrogate is replaced by a
            // three-byte character).
            cost = c.unicode() < 0x800 ? 2 * 3 : 3 * 3;
        }
        if (used + cost > budget) break;
        used += cost;
        i += pair ? 2 : 1;
    }
    return i == markdown.size() ? markdown : markdown.left(i);
}

QString ReadmeWebView::html(const QString& markdown, const QString& nonce, const Colors& colors, int page,
                           Rendering rendering) {
    const QString style = QString::fromLatin1(kStyleTemplate)
                              .arg(colors.text, colors.muted, colors.codeBackground, colors.preBackground,
                                   colors.border, colors.link,
                                   cssFamily(QApplication::font().family()),
                                   cssFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family()),
                                   colors.scheme)
                              .arg(colors.scrollThumb, colors.selection, markRules(colors.background, page),
                                   QString::number(kMarkSize));
    // One substitution pass, so text inside the markdown is never substituted.
    const QString script = QString::fromLatin1(kScriptTemplate)
                               .arg(escapeForTemplateLiteral(markdown), QString::number(page),
                                    QString::number(kTableCellLimit),
                                    QString::number(kHtmlLimit),
                                    rendering == Rendering::PlainText ? QStringLiteral("true") : QStringLiteral("false"));
    const QString csp = QStringLiteral(
                            "default-src 'none'; script-src 'nonce-%1'; style-src 'nonce-%1'; img-src 'none'; "
                            "font-src 'none'; connect-src 'none'; media-src 'none'; object-src 'none'; "
                            "frame-src 'none'; child-src 'none'; worker-src 'none'; manifest-src 'none'; "
                            "base-uri 'none'; form-action 'none'")
                            .arg(nonce);
    return QStringLiteral("<!DOCTYPE html>\n<html data-page=\"%5\"><head>\n<meta charset=\"utf-8\">\n"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">\n"
                          "<style nonce=\"%2\">%3</style>\n</head><body>\n<div id=\"mark\" aria-hidden=\"true\">"
                          "<i></i><i></i><i></i><i></i><i></i><i></i><i></i><i></i></div>"
                          "<div id=\"root\"></div>\n"
                          "<script nonce=\"%2\">%4</script>\n</body></html>\n")
        .arg(csp, nonce, style, script, QString::number(page));
}

// ---- the view ----------------------------------------------------------------

ReadmeHeightBridge::ReadmeHeightBridge(ReadmeWebView* view) : QObject(view), m_view(view) {}

void ReadmeHeightBridge::report(const QVariant& page, const QVariant& height) {
    const auto number = ReadmeWebView::pageFromMessage(page);
    const auto value = ReadmeWebView::heightFromMessage(height);
    if (!number || !value || !m_view) return;
    // Written after the callback returns, like every height.
    QTimer::singleShot(0, m_view, [view = m_view, n = *number, h = *value] {
        if (view) view->applyHeight(n, h);
    });
}

void ReadmeHeightBridge::painted(const QVariant& page) {
    const auto number = ReadmeWebView::pageFromMessage(page);
    if (!number || !m_view) return;
    QTimer::singleShot(0, m_view, [view = m_view, n = *number] {
        if (view) view->confirmPainted(n);
    });
}

ReadmeWebView::ReadmeWebView(QWidget* parent) : QWebEngineView(parent) {
    auto* page = new ReadmePage(this);
    page->setBackgroundColor(Qt::transparent);
    setPage(page);
    // Only the menu of contextMenuEvent: the engine's own (reload, back,
    // inspect) never shows.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setAcceptDrops(false);
    // The README is read, never typed into: keys stay where they are (the
    // search field), whatever the engine does with its own widgets.
    setFocusPolicy(Qt::NoFocus);
    connect(qApp, &QApplication::focusChanged, this, &ReadmeWebView::refuseFocus);

    m_bridge = new ReadmeHeightBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("heightBridge"), m_bridge);
    page->setWebChannel(m_channel);

    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok) return;
        m_finishedPage = m_pageLoads;
        // A renderer started after the last one ended comes up with the
        // engine's opaque default: the transparent background is set again
        // now that it is there to take it.
        if (m_backgroundLost) {
            m_backgroundLost = false;
            setTransparentBackground();
        }
        sendPageOffset();
        this->page()->runJavaScript(QString::fromLatin1(kHeightQuery),
                                    [view = QPointer<ReadmeWebView>(this)](const QVariant& result) {
                                        const QVariantList values = result.toList();
                                        if (values.size() != 3) return;
                                        const auto number = pageFromMessage(values[0]);
                                        const auto height = heightFromQuery(values[1]);
                                        if (!number || !height) return;
                                        if (view) {
                                            if (values[2].toBool()) view->m_librarylessReloads = 0;
                                            else if (view->reloadWithoutLibraries(*number)) return;
                                        }
                                        QTimer::singleShot(0, view, [view, n = *number, h = *height] {
                                            if (view) view->applyHeight(n, h);
                                        });
                                    });
    });
    // A renderer that ends (killed, out of memory) leaves a blank page behind.
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this] { QTimer::singleShot(0, this, &ReadmeWebView::recoverFromRendererEnd); });
    connect(&Style::instance(), &Style::changed, this, &ReadmeWebView::rebuildForPalette);

    // An empty page at once, so the view can be made hidden before its window
    // is first shown.
    loadPage(QString());
}

ReadmeWebView::~ReadmeWebView() = default;

void ReadmeWebView::setLibraries(const Libraries& libraries) { m_libraries = libraries; }

void ReadmeWebView::setMarkdown(const QString& markdown) {
    if (m_loadedMarkdown && *m_loadedMarkdown == markdown) {
        // The page stays. Its height is told again, for a pane that went back
        // to the start height when the selection changed.
        if (m_heightPage == m_pageLoads)
            QTimer::singleShot(0, this, [this, page = m_pageLoads] {
                if (page == m_pageLoads) Q_EMIT contentHeightChanged(m_contentHeight);
            });
        return;
    }
    m_loadedMarkdown = markdown;
    loadPage(markdown);
}

void ReadmeWebView::loadPage(const QString& markdown, Rendering rendering) {
    // Until the new page shows, the view goes on drawing the one before it;
    // a reload of the same markdown shows the same README meanwhile.
    const bool newContent = m_pageLoads == 0 || markdown != m_pageMarkdown;
    m_pageMarkdown = markdown;
    const Libraries& libraries = m_libraries ? *m_libraries : Libraries::bundled();
    QWebEngineScriptCollection& scripts = page()->scripts();
    scripts.clear();
    // The libraries run in the page's world before its own script, injected by
    // the engine rather than placed in the page's text.
    const auto inject = [&scripts](const QString& name, const QString& source) {
        if (source.isEmpty()) return;
        QWebEngineScript script;
        script.setName(name);
        script.setSourceCode(source);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        scripts.insert(script);
    };
    inject(QStringLiteral("qwebchannel"), webChannelScript());
    inject(QStringLiteral("marked"), libraries.marked);
    inject(QStringLiteral("purify"), libraries.purify);
    m_pageInjectsLibraries = !libraries.marked.isEmpty() && !libraries.purify.isEmpty();
    m_pageRendering = rendering;

    static_cast<ReadmePage*>(page())->expectOwnLoad();
    const int number = ++m_pageLoads;
    watchFrames();
    if (newContent) {
        m_contentPage = number;
        m_rendererEndsInARow = 0;
        // A README that never reaches the view does not keep it out of sight
        // for good: counted from when it was asked for, whatever becomes of
        // its loads (renderers that end, loads that never finish).
        QTimer::singleShot(kPaintedFallbackMs, this, [this, number] { pageOverdue(number); });
    }
    m_pageColors = Colors::current();
    const QString nonce = newNonce();
    // The whole page must fit the engine's limit: the markdown gets what the
    // rest of the page leaves, less a margin.
    const qsizetype frame = encodedPageSize(html(QString(), nonce, m_pageColors, number, rendering));
    const QString fitted = markdownWithinPageBudget(limitedMarkdown(markdown), kPageSizeLimit - frame - 1024);
    setHtml(html(fitted, nonce, m_pageColors, number, rendering), QUrl());
}

void ReadmeWebView::rebuildForPalette() {
    const Colors colors = Colors::current();
    if (colors.text == m_pageColors.text && colors.link == m_pageColors.link && colors.border == m_pageColors.border &&
        colors.background == m_pageColors.background)
        return;
    loadPage(m_pageMarkdown);
}

void ReadmeWebView::recoverFromRendererEnd() {
    // Forget the page, so that any README set from now on loads, and show the
    // current one again on a new renderer. A README on which the renderer
    // ended twice in a row shows as plain text; after four ends it counts as
    // one that cannot be drawn, and the view waits for the next README.
    const QString markdown = m_pageMarkdown;
    m_loadedMarkdown.reset();
    m_heightPage = 0;
    setTransparentBackground();
    m_backgroundLost = true;
    ++m_rendererEndsInARow;
    if (m_rendererEndsInARow > 3) {
        m_loadedMarkdown = markdown;
        giveUp();
        return;
    }
    loadPage(markdown, m_rendererEndsInARow >= 2 ? Rendering::PlainText : Rendering::Markdown);
}

bool ReadmeWebView::reloadWithoutLibraries(int page) {
    // A new renderer can take a page before the engine gave it the page's
    // scripts (seen right after a renderer ended): the README would show as
    // bare text. Such a page loads once more.
    if (page != m_pageLoads || !m_pageInjectsLibraries || m_librarylessReloads >= 2) return false;
    ++m_librarylessReloads;
    loadPage(m_pageMarkdown, m_pageRendering);
    return true;
}

void ReadmeWebView::setTransparentBackground() {
    // The engine gives a new renderer its default, opaque background, and the
    // page skips a colour equal to the one it holds: set another one first.
    page()->setBackgroundColor(QColor(0, 0, 0, 1));
    page()->setBackgroundColor(Qt::transparent);
}

void ReadmeWebView::applyHeight(int page, qreal height) {
    // Only the page loaded last counts: an older page's late reports would
    // size the view to a README that is gone.
    if (page != m_pageLoads) return;
    m_heightPage = page;
    m_contentHeight = height;
    Q_EMIT contentHeightChanged(height);
    // The content may have changed under the offset (and been clamped).
    sendPageOffset();
    // A page seen in the view before its height came shows now, whole.
    if (m_markSeenPage == page) markPainted(page);
}

void ReadmeWebView::confirmPainted(int page) {
    // The page has drawn a frame, which reaches the view on a path of its own:
    // the view looks for the page's mark.
    if (page == m_pageLoads) lookForPage();
}

void ReadmeWebView::watchFrames() {
    // The engine draws into widgets of its own (a new one may come with a new
    // renderer): each frame they render while a page is on its way is one to
    // look at.
    for (QQuickWidget* widget : findChildren<QQuickWidget*>()) {
        if (m_watchedWidgets.contains(widget)) continue;
        m_watchedWidgets.append(widget);
        connect(widget->quickWindow(), &QQuickWindow::afterRendering, this, &ReadmeWebView::frameRendered,
                Qt::DirectConnection);
    }
    m_watchedWidgets.removeAll(nullptr);
}

void ReadmeWebView::frameRendered() {
    // Reading the mark renders a frame itself; and the look is made once the
    // frame is done, never inside its rendering.
    if (m_readingMark || m_lookPosted || m_paintedPage == m_pageLoads) return;
    m_lookPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_lookPosted = false;
        lookForPage();
    });
}

void ReadmeWebView::lookForPage() {
    const int page = m_pageLoads;
    if (m_paintedPage == page) return;
    if (m_markSeenPage != page && drawsMark(page)) m_markSeenPage = page;
    // Shown once its height is there too, so that it never shows cut short
    // at a height of the page before.
    if (m_markSeenPage == page && m_heightPage == page) markPainted(page);
}

void ReadmeWebView::pageOverdue(int contentPage) {
    if (contentPage != m_contentPage || m_paintedPage >= contentPage || m_failedContentPage == contentPage) return;
    // Nothing is drawn while the view is off screen: the time counts again
    // from when it may be.
    if (!isVisible()) {
        QTimer::singleShot(kPaintedFallbackMs, this, [this, contentPage] { pageOverdue(contentPage); });
        return;
    }
    // In the view without a height of its own (a page that never reports):
    // shown at the height it has.
    const int page = m_pageLoads;
    if (m_markSeenPage == page || drawsMark(page)) {
        markPainted(page);
        return;
    }
    giveUp();
}

void ReadmeWebView::giveUp() {
    if (m_paintedPage >= m_contentPage || m_failedContentPage == m_contentPage) return;
    m_failedContentPage = m_contentPage;
    Q_EMIT pageStateChanged();
}

void ReadmeWebView::markPainted(int page) {
    if (page != m_pageLoads || m_paintedPage == page) return;
    m_paintedPage = page;
    m_markSeenPage = page;
    m_rendererEndsInARow = 0;
    sendPageOffset();
    Q_EMIT pageStateChanged();
}

bool ReadmeWebView::drawsMark(int page) {
    // The top-left corner of what the engine's widget holds now (the widget
    // renders its latest frame for it): the page's mark, whatever part of the
    // page the view shows.
    QWidget* drawn = focusProxy();
    if (!drawn || drawn->width() < kMarkCells * kMarkSize || drawn->height() < 1) return false;
    ++m_markReads;
    QImage row(kMarkCells * kMarkSize, 1, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    {
        const QScopedValueRollback<bool> reading(m_readingMark, true);
        QPainter painter(&row);
        drawn->render(&painter, QPoint(), QRegion(row.rect()), QWidget::RenderFlags());
    }
    // Each cell at its middle, along the top line.
    QList<QColor> cells;
    for (int i = 0; i < kMarkCells; ++i) cells.append(row.pixelColor(i * kMarkSize + kMarkSize / 2, 0));
    const auto number = readMark(cells);
    return number && *number == ((page % kMarkCycle) + kMarkCycle) % kMarkCycle;
}

QString ReadmeWebView::selectedText() const { return page()->selectedText(); }

void ReadmeWebView::clearSelection() {
    if (page()->hasSelection()) page()->runJavaScript(QStringLiteral("window.getSelection().removeAllRanges()"));
}

QMenu* ReadmeWebView::makeContextMenu(const QString& selectedText, const QUrl& link, QWidget* parent) {
    const bool webLink = link.isValid() && (link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http"));
    if (selectedText.isEmpty() && !webLink) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("readmeContextMenu"));
    if (!selectedText.isEmpty())
        connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, menu,
                [selectedText] { QGuiApplication::clipboard()->setText(selectedText); });
    if (webLink)
        connect(menu->addAction(QStringLiteral("Copy Link Address")), &QAction::triggered, menu,
                [address = link.toString(QUrl::FullyEncoded)] { QGuiApplication::clipboard()->setText(address); });
    return menu;
}

void ReadmeWebView::contextMenuEvent(QContextMenuEvent* event) {
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    if (!request) return;
    QMenu* menu = makeContextMenu(request->selectedText(), request->linkUrl(), this);
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ReadmeWebView::setPageOffset(int offset) {
    offset = std::max(0, offset);
    if (offset == m_pageOffset) return;
    m_pageOffset = offset;
    // The page on its way takes the offset when it has loaded; the one still
    // drawn meanwhile stays as it is.
    if (m_finishedPage == m_pageLoads) sendPageOffset();
}

void ReadmeWebView::sendPageOffset() {
    // Scrolled by the view only: the page itself takes no wheel and shows no
    // scroll bar (its body hides the overflow).
    page()->runJavaScript(QStringLiteral("window.scrollTo(0, %1)").arg(m_pageOffset));
}

void ReadmeWebView::childEvent(QChildEvent* event) {
    QWebEngineView::childEvent(event);
    // Made whole by now (not yet when it was added).
    if (event->polished()) watchFrames();
    if (event->added() && event->child()->isWidgetType()) {
        auto* child = static_cast<QWidget*>(event->child());
        child->setFocusPolicy(Qt::NoFocus);
        child->installEventFilter(this);
    }
}

void ReadmeWebView::refuseFocus(QWidget* old, QWidget* now) {
    if (!now || (now != this && !isAncestorOf(now))) return;
    // Given back to the widget that had it (the engine focuses its widget when
    // a new renderer comes up), or let go when there is none.
    if (old && old != this && !isAncestorOf(old) && old->window() == window() && old->isVisible())
        old->setFocus(Qt::OtherFocusReason);
    else
        now->clearFocus();
}

bool ReadmeWebView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this) {
        if (event->type() == QEvent::Wheel) return forwardWheel(watched, static_cast<QWheelEvent*>(event));
        if (event->type() == QEvent::MouseButtonPress) Q_EMIT pressed();
    }
    return QWebEngineView::eventFilter(watched, event);
}

bool ReadmeWebView::forwardWheel(QObject* page, QWheelEvent* wheel) {
    // Sideways movement scrolls the page's own wide blocks (tables, code), and
    // so does Shift with a vertical wheel, the desktop's way to scroll
    // sideways with a mouse; everything else moves the pane.
    const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
    const bool shifted = wheel->modifiers() & Qt::ShiftModifier;
    if (shifted && delta.y() != 0 && delta.x() == 0) {
        // Handed to the page as the sideways wheel it stands for.
        const QPoint pixels = wheel->pixelDelta().transposed();
        const QPoint angle = wheel->angleDelta().transposed();
        QWheelEvent sideways(wheel->position(), wheel->globalPosition(), pixels, angle, wheel->buttons(),
                             wheel->modifiers() & ~Qt::ShiftModifier, wheel->phase(), wheel->inverted(),
                             wheel->source());
        QCoreApplication::sendEvent(page, &sideways);
        return true;
    }
    const bool sideways = std::abs(delta.x()) > std::abs(delta.y());
    // A touchpad gesture's begin and end carry no movement of their own: the
    // page sees them too, so that it can follow a gesture that turns sideways.
    const bool gestureEdge = wheel->phase() == Qt::ScrollBegin || wheel->phase() == Qt::ScrollEnd;
    if (sideways) return false;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area) continue;
        QWidget* target = area->viewport();
        const QPointF global = wheel->globalPosition();
        QWheelEvent copy(target->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(),
                         wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(target, &copy);
        return !gestureEdge;
    }
    // No scroll area around: the page does not scroll either.
    return !gestureEdge;
}

}  // namespace velmora::views
