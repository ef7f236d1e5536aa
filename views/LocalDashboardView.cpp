/*
 * Builds the local dashboard: a grid of stat cards, one per filter, above an optional "Recently
 * installed" list of skill rows. Cards and rows act as buttons through the shared
 * pressButton/releaseButton helpers. A left press records m_pressed, and the release runs the
 * stored action only if it lands inside the widget. Their texts are LineLimitedText children made
 * transparent to the mouse, so every click inside a card or row reaches its own handlers. Each
 * card calls back with its filter, and each row calls back with its skill.
 */
#include "LocalDashboardView.h"

#include "Formatting.h"
#include "LineLimitedText.h"
#include "Style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora::views {

namespace {

// Press and release inside: the button's action. Returns whether the event was
// the button's.
bool pressButton(QWidget* widget, QMouseEvent* event, bool& pressed) {
    // Only a left press is claimed; any other button returns false so the caller passes it on to
    // QWidget.
    if (event->button() != Qt::LeftButton) return false;
    pressed = true;
    event->accept();
    Q_UNUSED(widget);
    return true;
}

// The flag is cleared and the event accepted even when the release is outside, so dragging off the
// widget before releasing cancels the action instead of leaving a stale press.
bool releaseButton(QWidget* widget, QMouseEvent* event, bool& pressed) {
    if (!pressed) return false;
    pressed = false;
    event->accept();
    return widget->rect().contains(event->position().toPoint());
}

// Object names let the parts be looked up by name. The font is set on the widget because
// LineLimitedText draws in its widget font.
LineLimitedText* text(const QString& value, const char* name, const QFont& font, const Tint& tint, QWidget* parent) {
    auto* label = new LineLimitedText(value, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setTint(tint);
    return label;
}

}  // namespace

// A value outside the listed enumerators falls through the switch and gets an empty title.
QString localDashboardFilterTitle(LocalDashboardFilter filter) {
    switch (filter) {
    case LocalDashboardFilter::All: return QStringLiteral("All");
    case LocalDashboardFilter::Codex: return QStringLiteral("Codex");
    case LocalDashboardFilter::Claude: return QStringLiteral("Claude");
    case LocalDashboardFilter::Other: return QStringLiteral("Other");
    case LocalDashboardFilter::Linked: return QStringLiteral("Linked");
    case LocalDashboardFilter::LocalOnly: return QStringLiteral("Local-only");
    }
    return {};
}

// ---------------------------------------------------------------------------

LocalDashboardStatCard::LocalDashboardStatCard(const LocalDashboardStat& stat, bool selected,
                                               std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_stat(stat), m_selected(selected), m_action(std::move(action)) {
    // The stat's id makes each card's object name distinct from the other cards'.
    setObjectName(QStringLiteral("card-") + stat.id());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 9, 7, 9);
    row->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->setContentsMargins(0, 0, 0, 0);
    // Counts are written without grouping separators.
    auto* value = text(QString::number(stat.value), "value", Style::systemFont(17, QFont::DemiBold),
                       Tint::foreground(Foreground::Primary), this);
    auto* title = text(localDashboardFilterTitle(stat.filter), "title", Style::systemFont(9),
                       Tint::foreground(Foreground::Secondary), this);
    title->setMinimumScaleFactor(0.75);
    // Without this the text children would take the presses, and clicks on the number or title
    // would not select the card.
    value->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(value);
    column->addWidget(title);
    row->addLayout(column, 1);
    // Bottom alignment keeps the value and title together at the card's lower edge when the grid
    // row is taller than they need.
    row->setAlignment(column, Qt::AlignBottom);
    // The grid gives every column the same width, whatever the texts.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // For example, the Codex stat with value 3 reads "Codex skills, 3".
    setAccessibleName(localDashboardFilterTitle(stat.filter) + QStringLiteral(" skills, ") + QString::number(stat.value));
    setAccessibleDescription(QStringLiteral("Shows matching installed skills"));
}

void LocalDashboardStatCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill is resolved on every paint rather than stored. A selected card uses the accent
    // colour at 14 % opacity, and any other card uses the primary foreground at 5.5 %.
    const QColor fill = m_selected ? Tint::systemColor(SystemColor::Accent, 0.14).resolve()
                                   : Tint::foreground(Foreground::Primary, 0.055).resolve();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void LocalDashboardStatCard::mousePressEvent(QMouseEvent* event) {
    if (!pressButton(this, event, m_pressed)) QWidget::mousePressEvent(event);
}

void LocalDashboardStatCard::mouseReleaseEvent(QMouseEvent* event) {
    if (releaseButton(this, event, m_pressed) && m_action) {
        // The action is called through a local copy, so the callable stays alive even if it
        // deletes this card and with it m_action.
        const auto action = m_action;
        action();
    }
}

// ---------------------------------------------------------------------------

LocalRecentSkillRow::LocalRecentSkillRow(const InstalledSkillSummary::RecentSkill& skill, std::function<void()> action,
                                         QWidget* parent, const QDateTime& now)
    : QWidget(parent), m_skill(skill), m_action(std::move(action)) {
    setObjectName(QStringLiteral("recentRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 5, 9, 5);
    row->setSpacing(8);
    const QString age = relativeAgeText(skill.installedAt, now, kInstallAgeDayThresholdHours);
    auto* name = text(skill.name, "name", Style::systemFont(11, QFont::Medium), Tint::foreground(Foreground::Primary), this);
    auto* origin =
        text(skill.origin, "origin", Style::systemFont(9, QFont::Medium), Tint::foreground(Foreground::Secondary), this);
    auto* ageText = text(age, "age", Style::systemFont(9), Tint::foreground(Foreground::Tertiary), this);
    // Only the name gives way to a narrow row; a runaway origin is cut.
    origin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    origin->setMaximumWidth(160);
    ageText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (QWidget* part : {static_cast<QWidget*>(name), static_cast<QWidget*>(origin), static_cast<QWidget*>(ageText)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 0, Qt::AlignVCenter);
    // The stretch pushes the origin and age to the right edge, whatever the length of the name.
    row->addStretch(1);
    row->addWidget(origin, 0, Qt::AlignVCenter);
    row->addWidget(ageText, 0, Qt::AlignVCenter);
    setAccessibleName(skill.name + QStringLiteral(", ") + skill.origin + QStringLiteral(", installed ") + age);
    setAccessibleDescription(QStringLiteral("Opens this installed skill"));
}

void LocalRecentSkillRow::mousePressEvent(QMouseEvent* event) {
    if (!pressButton(this, event, m_pressed)) QWidget::mousePressEvent(event);
}

void LocalRecentSkillRow::mouseReleaseEvent(QMouseEvent* event) {
    if (releaseButton(this, event, m_pressed) && m_action) {
        const auto action = m_action;
        action();
    }
}

// ---------------------------------------------------------------------------

QList<LocalDashboardStat> LocalDashboardView::stats(const InstalledSkillSummary& summary) {
    // Only four of the six filters get a card here; Linked and Local-only have none. The Other
    // card shows agentsCount.
    return {
        {LocalDashboardFilter::All, summary.totalInstallations, QStringLiteral("square.stack.3d.up")},
        {LocalDashboardFilter::Codex, summary.codexCount, QStringLiteral("person")},
        {LocalDashboardFilter::Claude, summary.claudeCount, QStringLiteral("sparkles")},
        {LocalDashboardFilter::Other, summary.agentsCount, QStringLiteral("tray")},
    };
}

LocalDashboardView::LocalDashboardView(const InstalledSkillSummary& summary,
                                       std::optional<LocalDashboardFilter> selectedFilter, FilterAction onSelectFilter,
                                       RecentAction onSelectRecentSkill, const DashboardColumns& columns,
                                       QWidget* parent, const QDateTime& now)
    : QWidget(parent) {
    setObjectName(QStringLiteral("localDashboard"));
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(18);
    // With a filter selected the recent section is left out, and the bottom margin drops from 18
    // to 12.
    stack->setContentsMargins(18, 18, 18, selectedFilter ? 12 : 18);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(columns.spacing);
    grid->setVerticalSpacing(8);
    // The column count is clamped to at least 1 so the row and column arithmetic below never
    // divides by zero.
    const int count = std::max(1, columns.count);
    for (int c = 0; c < count; ++c) {
        // Equal stretch and the same minimum width give every column the same share. Cards ignore
        // their own width hints, so their texts cannot widen one column.
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, columns.minimumWidth);
    }
    const QList<LocalDashboardStat> cards = stats(summary);
    for (int i = 0; i < cards.size(); ++i) {
        const LocalDashboardStat& stat = cards.at(i);
        const LocalDashboardFilter filter = stat.filter;
        // A card is selected only when a filter is present and equals this card's filter. With no
        // filter, none is selected.
        auto* card = new LocalDashboardStatCard(stat, selectedFilter && *selectedFilter == filter,
                                                [onSelectFilter, filter] { onSelectFilter(filter); }, this);
        // For example, with count 2 the four cards land at (0,0), (0,1), (1,0) and (1,1); with
        // count 4 they fill one row.
        grid->addWidget(card, i / count, i % count);
    }
    stack->addLayout(grid);

    // The recent list appears only on the unfiltered dashboard, and only when there is at least
    // one recent skill. Otherwise no heading is shown.
    if (!selectedFilter && !summary.recentSkills.isEmpty()) {
        auto* section = new QWidget(this);
        section->setObjectName(QStringLiteral("recentSection"));
        auto* list = new QVBoxLayout(section);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(8);
        list->addWidget(text(QStringLiteral("Recently installed"), "recentHeading", Style::systemFont(10, QFont::DemiBold),
                             Tint::foreground(Foreground::Tertiary), section));
        for (const InstalledSkillSummary::RecentSkill& recent : summary.recentSkills) {
            // Each row captures its own copy of the skill, so the callback receives that row's
            // skill.
            list->addWidget(new LocalRecentSkillRow(
                recent, [onSelectRecentSkill, recent] { onSelectRecentSkill(recent); }, section, now));
        }
        stack->addWidget(section);
    }
    // The trailing stretch takes any spare height, keeping the grid and list at the top.
    stack->addStretch(1);
}

}  // namespace velmora::views
