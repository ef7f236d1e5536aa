// The text element: plain text, the line limit with its ellipsis, shrinking
// before cutting, runaway texts, control characters and the button behaviour.

#include "LineLimitedText.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>



using namespace velmora::views;

namespace {

// Long enough to need more than two lines at 300 pixels in a 10-pixel font, so the line limit and
// the ellipsis are exercised.
const QString kLong = QStringLiteral(
    "Builds a complete release: bumps the version, writes the change log from the merged pull requests, tags the "
    "commit, uploads the artefacts and announces the release in every channel the team reads, twice over.");

// Returns an unparented widget that the caller owns; each test wraps it in a unique_ptr. The
// height comes from heightForWidth, so the laid-out lines are the ones the width allows.
LineLimitedText* multiLine(const QString& text, int lines, int width) {
    auto* t = new LineLimitedText(text);
    t->setFont(Style::systemFont(10));
    t->setMaximumLines(lines);
    t->setFillsWidth(true);
    t->resize(width, t->heightForWidth(width));
    return t;
}

TEST(LineLimitedTextTest, WrapsUpToTheLimitWithAnEllipsis) {
    std::unique_ptr<LineLimitedText> t(multiLine(kLong, 2, 300));
    const QStringList lines = t->visibleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_FALSE(lines[0].endsWith(QChar(0x2026)));
    // The height is exactly the line limit times the line height. Each visible line, ellipsis
    // included, fits within the width.
    EXPECT_EQ(t->heightForWidth(300), 2 * QFontMetrics(t->font()).height());
    for (const QString& line : lines) EXPECT_LE(QFontMetrics(t->font()).horizontalAdvance(line), 300);

    std::unique_ptr<LineLimitedText> shortText(multiLine(QStringLiteral("Short."), 2, 300));
    EXPECT_EQ(shortText->visibleLines(), QStringList{QStringLiteral("Short.")});
    // A text shorter than the limit takes only its own lines.
    EXPECT_EQ(shortText->heightForWidth(300), QFontMetrics(shortText->font()).height());
}

TEST(LineLimitedTextTest, LineBreaksAndOneLineTexts) {
    // A line break before the limit ends a line; text after the last allowed
    // line is marked with the ellipsis even when that line is short.
    std::unique_ptr<LineLimitedText> t(multiLine(QStringLiteral("one\ntwo\nthree"), 2, 300));
    EXPECT_EQ(t->visibleLines(), (QStringList{QStringLiteral("one"), QStringLiteral("two\u2026")}));

    // Without setMaximumLines the text stays on one line, and a line break becomes a space.
    LineLimitedText single(QStringLiteral("first\nsecond"));
    single.resize(400, 20);
    EXPECT_EQ(single.visibleLines(), QStringList{QStringLiteral("first second")});
    single.resize(QFontMetrics(single.font()).horizontalAdvance(QStringLiteral("first")), 20);
    ASSERT_EQ(single.visibleLines().size(), 1);
    EXPECT_TRUE(single.visibleLines()[0].endsWith(QChar(0x2026)));
}

TEST(LineLimitedTextTest, ShrinksBeforeCutting) {
    LineLimitedText t(QStringLiteral("Local-only"));
    t.setFont(Style::systemFont(9));
    // The font may shrink to 0.75 of its size before the text is cut.
    t.setMinimumScaleFactor(0.75);
    const int natural = t.sizeHint().width();
    t.resize(natural, 20);
    EXPECT_EQ(t.effectivePixelSize(), 9);
    EXPECT_EQ(t.visibleLines(), QStringList{QStringLiteral("Local-only")});
    // At 85 percent of the natural width the font shrinks and nothing is cut.
    t.resize(natural * 85 / 100, 20);
    EXPECT_LT(t.effectivePixelSize(), 9);
    EXPECT_GE(t.effectivePixelSize(), 6.75);
    EXPECT_EQ(t.visibleLines(), QStringList{QStringLiteral("Local-only")});
    t.resize(natural / 3, 20);
    EXPECT_EQ(t.effectivePixelSize(), 7);  // 0.75 of 9, in whole pixels
    EXPECT_TRUE(t.visibleLines()[0].endsWith(QChar(0x2026)));
}

TEST(LineLimitedTextTest, RunawayTextCostsOneScreenful) {
    QString huge;
    for (int i = 0; i < 40000; ++i) huge += QStringLiteral("fatal: line %1 of output\n").arg(i);
    // Forty thousand lines still give four lines of height and a width hint under 4001 pixels.
    std::unique_ptr<LineLimitedText> t(multiLine(huge, 4, 300));
    ASSERT_EQ(t->visibleLines().size(), 4);
    EXPECT_EQ(t->heightForWidth(300), 4 * QFontMetrics(t->font()).height());
    EXPECT_LT(t->sizeHint().width(), 4001);
    EXPECT_TRUE(t->visibleLines()[3].endsWith(QChar(0x2026)));
}

TEST(LineLimitedTextTest, ControlCharactersRemoved) {
    // A tab becomes a space and CR LF becomes LF. The other control and direction-override
    // characters are dropped.
    const QString text = QStringLiteral("a\x01" "b\tc\r\nd\u202Ee\u2066f\x7f" "g\u009bh");
    EXPECT_EQ(withoutControlCharacters(text), QStringLiteral("ab c\nd" "efgh"));
    // Escape sequences are removed whole, including the unfinished one at the end.
    EXPECT_EQ(withoutControlCharacters(QStringLiteral("\x1b[1;31mfatal\x1b[0m: no\x1b[")), QStringLiteral("fatal: no"));
}

TEST(LineLimitedTextTest, ButtonActsOnReleaseInside) {
    int runs = 0;
    LineLimitedText t(QStringLiteral("name"));
    t.resize(100, 20);
    EXPECT_FALSE(t.isButton());
    // Setting an action is what makes the text a button.
    t.setAction([&] { ++runs; });
    EXPECT_TRUE(t.isButton());
    velmora::views::testing::click(&t);
    EXPECT_EQ(runs, 1);
    // Pressed inside, released outside: nothing.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), t.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&t, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(500, 5), t.mapToGlobal(QPointF(500, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&t, &release);
    EXPECT_EQ(runs, 1);
}

}  // namespace
