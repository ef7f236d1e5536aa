// The result row: each list's parts and fonts, the creator cases, which parts
// select and which do not, outside text shown literally, and the row cache
// reusing rows while their inputs are unchanged.

#include "SkillRow.h"

#include "LineLimitedText.h"
#include "RowParts.h"
#include "Style.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVBoxLayout>

using namespace velmora;
using namespace velmora::views;
using velmora::views::testing::child;
using velmora::views::testing::click;

namespace {

// A fixed "now" at noon UTC keeps relative ages deterministic; a post at 09:00 that day reads
// "3h".
const QDateTime kNow(QDate(2025, 6, 15), QTime(12, 0, 0), Qt::UTC);

// 1250 stars shows as "1.3k". An empty handle is used by the creator cases to drop the author.
Skill makeSkill(const QString& id = QStringLiteral("s1"), const QString& handle = QStringLiteral("bob")) {
    Skill s;
    s.setId(id);
    s.setName(QStringLiteral("markdown-lint"));
    s.setAuthorHandle(handle);
    s.setStars(1250);
    s.setDescription(QStringLiteral("Formats Markdown."));
    return s;
}

struct RowFixture {
    int selects = 0;
    QStringList creatorTaps;
    std::unique_ptr<SkillRow> row;

    // The arguments 30 and 60 reappear in the checks as the width of the age column and of the
    // other figures. kNow is passed so ages are measured from the fixed time.
    RowFixture(const Skill& skill, Source source, bool selected = false) {
        row = std::make_unique<SkillRow>(
            SkillRowInputs{skill, selected, source, 30, 60}, [this] { ++selects; },
            [this](const QString& handle) { creatorTaps.append(handle); }, nullptr, kNow);
        // Uses the height for a 400-pixel width when the row reports one, and falls back to
        // sizeHint otherwise.
        row->resize(400, row->heightForWidth(400) > 0 ? row->heightForWidth(400) : row->sizeHint().height());
        row->show();
    }
    template <typename T = QWidget>
    T* part(const char* name) const {
        return child<T>(row.get(), name);
    }
};

using Kind = SkillRow::Figure::Kind;

// Figure kinds in display order, so a list comparison checks both presence and order.
QList<Kind> kinds(const SkillRow& row) {
    QList<Kind> out;
    for (const SkillRow::Figure& f : row.figures()) out.append(f.kind);
    return out;
}

TEST(SkillRowTest, PartsOfEachList) {
    const struct {
        Source source;
        QList<Kind> figures;
        const char* trailingText;
        bool tweetLine;
    } cases[] = {
        {Source::Available, {Kind::Stars}, "1.3k", false},
        {Source::Trending, {Kind::Installs}, "0", false},  // absent installs count as 0
        {Source::Installed, {Kind::Origin}, "Codex", false},
        {Source::Twitter, {Kind::TweetAge, Kind::Likes, Kind::Stars}, "1.3k", true},
    };
    for (const auto& c : cases) {
        Skill skill = makeSkill();
        // An installed row shows its origin as the trailing figure, so this case needs one set.
        if (c.source == Source::Installed) skill.setOrigin(QStringLiteral("Codex"));
        RowFixture f(skill, c.source);
        SCOPED_TRACE(qPrintable(toText(c.source)));
        auto* name = f.part<LineLimitedText>("name");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("markdown-lint"));
        EXPECT_EQ(name->font(), Style::font(TextStyle::Headline));
        EXPECT_EQ(name->maximumLines(), 1);
        auto* description = f.part<LineLimitedText>("description");
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->font(), Style::systemFont(10));
        EXPECT_EQ(description->maximumLines(), 2);
        EXPECT_EQ(description->tint(), Tint::foreground(Foreground::Secondary, 0.7));
        // The description spans the width less 12 pixels of padding on each side: 400 - 24 = 376.
        EXPECT_EQ(description->width(), 400 - 24);
        // Only the Twitter list has a tweet part.
        EXPECT_EQ(f.part("tweet") != nullptr, c.tweetLine);
        EXPECT_EQ(kinds(*f.row), c.figures);

