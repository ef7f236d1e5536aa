/*
 * Shows a delete confirmation whenever the view has a skill pending deletion, and hides it
 * otherwise. The view drives it: sync runs when ContentView reports skillPendingDeleteChanged,
 * copies the title and message, sizes the card and fades the overlay in or out. Every user action
 * goes back to the view through cancelDelete or confirmDelete, and the overlay changes only when
 * the view reports the new state. These actions are the Cancel and Delete buttons, Esc, Return or
 * Enter, and a click on the backdrop. A filter on the parent keeps the overlay covering the
 * parent, and the card stays centred on each resize.
 */
#include "DeleteConfirmationOverlay.h"

#include "ContentView.h"
#include "DetailWidgets.h"
#include "Style.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QVBoxLayout>

namespace velmora::views {

namespace {

constexpr int kCardRadius = 24;
constexpr int kCardPadding = 22;
constexpr int kShadowRadius = 24;
constexpr int kShadowOffsetY = 12;
constexpr qreal kShadowOpacity = 0.14;
constexpr int kFadeMs = 150;

// The card: the window material in a rounded rectangle outlined in white.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-pixel stroke on pixel centres, so the outline is not cut
        // in half at the widget's edges.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor stroke(Qt::white);
        stroke.setAlphaF(0.16);
        p.setPen(QPen(stroke, 1));
        p.setBrush(Style::windowBackground());
        p.drawRoundedRect(r, kCardRadius, kCardRadius);
    }
};

}  // namespace

DeleteConfirmationOverlay::DeleteConfirmationOverlay(ContentView* view, QWidget* parent)
    : QWidget(parent), m_view(view) {
    setObjectName(QStringLiteral("deleteOverlay"));
    setAccessibleName(QStringLiteral("Delete confirmation"));
    hide();

    m_card = new Card(this);
    m_card->setObjectName(QStringLiteral("deleteCard"));
    // A press on the card does not reach the overlay's mousePressEvent, so clicking inside the
    // card never counts as a backdrop click that cancels.
    m_card->setAttribute(Qt::WA_NoMousePropagation);
    m_card->setFixedWidth(kCardWidth);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(18);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_title = plainTextLabel(QString(), Style::systemFont(14, QFont::DemiBold), Style::foreground(Foreground::Primary),
                             m_card);
    m_title->setObjectName(QStringLiteral("deleteCardTitle"));
    m_title->setWordWrap(true);
    m_message = plainTextLabel(QString(), Style::systemFont(13), Style::foreground(Foreground::Secondary), m_card);
    m_message->setObjectName(QStringLiteral("deleteCardMessage"));
    m_message->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    column->addLayout(texts);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = new BorderedButton(QStringLiteral("Cancel"), QString(), BorderedButton::Role::Normal,
                                  BorderedButton::ControlSize::Large, m_card);
    m_cancel->setObjectName(QStringLiteral("deleteCancel"));
    m_cancel->setFillsWidth(true);
    m_delete = new BorderedButton(QStringLiteral("Delete"), QString(), BorderedButton::Role::Prominent,
                                  BorderedButton::ControlSize::Large, m_card);
    m_delete->setObjectName(QStringLiteral("deleteConfirm"));
    m_delete->setFillsWidth(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);

    // Connected with the view as receiver, so the connection ends if the view is destroyed first.
    connect(m_cancel, &QAbstractButton::clicked, m_view, [view = m_view] { view->cancelDelete(); });
    connect(m_delete, &QAbstractButton::clicked, m_view, [view = m_view] { view->confirmDelete(); });

    // Esc is the cancel action, Return (and Enter) the default one.
    auto addShortcut = [this](QKeySequence keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        // The shortcuts act in the whole window but start disabled; fadeTo enables them only while
        // a delete is pending, so Esc and Return act normally elsewhere.
        shortcut->setEnabled(false);
        connect(shortcut, &QShortcut::activated, this, action);
        m_shortcuts.append(shortcut);
    };
    addShortcut(QKeySequence(Qt::Key_Escape), [this] { m_view->cancelDelete(); });
    addShortcut(QKeySequence(Qt::Key_Return), [this] { m_view->confirmDelete(); });
    addShortcut(QKeySequence(Qt::Key_Enter), [this] { m_view->confirmDelete(); });

    // The parent must not be null: it is dereferenced here and its resizes are watched.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    connect(m_view, &ContentView::skillPendingDeleteChanged, this, &DeleteConfirmationOverlay::sync);
    connect(&Style::instance(), &Style::changed, this, &DeleteConfirmationOverlay::restyle);
    // If a delete is already pending, this fades the overlay in at once; otherwise nothing
    // happens, because m_shown starts false.
    sync();
}

