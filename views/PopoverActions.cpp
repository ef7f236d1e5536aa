/*
 * Free functions that each forward, unchanged, to the ContentView member of the same name; none
 * adds checks, ordering or state of its own, so all behaviour stays in ContentView.
 */
#include "PopoverActions.h"

namespace velmora::views::actions {

void runStarterSearch(ContentView& view, const QString& title) { view.runStarterSearch(title); }
void showTwitterSkills(ContentView& view) { view.showTwitterSkills(); }
void showTrendingSkills(ContentView& view) { view.showTrendingSkills(); }
void resetToDefaultOpenState(ContentView& view) { view.resetToDefaultOpenState(); }
void postDetailVisibility(ContentView& view, bool showDetail) { view.postDetailVisibility(showDetail); }
void selectSkillFromRow(ContentView& view, const Skill& skill) { view.selectSkillFromRow(skill); }
void filterByCreator(ContentView& view, const QString& handle) { view.filterByCreator(handle); }
void selectLocalDashboardFilter(ContentView& view, LocalDashboardFilter filter) {
    view.selectLocalDashboardFilter(filter);
}
void selectRecentInstalledSkill(ContentView& view, const InstalledSkillSummary::RecentSkill& recent) {
    view.selectRecentInstalledSkill(recent);
}
// The same pair that PopoverRootView's show and hide events call on its state directly.
void viewDidAppear(ContentView& view) { view.viewDidAppear(); }
void viewDidDisappear(ContentView& view) { view.viewDidDisappear(); }

}  // namespace velmora::views::actions
