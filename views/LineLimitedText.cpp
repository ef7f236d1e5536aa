/*
 * Draws a text in at most a set number of lines: it wraps at spaces, breaks words wider than the
 * line, and ends with an ellipsis when text remains. The file also provides helpers that strip
 * control characters and build bounded tooltips for outside text. The work runs in stages, each
 * cached on the widget. shaped() splits the text into paragraphs and word segments with x
 * positions for the current font. wrap() groups segments into line ranges for a width.
 * lineCountFor() keeps the last four width-to-count answers for height-for-width, and layoutFor()
 * keeps the final strings for one width. textChanged() drops all of these; shaped() also drops the
 * later ones when the font differs. One-line mode skips wrapping and shrinks the font down to the
 * minimum scale factor before eliding.
 */
#include "LineLimitedText.h"

#include "PlainText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::views {

namespace {

const QChar kEllipsis(0x2026);

// At most this many characters per allowed line are laid out: far more than any
// line of the panel holds, far less than a runaway text.
constexpr int kCharactersPerLine = 1000;

bool isLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// `text` with an ellipsis at its end, cut so that both fit in `width` (no
// limit when negative).
QString elidedWithMark(const QFontMetrics& fm, QString text, int width) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    // Trailing spaces go first so the mark sits against the last word; with no limit, or when
    // everything fits, the whole text gets the mark.
    if (width < 0 || fm.horizontalAdvance(text + kEllipsis) <= width) return text + kEllipsis;
    text = fm.elidedText(text, Qt::ElideRight, width);
    // When elidedText() cut, its result already ends in an ellipsis. Otherwise it returned the
    // text whole, and characters come off the end until text plus mark fit, taking both halves of
    // a surrogate pair together.
    if (text.endsWith(kEllipsis)) return text;
    while (!text.isEmpty() && fm.horizontalAdvance(text + kEllipsis) > width) {
        text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
    }
    return text + kEllipsis;
}

// Scripts whose width is the sum of their characters' advances (no shaping
// that changes widths beyond kerning): Latin, Greek, Cyrillic and the CJK
// ideographs, kana and Hangul syllables.
bool isSimpleCharacter(char16_t u) {
    return u < 0x0590 || (u >= 0x1E00 && u < 0x2000) || (u >= 0x2000 && u < 0x2E80 && !(u >= 0x200B && u <= 0x200F)) ||
           (u >= 0x3000 && u < 0xA000) || (u >= 0xAC00 && u < 0xD7A4) || (u >= 0xFF00 && u < 0xFFF0);
}

// Advances of the characters of one font, looked up once each: measuring a
// text is then a sum, with no shaping.
struct AdvanceTable {
    QFontMetricsF metrics;
    // ASCII advances are measured up front into an array; other code units are measured on first
    // use and kept in the hash.
    qreal ascii[128];
    QHash<char16_t, qreal> others;

    explicit AdvanceTable(const QFont& font) : metrics(font) {
        for (int c = 0; c < 128; ++c) ascii[c] = metrics.horizontalAdvance(QChar(c));
    }
    qreal advance(char16_t u) {
        if (u < 128) return ascii[u];
        auto it = others.constFind(u);
        if (it != others.constEnd()) return *it;
        const qreal a = metrics.horizontalAdvance(QChar(u));
        others.insert(u, a);
        return a;
    }
};

AdvanceTable& advanceTable(const QFont& font) {
    // A handful of fonts in the whole application; main thread only.
    static QHash<QString, std::shared_ptr<AdvanceTable>> tables;
    // Keyed by QFont::key(), so fonts that differ in any attribute get their own table; tables are
    // never removed.
    const QString key = font.key();
    auto it = tables.find(key);
    if (it == tables.end()) it = tables.insert(key, std::make_shared<AdvanceTable>(font));
    return **it;
}

// x of every character boundary of `text` when all its characters are simple;
// false otherwise.
bool simplePrefixWidths(const QFont& font, const QString& text, QList<qreal>& prefix) {
    // One character outside the simple ranges, or any surrogate, sends the caller to QTextLayout
    // shaping instead.
    for (QChar c : text)
        if (!isSimpleCharacter(c.unicode()) || c.isSurrogate()) return false;
    AdvanceTable& table = advanceTable(font);
    // prefix[i] is the x before character i: "ab" with advances 6 and 7 gives 0, 6, 13.
    prefix.resize(text.size() + 1);
    qreal x = 0;
    prefix[0] = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        x += table.advance(text.at(i).unicode());
        prefix[i + 1] = x;
    }
    return true;
}

