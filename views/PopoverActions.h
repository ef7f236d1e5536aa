#pragma once

// The popover operations that the views call. They are ContentView's own list
// actions and events; these forms keep the views' call sites short.

#include "ContentView.h"
#include "InstalledSkillsScanner.h"

namespace velmora::views::actions {

void runStarterSearch(ContentView& view, const QString& title);
void showTwitterSkills(ContentView& view);
void showTrendingSkills(ContentView& view);
void resetToDefaultOpenState(ContentView& view);
void postDetailVisibility(ContentView& view, bool showDetail);
void selectSkillFromRow(ContentView& view, const Skill& skill);
void filterByCreator(ContentView& view, const QString& handle);
void selectLocalDashboardFilter(ContentView& view, LocalDashboardFilter filter);
void selectRecentInstalledSkill(ContentView& view, const InstalledSkillSummary::RecentSkill& recent);
// The view came on screen / left it.
void viewDidAppear(ContentView& view);
void viewDidDisappear(ContentView& view);

}  // namespace velmora::views::actions
