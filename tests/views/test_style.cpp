// The style table and the plain-text helpers.

#include "PlainText.h"
#include "ReadmeWebView.h"
#include "Style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStyleFactory>
#include <QTextDocument>

#include <cmath>
#include <memory>

using namespace velmora::views;

// Only Headline is bold. Caption and Caption2 share 10 pixels.
TEST(Style, TextStylesHaveTheirPixelSizesAndWeights) {
    const struct {
        TextStyle style;
        int pixels;
        bool bold;
    } rows[] = {{TextStyle::LargeTitle, 26, false}, {TextStyle::Title2, 17, false}, {TextStyle::Headline, 13, true},
                {TextStyle::Body, 13, false},       {TextStyle::Callout, 12, false}, {TextStyle::Subheadline, 11, false},
                {TextStyle::Caption, 10, false},    {TextStyle::Caption2, 10, false}};
    for (const auto& row : rows) {
        const QFont f = Style::font(row.style);
        EXPECT_EQ(f.pixelSize(), row.pixels);
        EXPECT_EQ(f.weight() == QFont::Bold, row.bold);
    }
    // systemFont takes a pixel size and a weight directly.
    EXPECT_EQ(Style::systemFont(9, QFont::Medium).pixelSize(), 9);
    EXPECT_EQ(Style::systemFont(9, QFont::Medium).weight(), QFont::Medium);
}

TEST(Style, FollowsTheApplicationPaletteAndAnnouncesChanges) {
    int changed = 0;
    QObject context;
    // The connection is tied to context, so it ends when the test returns.
    QObject::connect(&Style::instance(), &Style::changed, &context, [&] { ++changed; });
    QApplication::setPalette(Style::lightPalette());
    EXPECT_FALSE(Style::isDark());
    const QColor lightPrimary = Style::foreground(Foreground::Primary);
    const QColor lightBlue = Style::color(SystemColor::Blue);

    QApplication::setPalette(Style::darkPalette());
    EXPECT_TRUE(Style::isDark());
    // At least two change notices for the two palette switches.
    EXPECT_GE(changed, 2);
    EXPECT_GT(Style::foreground(Foreground::Primary).lightness(), lightPrimary.lightness());
    EXPECT_NE(Style::color(SystemColor::Blue), lightBlue);
    // The window background stays opaque in the dark palette.
    EXPECT_EQ(Style::windowBackground().alpha(), 255);

    // Falling opacity, one colour.
    qreal last = 1.0;
    // Each level is less opaque than the one before, and all share the RGB of the palette's
    // WindowText.
    for (Foreground level : {Foreground::Primary, Foreground::Secondary, Foreground::Tertiary, Foreground::Quaternary}) {
        const QColor c = Style::foreground(level);
        EXPECT_LT(c.alphaF(), last);
        EXPECT_EQ(c.rgb() & 0xFFFFFF, QApplication::palette().color(QPalette::WindowText).rgb() & 0xFFFFFF);
        last = c.alphaF();
    }
    // Returns the application to the light palette for later tests.
    QApplication::setPalette(Style::lightPalette());
}

