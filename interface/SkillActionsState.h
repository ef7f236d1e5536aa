#pragma once

// ContentView's private state for the skill actions and the pasted-address
// prompt (shared by SkillActions.cpp and GitHubInstallPrompt.cpp).

#include "ContentView.h"

namespace velmora {

struct ContentView::ActionsState {
    // Catalog addresses of the Discover list: the list the table belongs to
    // (kept alive: its storage identifies it) and the table once built.
    QList<Skill> indexedList;
    githubaddress::RepoIndexPtr repoIndex;

    // The last verdict and what it was computed from.
    QString verdictText;
    QList<Skill> verdictList;
    std::optional<GitHubInstallPromptResolution> verdict;
};

}  // namespace velmora
