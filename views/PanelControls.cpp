/*
 * Paints the panel's small chrome controls by hand, reading colours from Style at each paint so
 * that a palette switch needs only a repaint. ChipButton measures itself from its Look (a fixed
 * frame, or symbol, title and padding) and paints the same content centred. StarterButton lays out
 * a symbol column, an elided title and a trailing chevron inside fixed padding. Divider fills its
 * one-point strip. setForeground stores a level on the widget as a dynamic property, and restyle()
 * finds every marked widget and recolours its palette after the style changes.
 */
#include "PanelControls.h"

#include "Icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmora::views {

namespace {

// Dynamic property name holding a Foreground level as an int; its presence is how restyle() tells
// which widgets were coloured by setForeground().
const char* const kForegroundProperty = "velmoraForeground";

// The fill of filled chips: the primary foreground with its alpha replaced, not scaled, by 0.1,
// read afresh at each call so it follows the current palette.
QColor tenPercentPrimary() {
    QColor c = Style::foreground(Foreground::Primary);
    c.setAlphaF(0.1);
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------

ChipButton::ChipButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Both calls are needed: updateGeometry lets the layout pick up a size hint that depends on the
// look, and update repaints with the new colours and symbol.
void ChipButton::setLook(const Look& look) {
    m_look = look;
    updateGeometry();
    update();
}

QSize ChipButton::sizeHint() const {
    // A valid frame overrides measuring entirely, padding included; paintEvent then centres the
    // content in it.
    if (m_look.frame.isValid()) return m_look.frame;
    const QFontMetrics fm(m_look.font);
    int w = 0;
    int h = 0;
    // Width sums symbol, spacing (only when both parts are present) and text advance; height is
    // the taller part. Example: symbol 9, spacing 4, text 30 wide and 14 high, padding 7/4 gives
    // 9+4+30+14 = 57 by 14+8 = 22.
    if (!m_look.symbol.isEmpty()) {
        w += m_look.symbolSize;
        h = m_look.symbolSize;
    }
    if (!text().isEmpty()) {
        if (w > 0) w += m_look.spacing;
        w += fm.horizontalAdvance(text());
        h = std::max(h, fm.height());
    }
    return {w + m_look.padding.left() + m_look.padding.right(), h + m_look.padding.top() + m_look.padding.bottom()};
}

void ChipButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (m_look.filled) {
        // A negative radius becomes half the height, giving round ends at whatever height the
        // widget has.
        const qreal radius = m_look.cornerRadius < 0 ? r.height() / 2 : m_look.cornerRadius;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        p.fillPath(path, tenPercentPrimary());
    }
    QColor fg = Style::foreground(m_look.foreground);
    // Disabled overrides the look's level; pressed then dims whichever colour was chosen to 60 %
    // of its alpha.
    if (!isEnabled()) fg = Style::foreground(Foreground::Quaternary);
    if (isDown()) fg.setAlphaF(fg.alphaF() * 0.6);

    const QFontMetrics fm(m_look.font);
    // Content width is measured as in sizeHint but without padding, so symbol and title are
    // centred horizontally as one group.
    int contentWidth = 0;
    if (!m_look.symbol.isEmpty()) contentWidth += m_look.symbolSize;
    if (!text().isEmpty()) contentWidth += (contentWidth ? m_look.spacing : 0) + fm.horizontalAdvance(text());
    qreal x = (r.width() - contentWidth) / 2;
    if (!m_look.symbol.isEmpty()) {
        const qreal dpr = devicePixelRatioF();
        // Rendered at device-pixel size and tagged with the ratio, so it covers symbolSize logical
        // pixels yet stays sharp on high-density screens.
        QPixmap pixmap = symbolPixmap(m_look.symbol, qRound(m_look.symbolSize * dpr), fg);
        pixmap.setDevicePixelRatio(dpr);
        // On whole device pixels: a small symbol placed between them blurs.
        const auto snap = [dpr](qreal v) { return std::round(v * dpr) / dpr; };
        p.drawPixmap(QPointF(snap(x), snap((r.height() - m_look.symbolSize) / 2)), pixmap);
        x += m_look.symbolSize + m_look.spacing;
    }
    if (!text().isEmpty()) {
        p.setFont(m_look.font);
        p.setPen(fg);
        // The text runs from x to the right edge and is centred over the full height; padding
        // counts only in the size hint.
        p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text());
    }
}

// ---------------------------------------------------------------------------

