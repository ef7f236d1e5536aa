// Gallery states of the Installed list's dashboard: zeros, with recent skills,
// and with a filter chosen.

#include "Gallery.h"

#include "LocalDashboardView.h"

using namespace velmora;
using namespace velmora::views;

namespace {

// Counts plus five recent skills whose ages in seconds fall just under an hour, just under and
// exactly at two days, and at 40 days; one name holds markup and one is long enough to be cut.
InstalledSkillSummary sampleSummary() {
    InstalledSkillSummary summary;
    summary.totalInstallations = 1234;
    summary.codexCount = 17;
    summary.claudeCount = 1200;
    summary.agentsCount = 17;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct {
        const char* name;
        const char* origin;
        qint64 ago;
    } recent[] = {
        {"markdown-lint", "Claude", 30},
        {"<b>x</b> & Co", "Codex", 3599},
        {"release-captain-with-a-name-long-enough-to-be-cut-somewhere", "Agents", 172799},
        {"pdf-tools", "Claude", 172800},
        {"frontend-design", "Codex", 40 * 86400},
    };
    for (const auto& r : recent) {
        // The name fills both of the first two fields of each recent entry.
        summary.recentSkills.append({QString::fromLatin1(r.name), QString::fromLatin1(r.name),
                                     QString::fromLatin1(r.origin), now.addSecs(-r.ago)});
    }
    return summary;
}

// Both callbacks do nothing: a picture needs no reaction to a chosen filter or a clicked recent
// skill.
QWidget* dashboard(const InstalledSkillSummary& summary, std::optional<LocalDashboardFilter> filter) {
    return new LocalDashboardView(summary, filter, [](LocalDashboardFilter) {},
                                  [](const InstalledSkillSummary::RecentSkill&) {});
}

}  // namespace

VELMORA_GALLERY_STATE(dashboardZeros, "dashboard-zeros", 400, 110) {
    // A default-constructed summary gives the all-zero state.
    return dashboard(InstalledSkillSummary(), std::nullopt);
}

VELMORA_GALLERY_STATE(dashboardRecent, "dashboard-recent", 400, 300) {
    return dashboard(sampleSummary(), std::nullopt);
}

VELMORA_GALLERY_STATE(dashboardFiltered, "dashboard-filtered", 400, 110) {
    // The sample summary with the Claude filter chosen, at the zero state's short height.
    return dashboard(sampleSummary(), LocalDashboardFilter::Claude);
}
