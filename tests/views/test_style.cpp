// The style table and the plain-text helpers.

#include "PlainText.h"
#include "Style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTextDocument>

using namespace velmora::views;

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
    EXPECT_EQ(Style::systemFont(9, QFont::Medium).pixelSize(), 9);
    EXPECT_EQ(Style::systemFont(9, QFont::Medium).weight(), QFont::Medium);
}

TEST(Style, FollowsTheApplicationPaletteAndAnnouncesChanges) {
    int changed = 0;
    QObject context;
    QObject::connect(&Style::instance(), &Style::changed, &context, [&] { ++changed; });
    QApplication::setPalette(Style::lightPalette());
    EXPECT_FALSE(Style::isDark());
    const QColor lightPrimary = Style::foreground(Foreground::Primary);
    const QColor lightBlue = Style::color(SystemColor::Blue);

    QApplication::setPalette(Style::darkPalette());
    EXPECT_TRUE(Style::isDark());
    EXPECT_GE(changed, 2);
    EXPECT_GT(Style::foreground(Foreground::Primary).lightness(), lightPrimary.lightness());
    EXPECT_NE(Style::color(SystemColor::Blue), lightBlue);
    EXPECT_EQ(Style::windowBackground().alpha(), 255);

    // Falling opacity, one colour.
    qreal last = 1.0;
    for (Foreground level : {Foreground::Primary, Foreground::Secondary, Foreground::Tertiary, Foreground::Quaternary}) {
        const QColor c = Style::foreground(level);
        EXPECT_LT(c.alphaF(), last);
        EXPECT_EQ(c.rgb() & 0xFFFFFF, QApplication::palette().color(QPalette::WindowText).rgb() & 0xFFFFFF);
        last = c.alphaF();
    }
    QApplication::setPalette(Style::lightPalette());
}

TEST(PlainText, OutsideTextStaysLiteral) {
    const QString hostile = QStringLiteral("<b>bold</b> & <a href=\"https://x.invalid\">link</a>\nnext");

    std::unique_ptr<QLabel> label(plainLabel(hostile));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), hostile);

    // The tooltip, read as rich text the way Qt reads it, gives back the text.
    const QString tip = escapedToolTip(hostile);
    ASSERT_TRUE(Qt::mightBeRichText(tip));
    QTextDocument doc;
    doc.setHtml(tip);
    EXPECT_EQ(doc.toPlainText(), hostile);
    EXPECT_TRUE(escapedToolTip(QString()).isEmpty());

    EXPECT_EQ(buttonSafeText(QStringLiteral("Tom & Jerry && co")), QStringLiteral("Tom && Jerry &&&& co"));
}
