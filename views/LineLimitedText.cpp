#include "LineLimitedText.h"

#include "PlainText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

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
    if (width < 0 || fm.horizontalAdvance(text + kEllipsis) <= width) return text + kEllipsis;
    text = fm.elidedText(text, Qt::ElideRight, width);
    if (text.endsWith(kEllipsis)) return text;
    while (!text.isEmpty() && fm.horizontalAdvance(text + kEllipsis) > width) {
        text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
    }
    return text + kEllipsis;
}

}  // namespace

QColor Tint::resolve() const {
    QColor c;
    switch (kind) {
    case Kind::Foreground: c = Style::foreground(level); break;
    case Kind::System: c = Style::color(system); break;
    case Kind::Fixed: c = fixed; break;
    }
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QString withoutControlCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == 0x1b && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('[')) {
            // A terminal colour sequence: ESC [ parameters final byte.
            i += 2;
            while (i < text.size() && !(text.at(i).unicode() >= 0x40 && text.at(i).unicode() <= 0x7e)) ++i;
            continue;
        }
        if (u == u'\n') {
            out.append(c);
        } else if (u == u'\t') {
            out.append(QLatin1Char(' '));
        } else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || (u >= 0x202a && u <= 0x202e) ||
                   (u >= 0x2066 && u <= 0x2069) || u == 0x200e || u == 0x200f) {
            continue;
        } else {
            out.append(c);
        }
    }
    return out;
}

QString statusToolTip(const QString& text) {
    QString shown = withoutControlCharacters(text.left(kToolTipCharacters * 2));
    if (shown.size() > kToolTipCharacters || text.size() > kToolTipCharacters * 2) {
        shown.truncate(kToolTipCharacters);
        shown += kEllipsis;
    }
    return escapedToolTip(shown);
}

LineLimitedText::LineLimitedText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(text.left(kToolTipCharacters));
}

LineLimitedText::~LineLimitedText() = default;

void LineLimitedText::textChanged() {
    m_layout = Layout();
    m_naturalWidth.reset();
    updateGeometry();
    update();
}

void LineLimitedText::setText(const QString& text) {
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
    m_layout = Layout();
    update();
}

void LineLimitedText::setMinimumScaleFactor(qreal factor) {
    m_minimumScaleFactor = std::clamp(factor, 0.1, 1.0);
    textChanged();
}

void LineLimitedText::setAction(std::function<void()> action) { m_action = std::move(action); }

QString LineLimitedText::layoutText() const {
    QString text = m_text;
    if (m_maximumLines > 0) {
        const qsizetype limit = qsizetype(m_maximumLines) * kCharactersPerLine;
        if (text.size() > limit) text.truncate(limit + 1);  // one more: the layout sees there is more
    }
    for (QChar& c : text) {
        if (isLineBreak(c)) c = m_maximumLines == 1 ? QChar(u' ') : QChar(QChar::LineSeparator);
        else if (c == QLatin1Char('\t')) c = QLatin1Char(' ');
    }
    return text;
}