        const SkillRow::Figure trailing = f.row->figures().back();
        EXPECT_EQ(trailing.text, QString::fromLatin1(c.trailingText));
        // The trailing figure ends at the right padding, centred on the name line.
        EXPECT_EQ(trailing.rect.right(), 400 - 12 - 1);
        EXPECT_EQ(trailing.rect.center().y(), name->geometry().center().y());
        if (c.source == Source::Installed) {
            // The installed row's trailing figure is the origin capsule, set in a medium-weight
            // 10-pixel font. Every other list ends in a star-symbol figure.
            EXPECT_EQ(trailing.font, Style::systemFont(10, QFont::Medium));
        } else {
            EXPECT_EQ(trailing.symbolName, QStringLiteral("star.fill"));
            EXPECT_EQ(trailing.rect.width(), 60);
            EXPECT_EQ(trailing.font, Style::font(TextStyle::Caption));
            EXPECT_EQ(trailing.tint, Tint::foreground(Foreground::Secondary));
        }
        // Paddings: 12 at the sides, 10 above and below.
        EXPECT_EQ(name->x(), 12);
        // The description is the lowest part, so its bottom plus the 10-pixel lower padding is the
        // row height.
        EXPECT_EQ(description->geometry().bottom() + 1 + 10, f.row->heightForWidth(400));
    }
}

TEST(SkillRowTest, TrendingShowsInstallsUnderTheStar) {
    Skill skill = makeSkill();
    skill.setInstalls(3400000);
    RowFixture f(skill, Source::Trending);
    // 3,400,000 installs shows as "3.4M", still with the star symbol.
    EXPECT_EQ(f.row->figure(Kind::Installs)->text, QStringLiteral("3.4M"));
    EXPECT_EQ(f.row->figure(Kind::Installs)->symbolName, QStringLiteral("star.fill"));
}

TEST(SkillRowTest, XLineShowsAgeAndLikes) {
    const struct {
        std::optional<QString> postedAt;
        std::optional<qint64> likes;
        const char* age;
        const char* likesText;
    } cases[] = {
        {QStringLiteral("2025-06-15T09:00:00Z"), 2500, "3h", "2.5k"},
        {QStringLiteral("2025-06-15T11:59:30.250Z"), std::nullopt, "now", "0"},
        {std::nullopt, 5, "", "5"},
        {QStringLiteral("last tuesday"), 5, "", "5"},
    };
    for (const auto& c : cases) {
        Skill skill = makeSkill();
        skill.setTweetPostedAt(c.postedAt);
        skill.setTweetLikes(c.likes);
        skill.setTweetText(QStringLiteral("Try it"));
        RowFixture f(skill, Source::Twitter);
        const SkillRow::Figure age = *f.row->figure(Kind::TweetAge);
        EXPECT_EQ(age.text, QString::fromLatin1(c.age));
        EXPECT_EQ(age.rect.width(), 30);  // the column keeps its width when empty
        EXPECT_EQ(age.font, Style::font(TextStyle::Caption));
        EXPECT_EQ(age.tint, Tint::foreground(Foreground::Tertiary));
        const SkillRow::Figure likes = *f.row->figure(Kind::Likes);
        EXPECT_EQ(likes.text, QString::fromLatin1(c.likesText));
        EXPECT_EQ(likes.symbolName, QStringLiteral("heart"));
        EXPECT_EQ(likes.rect.width(), 60);
        EXPECT_EQ(likes.rect.right(), 400 - 12 - 1);
        // Tweet, at least 4 + 2 x 6 points, the age, 6, the likes; top-aligned.
        const QRect tweet = f.part("tweet")->geometry();
        EXPECT_EQ(age.rect.left() - tweet.right() - 1, 16);
        EXPECT_EQ(likes.rect.left() - age.rect.right() - 1, 6);
        EXPECT_EQ(age.rect.top(), tweet.top());
        EXPECT_EQ(likes.rect.top(), tweet.top());
    }
}

