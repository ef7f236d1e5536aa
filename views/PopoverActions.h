#pragma once

// The popover operations that the views call, until the popover's event and
// list-action behaviour provides them on ContentView itself: minimal forms that
// keep the panel usable (query to results, starter searches, the two list
// buttons, row selection, the dashboard filter).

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
// Query debounce and store reloads.
void attachHandlers(ContentView& view);

}  // namespace velmora::views::actions
