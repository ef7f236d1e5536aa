// The dashboard: the four cards with their counts, titles and selection, the
// recent rows and their 48-hour age boundary, paddings, and which callback each
// press reaches.

#include "LocalDashboardView.h"

#include "LineLimitedText.h"
#include "Style.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QLayout>

using namespace velmora;
using namespace velmora::views;
using velmora::views::testing::child;
using velmora::views::testing::click;

namespace {

// A fixed now is passed to the views, so ages are computed from a known instant.
const QDateTime kNow(QDate(2025, 6, 15), QTime(12, 0, 0), Qt::UTC);

// Recent skill i was installed i minutes before kNow. The cards show totalInstallations,
// codexCount, claudeCount and agentsCount (1234, 3, 1200, 31); the symlink and local-only counts
// are on none of them.
InstalledSkillSummary summaryWithRecent(int recentCount) {
    InstalledSkillSummary summary;
    summary.totalInstallations = 1234;
    summary.codexCount = 3;
    summary.claudeCount = 1200;
    summary.agentsCount = 31;
    summary.symlinkCount = 7;
    summary.localOnlyCount = 9;
    for (int i = 0; i < recentCount; ++i) {
        summary.recentSkills.append({QStringLiteral("id%1").arg(i), QStringLiteral("skill %1").arg(i),
                                     QStringLiteral("Claude"), kNow.addSecs(-60 * i)});
    }
    return summary;
}

struct Fixture {
    QList<LocalDashboardFilter> filters;
    QStringList opened;
    std::unique_ptr<LocalDashboardView> view;