// Known origins get their own system colours, and an unknown origin falls back to secondary. No
// origin means no capsule and no figures at all.
TEST(SkillRowTest, InstalledOriginColoursAndNoOrigin) {
    const struct {
        std::optional<QString> origin;
        std::optional<Tint> tint;
    } cases[] = {
        {QStringLiteral("Claude"), Tint::systemColor(SystemColor::Blue)},
        {QStringLiteral("Codex"), Tint::systemColor(SystemColor::Green)},
        {QStringLiteral("Agents"), Tint::systemColor(SystemColor::Purple)},
        {QStringLiteral("Somewhere"), Tint::foreground(Foreground::Secondary)},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Skill skill = makeSkill();
        skill.setOrigin(c.origin);
        RowFixture f(skill, Source::Installed);
        const std::optional<SkillRow::Figure> capsule = f.row->figure(Kind::Origin);
        EXPECT_EQ(capsule.has_value(), c.origin.has_value());
        EXPECT_EQ(f.row->figures().size(), c.origin ? 1 : 0);
        if (capsule) {
            EXPECT_EQ(capsule->tint, *c.tint);
            // The capsule's tint and the static originTint agree for each origin.
            EXPECT_EQ(OriginCapsule::originTint(*c.origin), *c.tint);
        }
    }
}