std::optional<qreal> simpleTextWidth(const QFont& font, const QString& text) {
    for (QChar c : text)
        if (!isSimpleCharacter(c.unicode()) || c.isSurrogate()) return std::nullopt;
    AdvanceTable& table = advanceTable(font);
    qreal x = 0;
    for (QChar c : text) x += table.advance(c.unicode());
    return x;
}

}  // namespace

QColor Tint::resolve() const {
    QColor c;
    switch (kind) {
    case Kind::Foreground: c = Style::foreground(level); break;
    case Kind::System: c = Style::color(system); break;
    case Kind::Fixed: c = fixed; break;
    }
    // Opacity scales the base colour's own alpha: a colour at alpha 0.5 with opacity 0.5 ends at
    // 0.25.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QString withoutControlCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // After ESC [, everything up to and including the first byte in the final-byte range is
        // skipped: the while loop stops on that byte and the for loop's ++i steps past it. An ESC
        // without [ falls through and is dropped with the other controls.
        if (u == 0x1b && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('[')) {
            // A terminal colour sequence: ESC [ parameters final byte.
            i += 2;
            while (i < text.size() && !(text.at(i).unicode() >= 0x40 && text.at(i).unicode() <= 0x7e)) ++i;
            continue;
        }
        // Newlines survive for the line-limited view; tabs become single spaces.
        if (u == u'\n') {
            out.append(c);
        } else if (u == u'\t') {
            out.append(QLatin1Char(' '));
        } else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || (u >= 0x202a && u <= 0x202e) ||
                   (u >= 0x2066 && u <= 0x2069) || u == 0x200e || u == 0x200f) {
            // The remaining C0 and C1 controls and the listed format characters are dropped.
            continue;
        } else {
            out.append(c);
        }
    }
    return out;
}

QString statusToolTip(const QString& text) {
    // Only twice the limit is cleaned, which bounds the work on huge texts. A text longer than
    // twice the limit is always cut and marked, even when cleaning shrank its prefix below the
    // limit.
    QString shown = withoutControlCharacters(text.left(kToolTipCharacters * 2));
    if (shown.size() > kToolTipCharacters || text.size() > kToolTipCharacters * 2) {
        shown.truncate(kToolTipCharacters);
        shown += kEllipsis;
    }
    return escapedToolTip(shown);
}

LineLimitedText::LineLimitedText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    // Fixed height until setMaximumLines() chooses height-for-width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(text.left(kToolTipCharacters));
}

LineLimitedText::~LineLimitedText() = default;

void LineLimitedText::textChanged() {
    // The shaped text, the line counts and the layout all derive from the text, so all three go,
    // then geometry and paint are refreshed.
    m_shaped.reset();
    m_lineCounts.clear();
    m_layout.reset();
    updateGeometry();
    update();
}

void LineLimitedText::setText(const QString& text) {
    // Setting the same text keeps every cache.
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text.left(kToolTipCharacters));
    textChanged();
}

void LineLimitedText::setTint(const Tint& tint) {
    m_tint = tint;
    update();
}

void LineLimitedText::setMaximumLines(int lines) {
    // A negative count becomes 0, which layoutText(), shaped() and wrap() treat as no limit.
    m_maximumLines = std::max(0, lines);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_maximumLines != 1);
    // A fixed policy would cap the height at the one-line size hint.
    policy.setVerticalPolicy(m_maximumLines == 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    setSizePolicy(policy);
    textChanged();
}

void LineLimitedText::setFillsWidth(bool fill) {
    m_fillWidth = fill;
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    setSizePolicy(policy);
    updateGeometry();
}

void LineLimitedText::setTextAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void LineLimitedText::setMinimumScaleFactor(qreal factor) {
    // Clamped to 0.1 to 1.0; at 1.0 layoutFor() never shrinks, since it checks for less than 1.
    m_minimumScaleFactor = std::clamp(factor, 0.1, 1.0);
    textChanged();
}

void LineLimitedText::setAction(std::function<void()> action) { m_action = std::move(action); }

