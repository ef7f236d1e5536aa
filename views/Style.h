#pragma once

// The one table of fonts and colours that every view reads, light and dark.
//
// "System font N" is the application's default family at pixel size N (the
// layout's points are logical pixels). Text styles follow the usual desktop
// sizes; the foreground levels are the window text colour at falling opacity.
// Light or dark follows the application palette; changed() is emitted whenever
// the application palette changes, so views that cache colours redraw. Every
// menu of the application is drawn with an edge that reads in both schemes,
// and every line edit and push button with the app's focus ring in place of
// the widget style's.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>

class QPainter;
class QRect;

namespace velmora::views {

enum class TextStyle { LargeTitle, Title2, Headline, Body, Callout, Subheadline, Caption, Caption2 };
enum class Foreground { Primary, Secondary, Tertiary, Quaternary };
enum class SystemColor { Blue, Green, Red, Purple, Orange, Accent };

class Style : public QObject {
    Q_OBJECT

public:
    // The one instance of the application (created on first use; needs the
    // application object). The application makes it before any widget, so
    // that each menu, line edit and push button gets the edge and the ring
    // from it as the widget is first shown.
    static Style& instance();

    // Large title 26, title 2 17, headline 13 bold, body 13, callout 12,
    // subheadline 11, caption 10, caption 2 10 (pixel sizes).
    static QFont font(TextStyle style);
    static QFont systemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont monospacedFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

    // The window text colour at 85 %, 50 %, 26 % and 10 % opacity.
    static QColor foreground(Foreground level);
    static QColor color(SystemColor c);
    // The opaque window colour (what the layout calls a material).
    static QColor windowBackground();
    // The ring around a control that has the keyboard, drawn 1 point wide with
    // corner radius 2: the highlight's hue, darkened in a light scheme and
    // lightened in a dark one, and at least kFocusRingContrast against the
    // window colour (the guidelines' minimum for the parts of a control).
    // Line edits and push buttons get it over their outline in place of the
    // widget style's ring; the app's own controls draw it with drawFocusRing.
    static constexpr double kFocusRingContrast = 3.0;
    static QColor focusRingColor();
    static void drawFocusRing(QPainter& painter, const QRect& rect);
    static bool isDark();
    // The edge drawn around every menu of the application (menus get it from
    // this object as they are first shown): the window colour with 35 % of the
    // text colour, so it stands out from the window and the menu, light or dark.
    static QColor menuEdgeColor(const QPalette& palette);
    // The contrast ratio of two opaque colours, 1 to 21, from their relative
    // luminance as the accessibility guidelines define it.
    static double contrastRatio(const QColor& a, const QColor& b);

    // Complete palettes for the two appearances (the gallery and tests switch
    // between them with QApplication::setPalette).
    static QPalette lightPalette();
    static QPalette darkPalette();

Q_SIGNALS:
    // The application palette changed (light/dark switch or any other change).
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Style();
};

}  // namespace velmora::views
