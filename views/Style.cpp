#include "Style.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace velmora::views {

namespace {

int pixels(qreal size) { return std::max(1, int(std::lround(size))); }

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

// The application's widget style with two things of our own.
//
// Menus: the style's edge is a shade darker than the window, which all but
// disappears in a dark scheme; ours is the text colour over the window, so it
// reads in both, as the edges of tooltips do. It is drawn over the outermost
// pixels of an opaque menu, after the style's panel and after its frame when it
// has one; a menu with a see-through background (a style that rounds its
// corners and draws its own shadow) keeps the style's look.
//
// Line edits and push buttons: where the style would show that one has the
// keyboard (the field's frame while it has the focus, the button's panel while
// Tab brought the focus there), it draws the control as it looks without the
// keyboard and the app's focus ring over its outline, the ring every other
// control of the app draws, in place of the style's own fainter one. A button's
// focus rectangle inside its panel gives way to the ring as well.
class AppStyle : public QProxyStyle {
public:
    // Takes `base`, an instance of its own of the application's style.
    explicit AppStyle(QStyle* base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const bool hasFocus = option->state & State_HasFocus;
        const bool byKeyboard = option->state & State_KeyboardFocusChange;
        const bool lineEdit = qobject_cast<const QLineEdit*>(widget);
        const bool pushButton = qobject_cast<const QPushButton*>(widget);
        if (element == PE_FrameLineEdit && lineEdit && hasFocus) {
            if (drawWithFocusRing<QStyleOptionFrame>(element, option, painter, widget)) return;
        } else if (element == PE_PanelButtonCommand && pushButton && hasFocus && byKeyboard) {
            if (drawWithFocusRing<QStyleOptionButton>(element, option, painter, widget)) return;
        } else if (element == PE_FrameFocusRect && pushButton && hasFocus && byKeyboard) {
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_FrameMenu && element != PE_PanelMenu) return;
        if (!widget || widget->testAttribute(Qt::WA_TranslucentBackground)) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(Style::menuEdgeColor(option->palette), 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

private:
    // The element as the style draws it without the keyboard, then the ring
    // along its outer edge (where the style's outline runs); false when the
    // option is not of the kind the element takes.
    template <typename Option>
    bool drawWithFocusRing(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
        const auto* typed = qstyleoption_cast<const Option*>(option);
        if (!typed) return false;
        Option plain = *typed;
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawPrimitive(element, &plain, painter, widget);
        Style::drawFocusRing(*painter, option->rect);
        return true;
    }
};

// Whether a widget is dressed by the application's style itself: not by one of
// its own nor through a style sheet (its own, an ancestor's or the
// application's).
bool followsApplicationStyle(const QWidget* widget) {
    return !widget->testAttribute(Qt::WA_SetStyle) && widget->style() == QApplication::style() &&
           widget->styleSheet().isEmpty() && qApp->styleSheet().isEmpty();
}

// One AppStyle for every widget that takes it, made anew should the
// application's style change.
QStyle* appStyle(QObject* owner) {
    static QPointer<QStyle> style;
    static QString baseName;
    const QString name = QApplication::style()->name();
    if (!style || baseName != name) {
        QStyle* base = QStyleFactory::create(name);
        if (!base) return nullptr;
        delete style.data();
        style = new AppStyle(base);
        style->setParent(owner);
        baseName = name;
    }
    return style;
}

}  // namespace

Style::Style() {
    if (qApp) qApp->installEventFilter(this);
}

Style& Style::instance() {
    static Style* style = [] {
        auto* s = new Style;
        // Lives as long as the application object.
        if (qApp) s->setParent(qApp);
        return s;
    }();
    return *style;
}

bool Style::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) Q_EMIT changed();
    // Every menu, line edit and push button of the application, before the
    // style first dresses it: drawn with the menu edge and the focus ring
    // (unless another style or a style sheet has the say).
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if ((qobject_cast<QMenu*>(widget) || qobject_cast<QLineEdit*>(widget) || qobject_cast<QPushButton*>(widget)) &&
            followsApplicationStyle(widget))
            if (QStyle* style = appStyle(this)) widget->setStyle(style);
    }
    return QObject::eventFilter(watched, event);
}

QColor Style::menuEdgeColor(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const qreal share = 0.35;
    return QColor::fromRgbF(window.redF() + (text.redF() - window.redF()) * share,
                            window.greenF() + (text.greenF() - window.greenF()) * share,
                            window.blueF() + (text.blueF() - window.blueF()) * share);
}

QFont Style::systemFont(qreal pixelSize, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixels(pixelSize));
    f.setWeight(weight);
    return f;
}

QFont Style::monospacedFont(qreal pixelSize, QFont::Weight weight) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixels(pixelSize));
    f.setWeight(weight);
    return f;
}