QString LineLimitedText::layoutText() const {
    QString text = m_text;
    if (m_maximumLines > 0) {
        const qsizetype limit = qsizetype(m_maximumLines) * kCharactersPerLine;
        // Example: with 3 lines the limit is 3000, so a longer text keeps 3001 characters.
        // layoutFor() then reports overflow because m_text is longer than this result.
        if (text.size() > limit) text.truncate(limit + 1);  // one more: the layout sees there is more
    }
    for (QChar& c : text) {
        // In one-line mode breaks become spaces and the text stays one paragraph; otherwise they
        // become the separator that shaped() splits on.
        if (isLineBreak(c)) c = m_maximumLines == 1 ? QChar(u' ') : QChar(QChar::LineSeparator);
        else if (c == QLatin1Char('\t')) c = QLatin1Char(' ');
    }
    return text;
}

qreal LineLimitedText::Paragraph::xAt(int position) const {
    // The prefix table is clamped to its ends. The shaped path reads x along the single unwrapped
    // line, and a paragraph with neither gives 0.
    if (!prefix.isEmpty()) return prefix.at(std::clamp<qsizetype>(position, 0, prefix.size() - 1));
    if (!shaped || shaped->lineCount() == 0) return 0;
    return shaped->lineAt(0).cursorToX(position);
}

const LineLimitedText::Shaped& LineLimitedText::shaped() const {
    const QFont current = font();
    // Reused only while the font is unchanged; any other font rebuilds everything.
    if (m_shaped && m_shaped->font == current) return *m_shaped;
    // The line counts and the layout derive from the shaped text, so they are dropped with it.
    m_lineCounts.clear();
    m_layout.reset();
    Shaped shaped;
    shaped.font = current;
    const QFontMetrics fm(current);
    shaped.lineHeight = fm.height();
    const QString text = layoutText();
    if (m_maximumLines == 1) {
        Paragraph paragraph;
        paragraph.text = text;
        shaped.paragraphs.append(paragraph);
        // One-line mode needs no segments, only the natural width, summed from the advance table
        // when every character is simple.
        const std::optional<qreal> simple = simpleTextWidth(current, text);
        shaped.naturalWidth = simple ? int(std::ceil(*simple)) : fm.horizontalAdvance(text);
        m_shaped = std::move(shaped);
        return *m_shaped;
    }
    const QStringList paragraphs = text.split(QChar::LineSeparator);
    // Keeping one paragraph beyond the limit is enough to show there is more, and cut records that
    // later ones were dropped. Example: a limit of 2 with 5 paragraphs keeps 3, and cut is true.
    const qsizetype keep = m_maximumLines > 0 ? std::min<qsizetype>(paragraphs.size(), m_maximumLines + 1)
                                              : paragraphs.size();
    shaped.cut = keep < paragraphs.size();
    qreal natural = 0;
    for (qsizetype p = 0; p < keep; ++p) {
        Paragraph paragraph;
        paragraph.text = paragraphs.at(p);
        if (!simplePrefixWidths(current, paragraph.text, paragraph.prefix)) {
            paragraph.shaped = std::make_shared<QTextLayout>(paragraph.text, current);
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            paragraph.shaped->setTextOption(option);
            paragraph.shaped->beginLayout();
            QTextLine line = paragraph.shaped->createLine();
            // NoWrap and a huge line width keep the paragraph on one line, so cursorToX() gives
            // plain x offsets along it.
            if (line.isValid()) line.setLineWidth(1e9);
            paragraph.shaped->endLayout();
        }
        const QString& t = paragraph.text;
        const int n = int(t.size());
        int i = 0;
        while (i < n && t.at(i).isSpace()) ++i;  // leading spaces belong to the first word
        int start = 0;
        // Each segment is a word followed by its spaces: start to wordEnd is the word, wordEnd to
        // end the spaces. Example: "ab  cd" gives (0, 2, 4) and (4, 6, 6).
        while (start < n) {
            Segment segment;
            segment.start = start;
            int j = i;
            while (j < n && !t.at(j).isSpace()) ++j;
            segment.wordEnd = j;
            while (j < n && t.at(j).isSpace()) ++j;
            segment.end = j;
            segment.x = paragraph.xAt(segment.start);
            segment.wordX = paragraph.xAt(segment.wordEnd);
            // The natural width is the widest paragraph measured to the end of its last word, so
            // trailing spaces do not count.
            natural = std::max(natural, segment.wordX);
            paragraph.segments.append(segment);
            start = i = j;
        }
        shaped.paragraphs.append(paragraph);
    }
    shaped.naturalWidth = int(std::ceil(natural));
    m_shaped = std::move(shaped);
    return *m_shaped;
}