TEST(SkillRowTest, CreatorElement) {
    // No author handle, but a publisher handle and a "catalog" provenance.
    Skill attributed = makeSkill(QStringLiteral("a"), QString());
    attributed.setPublisherHandle(QStringLiteral("acme"));
    attributed.setProvenanceType(QStringLiteral("catalog"));
    const struct {
        Skill skill;
        Source source;
        const char* text;  // null: no creator element
        bool button;
    } cases[] = {
        {makeSkill(), Source::Available, "@bob", true},
        {makeSkill(), Source::Installed, "@bob", true},
        {makeSkill(), Source::Twitter, "@bob", true},
        {attributed, Source::Available, "@acme", false},
        {attributed, Source::Trending, nullptr, false},
        {attributed, Source::Installed, nullptr, false},
        {makeSkill(QStringLiteral("n"), QString()), Source::Available, nullptr, false},
    };
    for (const auto& c : cases) {
        RowFixture f(c.skill, c.source);
        auto* creator = f.part<LineLimitedText>("creator");
        SCOPED_TRACE(c.text ? c.text : "none");
        // ASSERT, because the checks below need the part to exist.
        ASSERT_EQ(creator != nullptr, c.text != nullptr);
        if (!creator) continue;
        EXPECT_EQ(creator->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(creator->isButton(), c.button);
        EXPECT_EQ(creator->font(), Style::font(TextStyle::Caption));
        EXPECT_EQ(creator->tint(), Tint::foreground(Foreground::Tertiary));
        if (c.button) {
            EXPECT_EQ(creator->accessibleName(), QStringLiteral("Show all skills by @bob"));
            EXPECT_TRUE(creator->toolTip().contains(QStringLiteral("Show all skills by @bob")));
        } else {
            EXPECT_TRUE(creator->toolTip().isEmpty());
        }
    }
}

TEST(SkillRowTest, ClicksSelectOnlyOnButtons) {
    // The handle's surrounding spaces must survive to the creator callback.
    Skill skill = makeSkill(QStringLiteral("x1"), QStringLiteral("  Bob "));
    skill.setTweetText(QStringLiteral("Look"));
    skill.setTweetLikes(3);
    RowFixture f(skill, Source::Twitter);

    // The name, description and tweet each select once, for 3 in all.
    for (const char* part : {"name", "description", "tweet"}) click(f.part(part));
    EXPECT_EQ(f.selects, 3);
    // A click on the tweet's own texts reaches the row, which selects.
    click(f.part("tweet")->findChildren<QWidget*>().value(0));
    EXPECT_EQ(f.selects, 4);
    // Reset to 3 so the checks below show that no further click selects.
    f.selects = 3;
    EXPECT_TRUE(f.creatorTaps.isEmpty());

    // Figures and the empty top-right corner, inside both paddings, must not select.
    for (Kind kind : {Kind::Stars, Kind::Likes, Kind::TweetAge}) click(f.row.get(), f.row->figure(kind)->rect.center());
    click(f.row.get(), QPoint(395, 2));  // empty corner
    EXPECT_EQ(f.selects, 3);

    // A creator tap goes to its own callback and does not select.
    click(f.part("creator"));
    EXPECT_EQ(f.creatorTaps, QStringList{QStringLiteral("  Bob ")});  // unchanged
    EXPECT_EQ(f.selects, 3);

    Skill installed = makeSkill();
    installed.setOrigin(QStringLiteral("Claude"));
    RowFixture g(installed, Source::Installed);
    // The origin capsule does not select either.
    click(g.row.get(), g.row->figure(Kind::Origin)->rect.center());
    EXPECT_EQ(g.selects, 0);
}

TEST(SkillRowTest, OutsideTextIsLiteral) {
    Skill skill = makeSkill(QStringLiteral("m"), QStringLiteral("<i>h</i>"));
    skill.setName(QStringLiteral("<b>x</b> & Co"));
    skill.setDescription(QStringLiteral("<img src=x onerror=alert(1)>"));
    RowFixture f(skill, Source::Available);
    // Markup in the name and description is shown as typed, not rendered.
    EXPECT_EQ(f.part<LineLimitedText>("name")->visibleLines(), QStringList{QStringLiteral("<b>x</b> & Co")});
    EXPECT_EQ(f.part<LineLimitedText>("description")->visibleLines(),
              QStringList{QStringLiteral("<img src=x onerror=alert(1)>")});
    // The tooltip is escaped rich text: the handle's markup shows as written.
    const QString tip = f.part("creator")->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;i&gt;h&lt;/i&gt;"))) << tip.toStdString();
}

// Rows are keyed by the record, the list, and the position of each duplicate. The selection mark
// is updated in place rather than causing a rebuild.
TEST(SkillRowTest, CacheReusesRowsWhileInputsAreUnchanged) {
    QWidget host;
    QList<Skill> selected;
    SkillRowCache cache([&](const Skill& s) { selected.append(s); }, [](const QString&) {});
    QList<Skill> skills = {makeSkill(QStringLiteral("a")), makeSkill(QStringLiteral("b")), makeSkill(QStringLiteral("c"))};

    const QList<SkillRow*> first = cache.rows(skills, Source::Available, QStringLiteral("a"), &host);
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(cache.builtCount(), 3);
    // The row whose id matches the selected id is marked.
    EXPECT_TRUE(first[0]->isSelected());

    // Same records, another selection: same rows, only the mark moves.
    const QList<SkillRow*> second = cache.rows(skills, Source::Available, QStringLiteral("b"), &host);
    EXPECT_EQ(second, first);
    EXPECT_EQ(cache.builtCount(), 3);
    EXPECT_FALSE(second[0]->isSelected());
    EXPECT_TRUE(second[1]->isSelected());

    // A changed record, a reordered list and a record that left.
    skills[2].setStars(99);
    // Record c changed, a moved to second, and b left.
    const QList<Skill> next = {skills[2], skills[0]};
    const QList<SkillRow*> third = cache.rows(next, Source::Available, std::nullopt, &host);
    // a's row is reused and c's is rebuilt, so builtCount goes from 3 to 4.
    EXPECT_EQ(third[1], first[0]);
    EXPECT_NE(third[0], first[2]);
    EXPECT_EQ(cache.builtCount(), 4);
    EXPECT_EQ(third[0]->figure(Kind::Stars)->text, QStringLiteral("99"));

    // Another list rebuilds every row; a row's select passes its own record.
    const QList<SkillRow*> fourth = cache.rows(next, Source::Trending, std::nullopt, &host);
    EXPECT_EQ(cache.builtCount(), 6);
    // fourth[1] holds record a, so its select passes a.
    click(child(fourth[1], "name"));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].id(), QStringLiteral("a"));

    // Rows that left are deleted later, never under a running action.
    QPointer<SkillRow> gone = first[1];
    // Flushing deferred deletes removes b's row, which left at the third call. It is not deleted
    // during the call itself. A row still in use survives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_FALSE(QPointer<SkillRow>(fourth[0]).isNull());
}

TEST(SkillRowTest, RepeatedIdsGetRowsOfTheirOwn) {
    QWidget host;
    SkillRowCache cache([](const Skill&) {}, [](const QString&) {});
    const QList<Skill> skills = {makeSkill(QStringLiteral("a")), makeSkill(QStringLiteral("a"))};
    const QList<SkillRow*> rows = cache.rows(skills, Source::Available, std::nullopt, &host);
    // Two records with the same id get two distinct rows, and a repeat call returns the same two
    // in the same order.
    EXPECT_NE(rows[0], rows[1]);
    EXPECT_EQ(cache.rows(skills, Source::Available, std::nullopt, &host), rows);
}

}  // namespace
