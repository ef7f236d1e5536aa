/*
 * Draws and handles input for the detail pane's small widgets. They are a label that opens its
 * address on a completed left click, a round icon button that takes clicks only inside its circle,
 * a twelve-spoke spinner whose timer runs only while it is shown, a capsule label and the bordered
 * buttons, each painted with QPainter from Style colours and cached symbol pixmaps. Preferred
 * sizes come from font metrics plus fixed paddings, and the capsule and the button elide their
 * text when laid out narrower than they ask for. Two helpers build plain-text labels and set a
 * widget's text colour through its palette.
 */
#include "DetailWidgets.h"

#include "DetailTexts.h"
#include "Icons.h"
#include "PlainText.h"
#include "RowParts.h"
#include "Style.h"
#include "UrlOpener.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>

namespace velmora::views {

// ---------------------------------------------------------------------------

LinkText::LinkText(const QString& text, const QString& address, QWidget* parent)
    : QLabel(parent), m_url(linkAddress(address)) {
    // The format is set before the text so that any markup in the text shows literally instead of
    // being read as rich text.
    setTextFormat(Qt::PlainText);
    setText(text);
    // When linkAddress gives no address the label stays an ordinary QLabel: no pointing-hand
    // cursor, no tooltip and no handler for activated.
    if (m_url) {
        setCursor(Qt::PointingHandCursor);
        setPlainToolTip(this, m_url->toDisplayString());
        connect(this, &LinkText::activated, this, [](const QUrl& url) { openWebAddress(url); });
    }
}

void LinkText::mousePressEvent(QMouseEvent* event) {
    // A press is only remembered here; the link fires on release. A release without a matching
    // press on this label opens nothing.
    if (m_url && event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    // Other buttons, and every click on a label without an address, keep QLabel's own handling.
    QLabel::mousePressEvent(event);
}

void LinkText::mouseReleaseEvent(QMouseEvent* event) {
    if (m_url && m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        event->accept();
        // A release dragged outside the label cancels: m_pressed is still cleared but activated is
        // not emitted.
        if (rect().contains(event->position().toPoint())) Q_EMIT activated(*m_url);
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------

RoundIconButton::RoundIconButton(const QString& symbolName, int iconSize, int frameSize, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbolName), m_iconSize(iconSize), m_frameSize(frameSize) {
    setFixedSize(frameSize, frameSize);
    setCursor(Qt::ArrowCursor);
    // No focus, so clicking Close leaves the keyboard where it was.
    setFocusPolicy(Qt::NoFocus);
}

QSize RoundIconButton::sizeHint() const { return QSize(m_frameSize, m_frameSize); }

bool RoundIconButton::hitButton(const QPoint& pos) const {
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = m_frameSize / 2.0;
    // The half-pixel offset measures from the pixel's centre. With frameSize 24 the centre is
    // (12,12) and the radius is 12. Pixel (0,12) gives d=(-11.5,0.5) with 132.5 ≤ 144, so it is a
    // hit. Pixel (1,1) gives d=(-10.5,-10.5) with 220.5 > 144, so a click on that corner is
    // ignored.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - centre;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void RoundIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QColor tint = Style::foreground(Foreground::Secondary);
    // The icon darkens to the primary colour while the button is held down.
    if (isDown()) tint = Style::foreground(Foreground::Primary);
    const QPixmap pm = cachedSymbolPixmap(m_symbol, m_iconSize, tint);
    // The pixmap's size is divided by its device pixel ratio to get logical pixels, so the symbol
    // is centred correctly on high-density screens.
    const QSizeF size = QSizeF(pm.size()) / pm.devicePixelRatio();
    const QPointF at = QRectF(rect()).center() - QPointF(size.width() / 2, size.height() / 2);
    p.drawPixmap(at, pm);
}

// ---------------------------------------------------------------------------

namespace {
constexpr int kSpinnerSize = 16;
constexpr int kSpinnerSpokes = 12;
}  // namespace

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setFixedSize(kSpinnerSize, kSpinnerSize);
    // Twelve steps of 80 ms make one full turn in about 960 ms.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The step wraps from 11 back to 0, so it always names one of the spokes.
        m_step = (m_step + 1) % kSpinnerSpokes;
        update();
    });
}

QSize ActivitySpinner::sizeHint() const { return QSize(kSpinnerSize, kSpinnerSize); }

void ActivitySpinner::showEvent(QShowEvent* event) {
    // The timer starts only on show and stops on hide, so a hidden spinner never wakes up to
    // repaint.
    m_timer->start();
    QWidget::showEvent(event);
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing is done around the centre of the 16-pixel square; each spoke runs from radius 3.5 to
    // 7, inside the 8-pixel half-width.
    p.translate(width() / 2.0, height() / 2.0);
    const QColor base = Style::foreground(Foreground::Primary);
    QPen pen;
    pen.setWidthF(1.6);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpinnerSpokes; ++i) {
        // The spoke at the current step is the darkest; the others fade behind it.
        const int age = (m_step - i + kSpinnerSpokes) % kSpinnerSpokes;
        QColor c = base;
        // Alpha falls linearly with age: age 0 keeps the full base alpha, age 11 keeps 0.25 of it,
        // and age 4 keeps 1 − 0.75·4/11 ≈ 0.73.
        c.setAlphaF(base.alphaF() * (1.0 - 0.75 * age / (kSpinnerSpokes - 1)));
        pen.setColor(c);
        p.setPen(pen);
        p.save();
        // Each spoke is turned a further 30 degrees; save and restore undo the turn before the
        // next spoke.
        p.rotate(i * 360.0 / kSpinnerSpokes);
        p.drawLine(QPointF(0, -3.5), QPointF(0, -7));
        p.restore();
    }
}