QList<LineLimitedText::LineRange> LineLimitedText::wrap(int width) const {
    const Shaped& s = shaped();
    QList<LineRange> lines;
    // One line past the limit is enough for layoutFor() to detect overflow without wrapping the
    // whole text.
    const int cap = m_maximumLines > 0 ? m_maximumLines + 1 : std::numeric_limits<int>::max();
    // A zero or negative width means no limit.
    const qreal limit = width > 0 ? qreal(width) : 1e12;
    for (int p = 0; p < s.paragraphs.size() && lines.size() < cap; ++p) {
        const Paragraph& paragraph = s.paragraphs.at(p);
        if (paragraph.segments.isEmpty()) {
            // An empty paragraph still takes a line, which keeps blank lines.
            lines.append({p, 0, 0});
            continue;
        }
        bool open = false;
        LineRange current{p, 0, 0};
        qreal lineX = 0;
        for (const Segment& segment : paragraph.segments) {
            if (lines.size() >= cap) break;
            // Only the word's end is compared, so trailing spaces never force a wrap. Example:
            // limit 100, a line starting at x 0, and a word ending at 130 close the line, and the
            // word opens the next one at its own x.
            if (open && segment.wordX - lineX > limit) {
                lines.append(current);
                open = false;
            }
            if (lines.size() >= cap) break;
            if (!open) {
                current = {p, segment.start, segment.end};
                lineX = segment.x;
                open = true;
            } else {
                current.end = segment.end;
            }
            // Each emitted piece holds at least one character (c - 1 > from), so even a single
            // character wider than the line moves the break forward.
            if (segment.wordX - lineX > limit) {
                // A word wider than the line: broken between characters.
                int from = segment.start;
                qreal fromX = segment.x;
                for (int c = segment.start + 1; c <= segment.wordEnd && lines.size() < cap; ++c) {
                    const qreal x = paragraph.xAt(c);
                    if (x - fromX > limit && c - 1 > from) {
                        lines.append({p, from, c - 1});
                        from = c - 1;
                        fromX = paragraph.xAt(from);
                    }
                }
                // The rest of the broken word and its spaces open the current line, which is
                // measured from fromX.
                current = {p, from, segment.end};
                lineX = fromX;
            }
        }
        if (open && lines.size() < cap) lines.append(current);
    }
    // An empty text still gives one empty line.
    if (lines.isEmpty()) lines.append({0, 0, 0});
    return lines;
}

int LineLimitedText::lineCountFor(int width) const {
    if (m_maximumLines == 1) return 1;
    // Calling shaped() first clears m_lineCounts on a font change before they are read.
    shaped();
    for (const auto& [w, count] : std::as_const(m_lineCounts))
        if (w == width) return count;
    int count = int(wrap(width).size());
    // wrap() can return one more line than the limit, so the count is clipped.
    if (m_maximumLines > 0) count = std::min(count, m_maximumLines);
    // Four entries, oldest dropped first, for the few widths a layout pass tries in turn.
    if (m_lineCounts.size() >= 4) m_lineCounts.removeFirst();
    m_lineCounts.append({width, count});
    return count;
}