    // The filter and open callbacks only record what they receive, so a test can check which
    // callback each press reached.
    Fixture(const InstalledSkillSummary& summary, std::optional<LocalDashboardFilter> filter) {
        view = std::make_unique<LocalDashboardView>(
            summary, filter, [this](LocalDashboardFilter f) { filters.append(f); },
            [this](const InstalledSkillSummary::RecentSkill& s) { opened.append(s.id); }, DashboardColumns{}, nullptr,
            kNow);
        view->resize(400, 400);
        view->show();
    }
    LocalDashboardStatCard* card(const char* filterText) const {
        // Cards are found by the object name card- followed by the stat id.
        return child<LocalDashboardStatCard>(view.get(), (std::string("card-") + filterText).c_str());
    }
    QList<LocalRecentSkillRow*> recentRows() const { return view->findChildren<LocalRecentSkillRow*>(); }
};

// Counts show as plain digits: 1234, never a grouped form.
TEST(LocalDashboardTest, CardsShowCountsWithoutGrouping) {
    Fixture f(summaryWithRecent(0), std::nullopt);
    const struct {
        const char* id;
        const char* value;
        const char* title;
    } cards[] = {{"all", "1234", "All"}, {"codex", "3", "Codex"}, {"claude", "1200", "Claude"}, {"other", "31", "Other"}};
    int lastX = -1;
    for (const auto& c : cards) {
        auto* card = f.card(c.id);
        ASSERT_NE(card, nullptr) << c.id;
        auto* value = child<LineLimitedText>(card, "value");
        auto* title = child<LineLimitedText>(card, "title");
        EXPECT_EQ(value->text(), QString::fromLatin1(c.value));
        EXPECT_EQ(value->font(), Style::systemFont(17, QFont::DemiBold));
        EXPECT_EQ(title->text(), QString::fromLatin1(c.title));
        EXPECT_EQ(title->font(), Style::systemFont(9));
        EXPECT_EQ(title->tint(), Tint::foreground(Foreground::Secondary));
        EXPECT_EQ(card->accessibleName(), QStringLiteral("%1 skills, %2").arg(QString::fromLatin1(c.title), QString::fromLatin1(c.value)));
        EXPECT_EQ(card->accessibleDescription(), QStringLiteral("Shows matching installed skills"));
        EXPECT_FALSE(card->isSelected());
        // Four equal columns in one row, in this order.
        EXPECT_GT(card->x(), lastX);
        EXPECT_EQ(card->width(), f.card("all")->width());
        lastX = card->x();
    }
    EXPECT_EQ(f.view->findChildren<LocalDashboardStatCard*>().size(), 4);
    // The fourth stat, Other, uses the tray symbol.
    EXPECT_EQ(LocalDashboardView::stats(summaryWithRecent(0))[3].symbol, QStringLiteral("tray"));
}

// An empty summary shows zero on every card, no recent section, and margins of 18 on all sides.
TEST(LocalDashboardTest, ZerosShowNoRecentSection) {
    Fixture f(InstalledSkillSummary(), std::nullopt);
    for (const char* id : {"all", "codex", "claude", "other"})
        EXPECT_EQ(child<LineLimitedText>(f.card(id), "value")->text(), QStringLiteral("0"));
    EXPECT_EQ(child(f.view.get(), "recentSection"), nullptr);
    EXPECT_EQ(f.view->layout()->contentsMargins(), QMargins(18, 18, 18, 18));
}

TEST(LocalDashboardTest, RecentRowsInOrderWhileNoFilter) {
    Fixture f(summaryWithRecent(10), std::nullopt);
    auto* heading = child<LineLimitedText>(f.view.get(), "recentHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Recently installed"));
    EXPECT_EQ(heading->font(), Style::systemFont(10, QFont::DemiBold));
    // Rows keep the summary's order, with the first at the top.
    const QList<LocalRecentSkillRow*> rows = f.recentRows();
    ASSERT_EQ(rows.size(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rows[i]->skill().id, QStringLiteral("id%1").arg(i));
    EXPECT_LT(rows[0]->y(), rows[1]->y());
    // Row 2 was installed 120 seconds before kNow, which shows as 2m in its accessible name.
    EXPECT_EQ(rows[2]->accessibleName(), QStringLiteral("skill 2, Claude, installed 2m"));
    EXPECT_EQ(rows[2]->accessibleDescription(), QStringLiteral("Opens this installed skill"));
    EXPECT_EQ(child<LineLimitedText>(rows[2], "name")->font(), Style::systemFont(11, QFont::Medium));
    EXPECT_EQ(child<LineLimitedText>(rows[2], "origin")->font(), Style::systemFont(9, QFont::Medium));
    EXPECT_EQ(child<LineLimitedText>(rows[2], "age")->font(), Style::systemFont(9));

    // Clicking a row or its name label opens that skill; neither press reaches the filter
    // callback.
    click(rows[3]);
    click(child(rows[4], "name"));
    EXPECT_EQ(f.opened, (QStringList{QStringLiteral("id3"), QStringLiteral("id4")}));
    EXPECT_TRUE(f.filters.isEmpty());
}

TEST(LocalDashboardTest, InstallAgeSwitchesToDaysAt48Hours) {
    // Below 60 seconds, and for an install time in the future, the age reads now. Minutes start at
    // 60 seconds and hours at 3600. Days start only at 172800 (48 hours), so 172799 still reads
    // 47h.
    const struct {
        qint64 ago;
        const char* age;
    } cases[] = {{59, "now"}, {60, "1m"}, {3599, "59m"}, {3600, "1h"}, {172799, "47h"}, {172800, "2d"}, {-30, "now"}};
    for (const auto& c : cases) {
        // Each row is built on its own with an empty open callback and the same kNow.
        LocalRecentSkillRow row({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("Codex"), kNow.addSecs(-c.ago)},
                                [] {}, nullptr, kNow);
        EXPECT_EQ(child<LineLimitedText>(&row, "age")->text(), QString::fromLatin1(c.age)) << c.ago;
    }
}

// Linked and LocalOnly have no card, so choosing either selects none.
TEST(LocalDashboardTest, ChosenFilter) {
    const struct {
        LocalDashboardFilter filter;
        const char* selectedCard;  // null: none
    } cases[] = {
        {LocalDashboardFilter::All, "all"},         {LocalDashboardFilter::Codex, "codex"},
        {LocalDashboardFilter::Claude, "claude"},   {LocalDashboardFilter::Other, "other"},
        {LocalDashboardFilter::Linked, nullptr},    {LocalDashboardFilter::LocalOnly, nullptr},
    };
    for (const auto& c : cases) {
        Fixture f(summaryWithRecent(3), c.filter);
        for (LocalDashboardStatCard* card : f.view->findChildren<LocalDashboardStatCard*>())
            EXPECT_EQ(card->isSelected(), c.selectedCard && card->stat().id() == QLatin1String(c.selectedCard));
        // With any filter chosen, the recent section is gone even with three recent skills, and
        // the bottom margin drops from 18 to 12.
        EXPECT_EQ(child(f.view.get(), "recentSection"), nullptr);
        EXPECT_EQ(f.view->layout()->contentsMargins(), QMargins(18, 18, 18, 12));
    }
}

TEST(LocalDashboardTest, CardsCallBackWithTheirFilter) {
    Fixture f(summaryWithRecent(1), std::nullopt);
    click(f.card("claude"));
    click(child(f.card("other"), "value"));  // the label passes the press on
    EXPECT_EQ(f.filters, (QList<LocalDashboardFilter>{LocalDashboardFilter::Claude, LocalDashboardFilter::Other}));
    EXPECT_TRUE(f.opened.isEmpty());
}

// Outside names and origins are shown as written, markup and ampersand included.
TEST(LocalDashboardTest, OutsideTextIsLiteral) {
    InstalledSkillSummary summary;
    summary.recentSkills.append({QStringLiteral("x"), QStringLiteral("<b>x</b> & Co"), QStringLiteral("<i>o</i>"), kNow});
    Fixture f(summary, std::nullopt);
    auto* row = f.recentRows().value(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(child<LineLimitedText>(row, "name")->visibleLines(), QStringList{QStringLiteral("<b>x</b> & Co")});
    EXPECT_EQ(child<LineLimitedText>(row, "origin")->text(), QStringLiteral("<i>o</i>"));
}

// The titles must follow the order of allLocalDashboardFilters.
TEST(LocalDashboardTest, FilterTitles) {
    const QStringList titles = {QStringLiteral("All"), QStringLiteral("Codex"), QStringLiteral("Claude"),
                                QStringLiteral("Other"), QStringLiteral("Linked"), QStringLiteral("Local-only")};
    for (int i = 0; i < allLocalDashboardFilters().size(); ++i)
        EXPECT_EQ(localDashboardFilterTitle(allLocalDashboardFilters()[i]), titles[i]);
}

}  // namespace