const LineLimitedText::Layout& LineLimitedText::layoutFor(int width) const {
    if (width == m_layout.width && m_layout.font == font()) return m_layout;
    Layout layout;
    layout.width = width;
    layout.font = font();
    const QString text = layoutText();
    const bool bounded = width > 0;

    if (m_maximumLines == 1) {
        QFontMetrics fm(layout.font);
        int natural = fm.horizontalAdvance(text);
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
        const QString shown = bounded && natural > width ? fm.elidedText(text, Qt::ElideRight, width) : text;
        layout.lines = {shown};
        layout.lineWidths = {fm.horizontalAdvance(shown)};
        layout.lineHeight = fm.height();
        layout.height = fm.height();
        m_layout = layout;
        return m_layout;
    }

    QFontMetrics fm(layout.font);
    layout.lineHeight = fm.height();
    QTextLayout textLayout(text, layout.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    textLayout.setTextOption(option);
    textLayout.beginLayout();
    const qreal lineWidth = bounded ? qreal(width) : 1e9;
    int consumed = 0;
    int lastStart = 0;
    while (m_maximumLines == 0 || layout.lines.size() < m_maximumLines) {
        QTextLine line = textLayout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(lineWidth);
        QString part = text.mid(line.textStart(), line.textLength());
        lastStart = line.textStart();
        consumed = line.textStart() + line.textLength();
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace())) part.chop(1);
        layout.lines.append(part);
    }
    textLayout.endLayout();
    if (layout.lines.isEmpty()) layout.lines.append(QString());

    if (consumed < text.size() && m_maximumLines > 0) {
        // More text than lines: the last line shows what fits of the rest of the
        // text (up to its next line break) and an ellipsis.
        QString rest = text.mid(lastStart, kCharactersPerLine);
        const qsizetype lineBreak = rest.indexOf(QChar::LineSeparator);
        if (lineBreak >= 0) rest.truncate(lineBreak);
        layout.lines.back() = elidedWithMark(fm, rest, bounded ? width : -1);
    }
    for (const QString& line : layout.lines) layout.lineWidths.append(fm.horizontalAdvance(line));
    layout.height = int(layout.lines.size()) * layout.lineHeight;
    m_layout = layout;
    return m_layout;
}

QStringList LineLimitedText::visibleLines() const { return layoutFor(width()).lines; }

qreal LineLimitedText::effectivePixelSize() const {
    const QFont f = layoutFor(width()).font;
    return f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
}

QSize LineLimitedText::sizeHint() const {
    if (!m_naturalWidth) {
        const QString text = layoutText();
        QFontMetrics fm(font());
        int widest = 0;
        for (const QString& line : text.split(QChar::LineSeparator)) widest = std::max(widest, fm.horizontalAdvance(line));
        m_naturalWidth = std::min(widest + 1, 4000);
    }
    const int height = m_maximumLines == 1 ? QFontMetrics(font()).height() : heightForWidth(*m_naturalWidth);
    return QSize(*m_naturalWidth, height);
}

QSize LineLimitedText::minimumSizeHint() const {
    QFontMetrics fm(font());
    const int natural = sizeHint().width();
    const int minimum = m_fillWidth && m_maximumLines != 1 ? 0 : std::min(natural, fm.horizontalAdvance(kEllipsis) + 1);
    return QSize(minimum, fm.height());
}

bool LineLimitedText::hasHeightForWidth() const { return m_maximumLines != 1; }

int LineLimitedText::heightForWidth(int width) const {
    if (m_maximumLines == 1) return QFontMetrics(font()).height();
    return layoutFor(width).height;
}

void LineLimitedText::paintEvent(QPaintEvent*) {
    const Layout& layout = layoutFor(width());
    QPainter painter(this);
    painter.setFont(layout.font);
    painter.setPen(m_tint.resolve());
    const QFontMetrics fm(layout.font);
    // One-line texts are centred vertically in their rectangle.
    int y = m_maximumLines == 1 ? (height() - layout.lineHeight) / 2 : 0;
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        int x = 0;
        const int lineWidth = layout.lineWidths.value(i);
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        if (m_alignment & Qt::AlignHCenter) x = (width() - lineWidth) / 2;
        else if (bool(m_alignment & Qt::AlignRight) != rightToLeft) x = width() - lineWidth;
        painter.drawText(x, y + fm.ascent(), layout.lines.at(i));
        y += layout.lineHeight;
    }
}

void LineLimitedText::mousePressEvent(QMouseEvent* event) {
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
    if (!rect().contains(event->position().toPoint())) return;
    // The action may rebuild the view that holds this text: nothing of this
    // object is touched after it.
    const auto action = m_action;
    action();
}

void LineLimitedText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) textChanged();
    QWidget::changeEvent(event);
}

void LineLimitedText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
}

}  // namespace velmora::views
