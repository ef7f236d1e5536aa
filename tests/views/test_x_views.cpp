// The X context view: author label rule, spoken label, the two-line cut, and
// the logo.

#include "LineLimitedText.h"
#include "XViews.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

using namespace velmora;
using namespace velmora::views;

namespace {

// Builds a Skill with only the three tweet fields set; each can be nullopt, so the rows can tell
// an absent value from an empty string.
Skill tweet(std::optional<QString> handle, std::optional<QString> name, std::optional<QString> text) {
    Skill skill;
    skill.setTweetAuthorHandle(std::move(handle));
    skill.setTweetAuthorName(std::move(name));
    skill.setTweetText(std::move(text));
    return skill;
}

}  // namespace

// Traced from the rows: a non-empty handle gives "@handle"; an empty or absent handle falls back
// to the name; with neither, the label is "X". The spoken label adds ": text" only for non-empty
// text, so an empty text reads like an absent one.
TEST(TwitterSkillContext, AuthorAndSpokenLabels) {
    const struct {
        Skill skill;
        QString author, spoken;
    } rows[] = {
        {tweet(QStringLiteral("smith"), QStringLiteral("Sam Smith"), QStringLiteral("New skill")), QStringLiteral("@smith"),
         QStringLiteral("Tweet by @smith: New skill")},
        {tweet(QStringLiteral(""), QStringLiteral("Sam Smith"), std::nullopt), QStringLiteral("Sam Smith"),
         QStringLiteral("Tweet by Sam Smith")},
        {tweet(std::nullopt, QStringLiteral(""), QStringLiteral("")), QStringLiteral("X"), QStringLiteral("Tweet by X")},
        {tweet(std::nullopt, std::nullopt, QStringLiteral("text")), QStringLiteral("X"), QStringLiteral("Tweet by X: text")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TwitterSkillContextView::authorLabel(row.skill), row.author);
        EXPECT_EQ(TwitterSkillContextView::accessibilityLabel(row.skill), row.spoken);
        TwitterSkillContextView view(row.skill);
        EXPECT_EQ(view.accessibleName(), row.spoken);
        EXPECT_EQ(view.authorText()->text(), row.author);
        // value_or turns an absent text into an empty string, so both absent and empty text expect
        // the text widget to be hidden.
        EXPECT_EQ(view.tweetText()->isVisibleTo(&view), !row.skill.tweetText().value_or(QString()).isEmpty());
    }
}

TEST(TwitterSkillContext, TweetTextIsPlainAndCutToTwoLines) {
    // Markup-like characters, then twenty repeats of a phrase: far more text than two lines hold
    // at 260 pixels wide.
    const QString text = QStringLiteral("<b>not bold</b> & ") + QStringLiteral("a long tweet that goes on ").repeated(20);
    TwitterSkillContextView view(tweet(QStringLiteral("smith"), std::nullopt, text));
    // The view is sized and shown so that the two-line cut runs at a real width.
    view.resize(260, 80);
    view.show();
    const QStringList lines = view.tweetText()->visibleLines();
    EXPECT_EQ(lines.size(), 2);
    // The markup comes back as literal characters, which shows the text is laid out as plain text
    // rather than rich text.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("<b>not bold</b> &")));
    EXPECT_EQ(view.authorText()->maximumLines(), 1);
}

TEST(XTwitterLogo, DrawsTheMarkAtItsSize) {
    ASSERT_TRUE(XTwitterLogoView::hasImage());
    XTwitterLogoView logo(24);
    EXPECT_EQ(logo.size(), QSize(24, 24));
    const QImage image = logo.grab().toImage();
    // A block with a mark inside it: both colours present in the middle row.
    QSet<QRgb> colours;
    // Samples the middle row from x 6 to 17 of the 24-pixel picture; two or more distinct colours
    // there means something is drawn over the background.
    for (int x = 6; x < 18; ++x) colours.insert(image.pixel(x, 12));
    EXPECT_GE(colours.size(), 2);
}
