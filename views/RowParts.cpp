/*
 * Paints the small parts of a list row: tinted symbols, a symbol beside a count, and a capsule
 * naming a skill's origin. Symbol pixmaps go through QPixmapCache, so rows drawing the same symbol
 * at the same size and tint share one pixmap. The free functions paint onto any painter, and
 * SymbolView and OriginCapsule are widgets that paint through them. Capsule measuring and painting
 * share one elided text, so the measured width matches what is drawn.
 */
#include "RowParts.h"

#include "Icons.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace velmora::views {

namespace {

QFont capsuleFont() { return Style::systemFont(10, QFont::Medium); }

// A runaway origin text must not widen the row without bound.
QString capsuleText(const QString& origin) {
    // Newlines become spaces, which keeps the capsule on one line. The text is elided to 160
    // pixels, so with padding no capsule is wider than 172.
    return QFontMetrics(capsuleFont()).elidedText(QString(origin).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                  Qt::ElideRight, 160);
}

}  // namespace

QPixmap cachedSymbolPixmap(const QString& symbolName, int pixelSize, const QColor& tint) {
    // The key holds the tint as eight hex digits and the device pixel ratio, so a change of colour
    // or screen scale paints a new pixmap. Without an application object the ratio counts as 1.
    const QString key = QStringLiteral("velmora-symbol:%1:%2:%3:%4")
                            .arg(symbolName)
                            .arg(pixelSize)
                            .arg(tint.rgba(), 8, 16)
                            .arg(qApp ? qApp->devicePixelRatio() : 1.0);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    pixmap = symbolPixmap(symbolName, pixelSize, tint);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void paintFigure(QPainter& painter, const QRect& rect, const QString& symbolName, const QString& text,
                 const QFont& font, const QColor& color) {
    const QFontMetrics fm(font);
    // The symbol is a square as tall as the font's ascent, centred vertically. The text starts 4
    // pixels to its right: with an ascent of 10 in a 100-pixel rect, the text is elided to 86.
    const int symbolSize = fm.ascent();
    painter.drawPixmap(rect.left(), rect.top() + (rect.height() - symbolSize) / 2,
                       cachedSymbolPixmap(symbolName, symbolSize, color));
    painter.setFont(font);
    painter.setPen(color);
    const QRect textRect(rect.left() + symbolSize + 4, rect.top(), rect.width() - symbolSize - 4, rect.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, textRect.width()));
}

QSize originCapsuleSize(const QString& origin) {
    const QFontMetrics fm(capsuleFont());
    // The capsule is 6 pixels wider than the text on each side and 2 taller above and below. A
    // 40-pixel text in a font 13 high gives 52 by 17.
    return QSize(fm.horizontalAdvance(capsuleText(origin)) + 12, fm.height() + 4);
}

void paintOriginCapsule(QPainter& painter, const QRect& rect, const QString& origin) {
    // The painter's state is restored at the end, so the caller's pen, brush, font and hints
    // survive.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = OriginCapsule::originTint(origin).resolve();
    QColor fill = color;
    // The fill is the tint at 18% of its own opacity, and the text is drawn over it in the full
    // tint.
    fill.setAlphaF(color.alphaF() * 0.18);
    const QRectF bounds = QRectF(rect);
    const qreal radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, radius, radius);
    painter.setPen(color);
    painter.setFont(capsuleFont());
    painter.drawText(rect, Qt::AlignCenter, capsuleText(origin));
    painter.restore();
}

PlainButtonArea::PlainButtonArea(std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_action(std::move(action)) {}

void PlainButtonArea::mousePressEvent(QMouseEvent* event) {
    // Only the left button arms the area.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    event->accept();
}

void PlainButtonArea::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed) return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    event->accept();
    // The action runs only if the release lands inside the area, so dragging out before letting go
    // cancels the click.
    if (!rect().contains(event->position().toPoint()) || !m_action) return;
    // The action is copied first, so the call does not depend on m_action staying alive while it
    // runs.
    const auto action = m_action;
    action();
}

SymbolView::SymbolView(const QString& symbolName, int pixelSize, const Tint& tint, QWidget* parent)
    : QWidget(parent), m_symbolName(symbolName), m_pixelSize(pixelSize), m_tint(tint) {
    setFixedSize(pixelSize, pixelSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbolName(const QString& name) {
    m_symbolName = name;
    update();
}

void SymbolView::setTint(const Tint& tint) {
    m_tint = tint;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, cachedSymbolPixmap(m_symbolName, m_pixelSize, m_tint.resolve()));
}

FigureView::FigureView(const QString& symbolName, const QString& count, const QFont& font, const Tint& tint, int width,
                       QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(width);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The symbol is sized to the font's ascent, as in paintFigure, so the widget and painted forms
    // match.
    const int symbolSize = QFontMetrics(font).ascent();
    m_symbol = new SymbolView(symbolName, symbolSize, tint, this);
    m_symbol->setObjectName(QStringLiteral("symbol"));
    m_count = new LineLimitedText(count, this);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setFont(font);
    m_count->setTint(tint);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_count, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    setAccessibleName(count);
}

OriginCapsule::OriginCapsule(const QString& origin, QWidget* parent) : QWidget(parent), m_text(origin) {
    setFont(capsuleFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(origin);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Tint OriginCapsule::originTint(const QString& origin) {
    // Any origin other than these three, an empty one included, uses the secondary foreground.
    if (origin == QLatin1String("Claude")) return Tint::systemColor(SystemColor::Blue);
    if (origin == QLatin1String("Codex")) return Tint::systemColor(SystemColor::Green);
    if (origin == QLatin1String("Agents")) return Tint::systemColor(SystemColor::Purple);
    return Tint::foreground(Foreground::Secondary);
}

QSize OriginCapsule::sizeHint() const { return originCapsuleSize(m_text); }

void OriginCapsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintOriginCapsule(painter, rect(), m_text);
}

}  // namespace velmora::views