namespace {
// StarterButton's layout in logical pixels: padding, the gap between parts, the width of the
// symbol column (the symbol is centred in it) and the two symbol sizes.
constexpr int kStarterPadH = 9;
constexpr int kStarterPadV = 6;
constexpr int kStarterSpacing = 8;
constexpr int kStarterSymbolColumn = 14;
constexpr int kStarterSymbolSize = 10;
constexpr int kStarterChevronSize = 8;
}  // namespace

StarterButton::StarterButton(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol) {
    setText(title);
    setFont(Style::systemFont(11));
    setFocusPolicy(Qt::NoFocus);
    // Expanding horizontally so the button fills its row; a title that doesn't fit is elided in
    // paintEvent.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

QSize StarterButton::sizeHint() const {
    const QFontMetrics fm(font());
    // Height fits the taller of font and symbol; width adds padding, symbol column, two gaps, the
    // whole title and the chevron.
    const int h = std::max(fm.height(), kStarterSymbolSize) + 2 * kStarterPadV;
    const int w = 2 * kStarterPadH + kStarterSymbolColumn + kStarterSpacing + fm.horizontalAdvance(text()) +
                  kStarterSpacing + kStarterChevronSize;
    return {w, h};
}

QSize StarterButton::minimumSizeHint() const {
    const QSize hint = sizeHint();
    // The minimum leaves out the title entirely, so a narrow layout may shrink the button until
    // only symbol and chevron show; the height stays that of sizeHint.
    return {2 * kStarterPadH + kStarterSymbolColumn + 2 * kStarterSpacing + kStarterChevronSize, hint.height()};
}

void StarterButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    // r is the content rect inside the padding; QRect::right() is one less than left plus width,
    // hence the +1 when aligning to the right edge below.
    const QRect r = rect().adjusted(kStarterPadH, kStarterPadV, -kStarterPadH, -kStarterPadV);
    // Pressed dims all three colours to 60 % of their alpha, through tinted().
    const qreal pressed = isDown() ? 0.6 : 1.0;
    auto tinted = [pressed](Foreground level) {
        QColor c = Style::foreground(level);
        c.setAlphaF(c.alphaF() * pressed);
        return c;
    };

    QPixmap symbol = symbolPixmap(m_symbol, qRound(kStarterSymbolSize * dpr), tinted(Foreground::Secondary));
    symbol.setDevicePixelRatio(dpr);
    p.drawPixmap(QPointF(r.left() + (kStarterSymbolColumn - kStarterSymbolSize) / 2.0,
                         r.top() + (r.height() - kStarterSymbolSize) / 2.0),
                 symbol);

    QPixmap chevron = symbolPixmap(QStringLiteral("chevron.right"), qRound(kStarterChevronSize * dpr),
                                   tinted(Foreground::Tertiary));
    chevron.setDevicePixelRatio(dpr);
    p.drawPixmap(QPointF(r.right() + 1 - kStarterChevronSize, r.top() + (r.height() - kStarterChevronSize) / 2.0),
                 chevron);

    const int textLeft = r.left() + kStarterSymbolColumn + kStarterSpacing;
    const int textRight = r.right() + 1 - kStarterChevronSize - kStarterSpacing;
    // Clamped at zero so that a button narrower than its fixed parts elides the title to nothing
    // instead of getting a negative width.
    const QRect textRect(textLeft, r.top(), std::max(0, textRight - textLeft), r.height());
    const QFontMetrics fm(font());
    p.setFont(font());
    p.setPen(tinted(Foreground::Primary));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(text(), Qt::ElideRight, textRect.width()));
}

// ---------------------------------------------------------------------------

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    // Decorative only: clicks pass through to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = Style::foreground(Foreground::Primary);
    // The same 10 % primary as filled chips, reread at each paint so it follows the palette.
    c.setAlphaF(0.1);
    p.fillRect(rect(), c);
}

// ---------------------------------------------------------------------------

void setForeground(QWidget* widget, Foreground level) {
    // Stored as an int so the QVariant needs no registered enum type; restyle() converts it back.
    widget->setProperty(kForegroundProperty, int(level));
    QPalette palette = widget->palette();
    const QColor c = Style::foreground(level);
    // Both roles are set: labels draw with WindowText, editable text widgets with Text.
    palette.setColor(QPalette::WindowText, c);
    palette.setColor(QPalette::Text, c);
    widget->setPalette(palette);
}

void restyle(QWidget* root) {
    // findChildren searches recursively, so every descendant is covered, not just direct children.
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        const QVariant level = w->property(kForegroundProperty);
        if (level.isValid()) setForeground(w, Foreground(level.toInt()));
    }
    // The root is checked separately since findChildren doesn't return it.
    const QVariant own = root->property(kForegroundProperty);
    if (own.isValid()) setForeground(root, Foreground(own.toInt()));
    root->update();
}

}  // namespace velmora::views