namespace {

// The contrast ratio as the accessibility guidelines define it, written out
// here on its own so that the check does not rest on the code it checks.
double wcagContrast(const QColor& a, const QColor& b) {
    // Each channel is scaled to 0..1 and linearised, with a straight-line part at or below 0.03928
    // and a 2.4 power above. The results are then weighted and summed.
    const auto luminance = [](const QColor& c) {
        double sum = 0;
        const double weights[] = {0.2126, 0.7152, 0.0722};
        const int channels[] = {c.red(), c.green(), c.blue()};
        for (int i = 0; i < 3; ++i) {
            const double v = channels[i] / 255.0;
            sum += weights[i] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const double la = luminance(a), lb = luminance(b);
    // The ratio ranges from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// The focus ring stands out from the window by 3:1 at least in desktop-like
// palettes, light and dark: darker than the highlight in light ones, lighter in
// dark ones, in the highlight's hue.
TEST(Style, FocusRingStandsOutFromTheWindowInLightAndDarkPalettes) {
    EXPECT_NEAR(wcagContrast(Qt::black, Qt::white), 21.0, 1e-9);
    // The class's own ratio must match this independent one to within 0.01.
    EXPECT_NEAR(Style::contrastRatio(QColor(0x00, 0x7A, 0xFF), QColor(0xEC, 0xEC, 0xEC)),
                wcagContrast(QColor(0x00, 0x7A, 0xFF), QColor(0xEC, 0xEC, 0xEC)), 0.01);
    const struct {
        const char* label;
        QColor window, text, highlight;
    } palettes[] = {
        {"own light", QColor(0xEC, 0xEC, 0xEC), QColor(0, 0, 0), QColor(0x00, 0x7A, 0xFF)},
        {"Breeze-like light", QColor(0xEF, 0xF0, 0xF1), QColor(0x23, 0x26, 0x29), QColor(0x3D, 0xAE, 0xE9)},
        {"Adwaita-like light", QColor(0xFA, 0xFA, 0xFA), QColor(0x2E, 0x34, 0x36), QColor(0x35, 0x84, 0xE4)},
        {"Qt standard light", QColor(0xEF, 0xEF, 0xEF), QColor(0, 0, 0), QColor(0x30, 0x8C, 0xC6)},
        {"grey window, light", QColor(0xCE, 0xCE, 0xCE), QColor(0x3C, 0x3C, 0x3C), QColor(0x39, 0x8E, 0xE7)},
        {"pale green accent, light", QColor(0xF0, 0xF0, 0xF0), QColor(0x30, 0x30, 0x30), QColor(0x9A, 0xB8, 0x7C)},
        {"orange accent, light", QColor(0xFA, 0xFA, 0xFA), QColor(0x3D, 0x3D, 0x3D), QColor(0xE9, 0x54, 0x20)},
        {"yellow accent, white", QColor(0xFF, 0xFF, 0xFF), QColor(0, 0, 0), QColor(0xF6, 0xD3, 0x2D)},
        {"own dark", QColor(0x2A, 0x2A, 0x2C), QColor(0xFF, 0xFF, 0xFF), QColor(0x0A, 0x84, 0xFF)},
        {"Breeze-like dark", QColor(0x31, 0x36, 0x3B), QColor(0xEF, 0xF0, 0xF1), QColor(0x3D, 0xAE, 0xE9)},
        {"Adwaita-like dark", QColor(0x24, 0x24, 0x24), QColor(0xFF, 0xFF, 0xFF), QColor(0x35, 0x84, 0xE4)},
        {"navy accent, dark", QColor(0x30, 0x30, 0x30), QColor(0xEE, 0xEE, 0xEE), QColor(0x1C, 0x3F, 0x73)},
        {"black window", QColor(0, 0, 0), QColor(0xFF, 0xFF, 0xFF), QColor(0x1A, 0xEB, 0xFF)},
        {"grey window, dark", QColor(0x5A, 0x5A, 0x5A), QColor(0xFF, 0xFF, 0xFF), QColor(0x3D, 0xAE, 0xE9)},
    };
    const QPalette saved = QApplication::palette();
    for (const auto& p : palettes) {
        // Each case starts from the light palette and overrides only the window, text and
        // highlight roles.
        QPalette palette = Style::lightPalette();
        palette.setColor(QPalette::Window, p.window);
        palette.setColor(QPalette::WindowText, p.text);
        palette.setColor(QPalette::Highlight, p.highlight);
        QApplication::setPalette(palette);
        // A palette counts as dark when its text is lighter than its window; the class must agree.
        const bool dark = p.text.lightness() > p.window.lightness();
        ASSERT_EQ(Style::isDark(), dark) << p.label;

        const QColor ring = Style::focusRingColor();
        // An opaque ring, so its contrast does not depend on what lies beneath it.
        EXPECT_EQ(ring.alpha(), 255) << p.label;
        EXPECT_GE(wcagContrast(ring, p.window), 3.0) << p.label << ": " << ring.name().toStdString();
        // Away from the window, past the highlight.
        if (dark)
            EXPECT_GT(ring.lightnessF(), p.highlight.lightnessF()) << p.label << ": " << ring.name().toStdString();
        else
            EXPECT_LT(ring.lightnessF(), p.highlight.lightnessF()) << p.label << ": " << ring.name().toStdString();
        // hslHue() is -1 for a grey, so the hue check is skipped when the ring has no hue.
        if (ring.hslHue() >= 0) {
            // The hue distance wraps around the circle: 358 against 2 gives 356, and the minimum
            // of 356 and 4 is 4.
            const int hueShift = std::abs(ring.hslHue() - p.highlight.hslHue());
            EXPECT_LE(std::min(hueShift, 360 - hueShift), 6) << p.label << ": " << ring.name().toStdString();
        }
    }
    // Restores the palette that was in force before the test.
    QApplication::setPalette(saved);
}

// Every menu of the application stands out from the window behind it and from
// its own face by its edge, light and dark: the README's menu and one made
// elsewhere alike.
TEST(Style, MenusHaveAVisibleEdgeInBothSchemes) {
    // Fusion is fixed so the grabbed pixels do not depend on the platform's default style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Style is created before any menu is built.
    Style::instance();
    const QPalette saved = QApplication::palette();
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? Style::darkPalette() : Style::lightPalette());
        const QColor window = Style::windowBackground();
        QWidget pane;
        // The returned menu is owned here and freed at the end of each pass.
        std::unique_ptr<QMenu> readmeMenu(ReadmeWebView::makeContextMenu(QStringLiteral("text"), QUrl(), &pane));
        QMenu plainMenu;
        plainMenu.addAction(QStringLiteral("Copy"));
        plainMenu.addAction(QStringLiteral("Email…"));
        const struct {
            const char* label;
            QMenu* menu;
        } menus[] = {{"README menu", readmeMenu.get()}, {"menu", &plainMenu}};
        for (const auto& m : menus) {
            const std::string label = std::string(m.label) + (dark ? ", dark" : ", light");
            ASSERT_NE(m.menu, nullptr) << label;
            // adjustSize gives the menu its real size before it is grabbed.
            m.menu->adjustSize();
            const QImage image = m.menu->grab().toImage();
            ASSERT_GT(image.width(), 8) << label;
            // The face is sampled two pixels below the top centre, inside the border.
            const QColor face = image.pixelColor(image.width() / 2, 2);
            // The midpoints of the four outer sides, where the edge is drawn.
            const QList<QPoint> edge = {{image.width() / 2, 0}, {0, image.height() / 2},
                                        {image.width() - 1, image.height() / 2}, {image.width() / 2, image.height() - 1}};
            for (const QPoint& at : edge) {
                const QColor c = image.pixelColor(at);
                // Each edge pixel must reach 2:1 against both the window and the menu's own face.
                EXPECT_GE(wcagContrast(c, window), 2.0) << label << " at " << at.x() << "," << at.y() << ": "
                                                        << c.name().toStdString() << " on " << window.name().toStdString();
                EXPECT_GE(wcagContrast(c, face), 2.0) << label << " at " << at.x() << "," << at.y() << ": "
                                                      << c.name().toStdString() << " around " << face.name().toStdString();
            }
        }
    }
    QApplication::setPalette(saved);
}

TEST(PlainText, OutsideTextStaysLiteral) {
    const QString hostile = QStringLiteral("<b>bold</b> & <a href=\"https://x.invalid\">link</a>\nnext");

    // The label is in plain text, so markup and entities show as written.
    std::unique_ptr<QLabel> label(plainLabel(hostile));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), hostile);

    // The tooltip, read as rich text the way Qt reads it, gives back the text.
    const QString tip = escapedToolTip(hostile);
    // Qt must take the tooltip as rich text, so its entities decode back to the original
    // characters, line break included.
    ASSERT_TRUE(Qt::mightBeRichText(tip));
    QTextDocument doc;
    doc.setHtml(tip);
    EXPECT_EQ(doc.toPlainText(), hostile);
    // An empty input gives an empty tooltip, which Qt does not show.
    EXPECT_TRUE(escapedToolTip(QString()).isEmpty());

    // Every & is doubled, so none becomes a mnemonic: "&&" becomes "&&&&".
    EXPECT_EQ(buttonSafeText(QStringLiteral("Tom & Jerry && co")), QStringLiteral("Tom && Jerry &&&& co"));
}
