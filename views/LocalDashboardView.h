#pragma once

// The dashboard of the Installed list: four cards with the installation counts
// (all, Codex, Claude, other), each choosing a dashboard filter, and, while no
// filter is chosen, the recently installed skills, each row opening its skill.
// Built anew by its parent from its inputs; it keeps no state of its own.
//
// Child object names: "card-<filter text>" (with "value" and "title" inside),
// "recentSection", "recentHeading", "recentRow" (with "name", "origin", "age").

#include "Clock.h"
#include "InstalledSkillsScanner.h"
#include "PopoverTypes.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora::views {

class LineLimitedText;

// One card's data; the symbol is not displayed.
struct LocalDashboardStat {
    LocalDashboardFilter filter = LocalDashboardFilter::All;
    qint64 value = 0;
    QString symbol;

    QString id() const { return toText(filter); }
    bool operator==(const LocalDashboardStat&) const = default;
};

// The grid's columns: `count` flexible columns of equal width, each at least
// `minimumWidth` wide, `spacing` apart (rows are spaced 8).
struct DashboardColumns {
    int count = 4;
    int minimumWidth = 10;
    int spacing = 8;
};

// "All", "Codex", "Claude", "Other", "Linked", "Local-only".
QString localDashboardFilterTitle(LocalDashboardFilter filter);

class LocalDashboardStatCard : public QWidget {
    Q_OBJECT

public:
    LocalDashboardStatCard(const LocalDashboardStat& stat, bool selected, std::function<void()> action,
                           QWidget* parent = nullptr);
    const LocalDashboardStat& stat() const { return m_stat; }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LocalDashboardStat m_stat;
    bool m_selected;
    std::function<void()> m_action;
    bool m_pressed = false;
};

class LocalRecentSkillRow : public QWidget {
    Q_OBJECT

public:
    LocalRecentSkillRow(const InstalledSkillSummary::RecentSkill& skill, std::function<void()> action,
                        QWidget* parent = nullptr, const QDateTime& now = Clock::now());
    const InstalledSkillSummary::RecentSkill& skill() const { return m_skill; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    InstalledSkillSummary::RecentSkill m_skill;
    std::function<void()> m_action;
    bool m_pressed = false;
};

class LocalDashboardView : public QWidget {
    Q_OBJECT

public:
    using FilterAction = std::function<void(LocalDashboardFilter filter)>;
    using RecentAction = std::function<void(const InstalledSkillSummary::RecentSkill& skill)>;

    // `now` is the clock of the install ages, read when the view is built: the
    // ages are computed anew each time the rows are built.
    LocalDashboardView(const InstalledSkillSummary& summary, std::optional<LocalDashboardFilter> selectedFilter,
                       FilterAction onSelectFilter, RecentAction onSelectRecentSkill,
                       const DashboardColumns& columns = {}, QWidget* parent = nullptr,
                       const QDateTime& now = Clock::now());

    // The four cards' data in their order: all, codex, claude, other.
    static QList<LocalDashboardStat> stats(const InstalledSkillSummary& summary);
};

}  // namespace velmora::views