const LineLimitedText::Layout& LineLimitedText::layoutFor(int width) const {
    const Shaped& s = shaped();
    // shaped() runs before this check, so a font change has already dropped the cached layout.
    if (m_layout && m_layout->width == width) return *m_layout;
    Layout layout;
    layout.width = width;
    layout.font = s.font;
    layout.lineHeight = s.lineHeight;
    const bool bounded = width > 0;

    if (m_maximumLines == 1) {
        const QString& text = s.paragraphs.first().text;
        QFontMetrics fm(layout.font);
        int natural = s.naturalWidth;
        if (bounded && natural > width && m_minimumScaleFactor < 1.0) {
            // Shrink in whole pixels, never below the factor, before cutting.
            const int size = layout.font.pixelSize() > 0 ? layout.font.pixelSize() : QFontInfo(layout.font).pixelSize();
            const int smallest = int(std::ceil(size * m_minimumScaleFactor));
            for (int px = size - 1; px >= smallest && natural > width; --px) {
                layout.font.setPixelSize(px);
                fm = QFontMetrics(layout.font);
                natural = fm.horizontalAdvance(text);
            }
        }
        // Elided only if the text is still too wide at the smallest allowed size.
        const QString shown = bounded && natural > width ? fm.elidedText(text, Qt::ElideRight, width) : text;
        layout.lines = {shown};
        layout.lineWidths = {shown == text ? natural : fm.horizontalAdvance(shown)};
        m_layout = std::move(layout);
        return *m_layout;
    }

    const QFontMetrics fm(layout.font);
    QList<LineRange> ranges = wrap(width);
    const bool overflow =
        m_maximumLines > 0 && (ranges.size() > m_maximumLines || s.cut || m_text.size() > layoutText().size());
    if (m_maximumLines > 0 && ranges.size() > m_maximumLines) ranges.resize(m_maximumLines);
    for (const LineRange& range : ranges) {
        QString line = s.paragraphs.at(range.paragraph).text.mid(range.start, range.end - range.start);
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        layout.lines.append(line);
    }
    if (overflow) {
        // More text than lines: the last line shows what fits of the rest of its
        // paragraph and an ellipsis.
        const LineRange& last = ranges.back();
        // The last line is rebuilt from its start to the end of its paragraph, bounded to
        // kCharactersPerLine. elidedWithMark() then fills the line with as much as fits and puts
        // the mark at its end.
        const QString rest = s.paragraphs.at(last.paragraph).text.mid(last.start, kCharactersPerLine);
        layout.lines.back() = elidedWithMark(fm, rest, bounded ? width : -1);
    }
    // Widths are measured from the final strings so that paint can align each line.
    for (const QString& line : std::as_const(layout.lines)) layout.lineWidths.append(fm.horizontalAdvance(line));
    m_layout = std::move(layout);
    return *m_layout;
}

QStringList LineLimitedText::visibleLines() const { return layoutFor(width()).lines; }

qreal LineLimitedText::effectivePixelSize() const {
    const QFont f = layoutFor(width()).font;
    return f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
}

QSize LineLimitedText::sizeHint() const {
    const Shaped& s = shaped();
    // One pixel over the natural width, capped at 4000. With no width known, the height counts
    // paragraphs up to the limit, not wrapped lines.
    const int width = std::min(s.naturalWidth + 1, 4000);
    if (m_maximumLines == 1) return QSize(width, s.lineHeight);
    int lines = int(s.paragraphs.size());
    if (m_maximumLines > 0) lines = std::min(lines, m_maximumLines);
    return QSize(width, std::max(1, lines) * s.lineHeight);
}

QSize LineLimitedText::minimumSizeHint() const {
    const Shaped& s = shaped();
    const int natural = std::min(s.naturalWidth + 1, 4000);
    const int minimum =
        m_fillWidth && m_maximumLines != 1 ? 0 : std::min(natural, QFontMetrics(font()).horizontalAdvance(kEllipsis) + 1);
    return QSize(minimum, s.lineHeight);
}

bool LineLimitedText::hasHeightForWidth() const { return m_maximumLines != 1; }

int LineLimitedText::heightForWidth(int width) const { return lineCountFor(width) * shaped().lineHeight; }

void LineLimitedText::paintEvent(QPaintEvent*) {
    const Layout& layout = layoutFor(width());
    QPainter painter(this);
    painter.setFont(layout.font);
    painter.setPen(m_tint.resolve());
    const QFontMetrics fm(layout.font);
    // One-line texts are centred vertically in their rectangle.
    int y = m_maximumLines == 1 ? (height() - layout.lineHeight) / 2 : 0;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        int x = 0;
        const int lineWidth = layout.lineWidths.value(i);
        if (m_alignment & Qt::AlignHCenter) x = (width() - lineWidth) / 2;
        else if (bool(m_alignment & Qt::AlignRight) != rightToLeft) x = width() - lineWidth;
        // The baseline is one ascent below the top of each line.
        painter.drawText(x, y + fm.ascent(), layout.lines.at(i));
        y += layout.lineHeight;
    }
}

void LineLimitedText::mousePressEvent(QMouseEvent* event) {
    // Without an action, or for other buttons, the press goes on to the base class and through it
    // to the parent.
    if (!m_action || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    event->accept();
}

void LineLimitedText::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_action || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    event->accept();
    // A release outside the widget cancels the click.
    if (!rect().contains(event->position().toPoint())) return;
    // The action may rebuild the view that holds this text: nothing of this
    // object is touched after it.
    const auto action = m_action;
    action();
}

void LineLimitedText::changeEvent(QEvent* event) {
    // A font change drops the shaped text and both later caches, and also updates geometry, which
    // shaped()'s own font check would not do.
    if (event->type() == QEvent::FontChange) textChanged();
    QWidget::changeEvent(event);
}


}  // namespace velmora::views