bool DeleteConfirmationOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DeleteConfirmationOverlay::restyle() {
    m_title->setFont(Style::systemFont(14, QFont::DemiBold));
    setTextColor(m_title, Style::foreground(Foreground::Primary));
    m_message->setFont(Style::systemFont(13));
    setTextColor(m_message, Style::foreground(Foreground::Secondary));
    m_delete->setTint(Style::color(SystemColor::Red));
    update();
}

void DeleteConfirmationOverlay::sync() {
    const bool pending = m_view->skillPendingDelete().has_value();
    if (pending) {
        m_title->setText(m_view->deleteConfirmationTitle());
        m_message->setText(m_view->deleteConfirmationMessage());
        // An empty message is hidden so the column does not keep its 18-point gap for it.
        m_message->setVisible(!m_message->text().isEmpty());
        restyle();
        // Placed after the texts are set, because the card's height depends on how they wrap.
        placeCard();
    }
    // The overlay fades only when the state flips, so a repeated signal for the same pending skill
    // just refreshes the texts.
    if (pending != m_shown) fadeTo(pending);
}

void DeleteConfirmationOverlay::fadeTo(bool visible) {
    m_shown = visible;
    for (QShortcut* shortcut : m_shortcuts) shortcut->setEnabled(visible);
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(this);
        // A new effect starts at the opposite end, so the first fade-in runs from 0. An existing
        // effect keeps its value, so a reversal at 0.6 runs from 0.6 to 0.
        m_effect->setOpacity(visible ? 0.0 : 1.0);
        setGraphicsEffect(m_effect);
    }
    if (!m_fade) {
        m_fade = new QPropertyAnimation(m_effect, "opacity", this);
        m_fade->setDuration(kFadeMs);
        m_fade->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_fade, &QPropertyAnimation::finished, this, [this, fade = m_fade] {
            if (!m_shown) hide();
            // The effect costs a pass through an offscreen buffer: only kept while fading.
            setGraphicsEffect(nullptr);
            m_effect = nullptr;
            m_fade = nullptr;
            fade->deleteLater();
        });
    }
    // Stopping first lets a fade in progress be retargeted instead of running to its old end
    // value.
    m_fade->stop();
    m_fade->setStartValue(m_effect->opacity());
    m_fade->setEndValue(visible ? 1.0 : 0.0);
    if (visible) {
        setGeometry(parentWidget()->rect());
        show();
        // Raised on every show, so the overlay sits above siblings created after it.
        raise();
    }
    m_fade->start();
}

void DeleteConfirmationOverlay::placeCard() {
    m_card->adjustSize();
    // Word-wrapped labels give the layout a height-for-width, so the height is computed for the
    // fixed 260-point width rather than the hint's width.
    const int height = m_card->layout()->hasHeightForWidth() ? m_card->layout()->totalHeightForWidth(kCardWidth)
                                                               : m_card->sizeHint().height();
    m_card->setFixedHeight(height);
    // For example, a 400 by 300 overlay and a card 120 high put the card at (70, 90).
    m_card->move((width() - kCardWidth) / 2, (this->height() - height) / 2);
}

void DeleteConfirmationOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}

void DeleteConfirmationOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kBackdropRadius, kBackdropRadius);
    p.setClipPath(clip);
    // Dims the area inside the rounded backdrop with black at alpha 26 (255 times 0.1, rounded);
    // corners outside the clip stay unpainted.
    p.fillPath(clip, QColor(0, 0, 0, qRound(255 * 0.1)));

    // The card's shadow: rings of falling opacity around the card's shape,
    // moved down, approximating a blur of the given radius.
    const QRectF card = QRectF(m_card->geometry()).translated(0, kShadowOffsetY);
    p.setPen(Qt::NoPen);
    constexpr int steps = 12;
    for (int i = steps; i >= 1; --i) {
        const qreal spread = kShadowRadius * qreal(i) / steps;
        // The rings are drawn from the widest to the narrowest, so they stack darker near the
        // card. With 12 steps, the outer ring (spread 24, weight 1/13) gets alpha 0. The inner
        // ring (spread 2, weight 12/13) gets alpha round(255 × 0.14 × 0.852 / 3) = 10.
        const qreal weight = (1.0 - qreal(i) / (steps + 1));
        p.setBrush(QColor(0, 0, 0, qRound(255 * kShadowOpacity * weight * weight / 3)));
        p.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), kCardRadius + spread, kCardRadius + spread);
    }
}

void DeleteConfirmationOverlay::mousePressEvent(QMouseEvent* event) {
    // Only a left press on the backdrop arms the cancel; presses on the card are not seen here.
    m_backdropPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void DeleteConfirmationOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Cancels only for a left-button press and release that both land on the overlay, so dragging
    // out before releasing does nothing.
    if (m_backdropPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_view->cancelDelete();
    m_backdropPressed = false;
}

}  // namespace velmora::views