// ---------------------------------------------------------------------------

CapsuleLabel::CapsuleLabel(const QString& text, const QFont& font, const QColor& textColor, const QColor& fill,
                           int paddingX, int paddingY, QWidget* parent)
    : QWidget(parent), m_text(text), m_textColor(textColor), m_fill(fill), m_paddingX(paddingX),
      m_paddingY(paddingY) {
    setFont(font);
    setAccessibleName(text);
    // The Maximum policy means the capsule never grows past its hint, but it may shrink as far as
    // minimumSizeHint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize CapsuleLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(m_text) + 2 * m_paddingX, fm.height() + 2 * m_paddingY);
}

QSize CapsuleLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    // The minimum width is the smaller of the full text and "W…" plus padding. A short tag keeps
    // its own width, while a long one can shrink to about one letter and an ellipsis.
    return QSize(std::min(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("W…")) + 2 * m_paddingX),
                 fm.height() + 2 * m_paddingY);
}

void CapsuleLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    // The corner radius is half the height, so the ends are fully round.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(m_textColor);
    p.setFont(font());
    const QRect textRect = rect().adjusted(m_paddingX, m_paddingY, -m_paddingX, -m_paddingY);
    const QFontMetrics fm(font());
    // The text is elided only when it does not fit between the paddings.
    const QString shown = fm.horizontalAdvance(m_text) <= textRect.width()
                              ? m_text
                              : fm.elidedText(m_text, Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

// ---------------------------------------------------------------------------

BorderedButton::BorderedButton(const QString& title, const QString& symbolName, Role role, ControlSize size,
                               QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbolName), m_role(role), m_size(size) {
    setText(title);
    setAccessibleName(title);
    setFont(titleFont());
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Destructive buttons take red and all others the accent colour; setTint can replace this
    // later.
    m_tint = role == Role::Destructive ? Style::color(SystemColor::Red) : Style::color(SystemColor::Accent);
}

void BorderedButton::setFillsWidth(bool fills) {
    // With Expanding the layout may widen the button, and minimumSizeHint then drops to 40 so it
    // can also narrow.
    setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont BorderedButton::titleFont() const {
    return Style::systemFont(m_size == ControlSize::Small ? 11 : 13);
}

int BorderedButton::iconSize() const { return m_size == ControlSize::Small ? 12 : 14; }

QSize BorderedButton::sizeHint() const {
    const QFontMetrics fm(font());
    const int padding = m_size == ControlSize::Small ? 7 : 12;
    int width = fm.horizontalAdvance(text()) + 2 * padding;
    if (!m_symbol.isEmpty()) width += iconSize() + 4;
    // Width is the title plus padding on both sides, plus the icon and a 4-pixel gap when there is
    // a symbol. For example, a small button with a 50-pixel title and a symbol gives 50+14+12+4 =
    // 80 by 21.
    return QSize(width, m_size == ControlSize::Small ? 21 : 28);
}

QSize BorderedButton::minimumSizeHint() const {
    // A fixed-width button cannot shrink below its hint; an expanding one can, and it elides its
    // title when painted.
    return sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? QSize(40, sizeHint().height()) : sizeHint();
}

void BorderedButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BorderedButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BorderedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.45);
    // Insetting by half a pixel keeps the antialiased edge inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_size == ControlSize::Small ? 5 : 7;

    QColor fill, content;
    if (m_role == Role::Prominent) {
        fill = m_tint;
        // darker(115) marks the pressed state; lighter(108) marks hovering over an enabled button.
        if (isDown()) fill = fill.darker(115);
        else if (m_hovered && isEnabled()) fill = fill.lighter(108);
        content = Qt::white;
    } else {
        fill = Style::foreground(Foreground::Primary);
        // Non-prominent fills are the primary foreground at 8% alpha, 13% when hovered and
        // enabled, and 20% when pressed, so they follow light and dark styles.
        fill.setAlphaF(isDown() ? 0.2 : (m_hovered && isEnabled() ? 0.13 : 0.08));
        content = m_role == Role::Destructive ? m_tint : Style::foreground(Foreground::Primary);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);

    const QFontMetrics fm(font());
    const int icon = m_symbol.isEmpty() ? 0 : iconSize();
    const int gap = icon ? 4 : 0;
    const int padding = m_size == ControlSize::Small ? 7 : 12;
    // This is the room left for the title after the paddings, icon and gap, clamped at 0 so
    // elision never gets a negative width.
    const int available = std::max(0, width() - 2 * padding - icon - gap);
    const QString title =
        fm.horizontalAdvance(text()) <= available ? text() : fm.elidedText(text(), Qt::ElideRight, available);
    const int contentWidth = icon + gap + fm.horizontalAdvance(title);
    // The icon, gap and title are centred together as one block.
    qreal x = (width() - contentWidth) / 2.0;
    if (icon) {
        const QPixmap pm = cachedSymbolPixmap(m_symbol, icon, content);
        const QSizeF s = QSizeF(pm.size()) / pm.devicePixelRatio();
        p.drawPixmap(QPointF(x, (height() - s.height()) / 2.0), pm);
        x += icon + gap;
    }
    p.setPen(content);
    p.setFont(font());
    // The title rectangle starts at x and runs to the right edge. It is left-aligned there because
    // x already holds the centring.
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
}

// ---------------------------------------------------------------------------

QLabel* plainTextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    // plainTextLabel builds on plainLabel, then sets the given font and colour.
    QLabel* label = plainLabel(text, parent);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    // Both WindowText and Text are set, so the colour holds whichever of the two roles the widget
    // paints its text with.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

}  // namespace velmora::views