QFont Style::font(TextStyle style) {
    switch (style) {
    case TextStyle::LargeTitle: return systemFont(26);
    case TextStyle::Title2: return systemFont(17);
    case TextStyle::Headline: return systemFont(13, QFont::Bold);
    case TextStyle::Body: return systemFont(13);
    case TextStyle::Callout: return systemFont(12);
    case TextStyle::Subheadline: return systemFont(11);
    case TextStyle::Caption: return systemFont(10);
    case TextStyle::Caption2: return systemFont(10);
    }
    return systemFont(13);
}

QColor Style::foreground(Foreground level) {
    const QColor text = QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
    switch (level) {
    case Foreground::Primary: return withAlpha(text, 0.85);
    case Foreground::Secondary: return withAlpha(text, 0.5);
    case Foreground::Tertiary: return withAlpha(text, 0.26);
    case Foreground::Quaternary: return withAlpha(text, 0.1);
    }
    return text;
}

QColor Style::color(SystemColor c) {
    const bool dark = isDark();
    switch (c) {
    case SystemColor::Blue: return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case SystemColor::Green: return dark ? QColor(0x32, 0xD7, 0x4B) : QColor(0x28, 0xCD, 0x41);
    case SystemColor::Red: return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    case SystemColor::Purple: return dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
    case SystemColor::Orange: return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    case SystemColor::Accent: return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    }
    return {};
}

QColor Style::windowBackground() {
    QColor c = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    c.setAlpha(255);
    return c;
}

double Style::contrastRatio(const QColor& a, const QColor& b) {
    // Relative luminance of an sRGB colour, as the contrast guidelines define it.
    const auto luminance = [](const QColor& c) {
        const auto linear = [](float v) { return v <= 0.04045f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Style::focusRingColor() {
    const QColor window = windowBackground();
    const bool dark = isDark();
    // The highlight, a step away from the window: darker in a light scheme,
    // lighter in a dark one.
    const QColor highlight = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    QColor start = dark ? highlight.lighter(125) : highlight.darker(125);
    start.setAlpha(255);
    // Then on in the same direction, in steps of lightness that keep the hue,
    // until it stands out from the window by kFocusRingContrast. Should that
    // direction run out first (a palette with a window near black or white on
    // the wrong side), the other direction is tried and the clearer one kept.
    const auto away = [&](bool lighter) {
        float hue, saturation, lightness, alpha;
        QColor ring = start;
        ring.getHslF(&hue, &saturation, &lightness, &alpha);
        const float step = 1.0f / 255;
        while (contrastRatio(ring, window) < kFocusRingContrast && (lighter ? lightness < 1 : lightness > 0)) {
            lightness = std::clamp(lightness + (lighter ? step : -step), 0.0f, 1.0f);
            ring.setHslF(hue, saturation, lightness);
        }
        return ring.toRgb();
    };
    const QColor ring = away(dark);
    if (contrastRatio(ring, window) >= kFocusRingContrast) return ring;
    const QColor other = away(!dark);
    return contrastRatio(other, window) > contrastRatio(ring, window) ? other : ring;
}

void Style::drawFocusRing(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focusRingColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter.restore();
}

bool Style::isDark() {
    const QPalette p = QGuiApplication::palette();
    return p.color(QPalette::WindowText).lightness() > p.color(QPalette::Window).lightness();
}

QPalette Style::lightPalette() {
    QPalette p;
    const QColor window(0xEC, 0xEC, 0xEC), base(0xFF, 0xFF, 0xFF), text(0x1C, 0x1C, 0x1E);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, QColor(0, 0, 0));
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0xFA, 0xFA, 0xFA));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Highlight, QColor(0x00, 0x7A, 0xFF));
    p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Link, QColor(0x00, 0x7A, 0xFF));
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xF0));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 0x60));
    p.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Midlight, QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::Mid, QColor(0xB8, 0xB8, 0xB8));
    p.setColor(QPalette::Dark, QColor(0x9F, 0x9F, 0x9F));
    p.setColor(QPalette::Shadow, QColor(0x60, 0x60, 0x60));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0, 0, 0, 0x60));
    return p;
}

QPalette Style::darkPalette() {
    QPalette p;
    const QColor window(0x2A, 0x2A, 0x2C), base(0x1E, 0x1E, 0x1E), text(0xF2, 0xF2, 0xF7);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x34));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3C));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Link, QColor(0x0A, 0x84, 0xFF));
    p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3C));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xFF, 0xFF, 0xFF, 0x60));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x52));
    p.setColor(QPalette::Midlight, QColor(0x44, 0x44, 0x46));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x32));
    p.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1A));
    p.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0xFF, 0xFF, 0xFF, 0x60));
    return p;
}

}  // namespace velmora::views
