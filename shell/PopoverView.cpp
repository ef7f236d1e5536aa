/*
 * Builds the panel's root view and hooks two diagnostic traces onto it: one on each change of the
 * cached results, one on each sync of the root view. The sync handler keeps what it last reported
 * in a shared record, so it writes a line only when the shown content, the frame's width or the
 * README in view changes.
 */
#include "PopoverView.h"

#include "ContentView.h"
#include "Diagnostics.h"
#include "PopoverRootView.h"

#include <memory>

namespace velmora {

namespace {

// Turns each content case into the words of the trace line; a value outside the listed cases gives
// an empty string.
QString describe(views::PopoverRootView::Content content) {
    using C = views::PopoverRootView::Content;
    switch (content) {
    case C::ErrorView: return QStringLiteral("the error view");
    case C::StarterSearches: return QStringLiteral("the start page");
    case C::DashboardSplit: return QStringLiteral("the dashboard with the detail pane");
    case C::Dashboard: return QStringLiteral("the dashboard");
    case C::FilteredListEmpty: return QStringLiteral("the filtered list without results");
    case C::ListSplit: return QStringLiteral("the results with the detail pane");
    case C::List: return QStringLiteral("the results");
    case C::Empty: return QStringLiteral("the empty view");
    }
    return {};
}

}  // namespace

QWidget* createPopoverView() {
    auto* root = new views::PopoverRootView;
    ContentView* state = root->state();
    // Diagnostic lines (VELMORA_DIAGNOSTICS=1) that the end-to-end test reads:
    // the result count of each query, what the content area shows, and the
    // README shown in the detail pane.
    QObject::connect(state, &ContentView::cachedResultsChanged, root, [state]() {
        const QList<Skill>& results = state->cachedResults();
        // A blank or whitespace-only query is not traced, whatever its results.
        if (state->query().trimmed().isEmpty()) return;
        diagnostics::trace(QStringLiteral("[ContentView] Results for \"%1\": %2%3")
                               .arg(state->query())
                               .arg(results.size())
                               .arg(results.isEmpty() ? QString()
                                                      : QStringLiteral(" (first: %1)").arg(results.first().name())));
    });
    struct Shown {
        std::optional<views::PopoverRootView::Content> content;
        int width = 0;
        QString readmeFor;
    };
    // Held by a shared pointer because the handler is stored as a copy; the record outlives each
    // call and keeps the last traced state between syncs.
    auto shown = std::make_shared<Shown>();
    QObject::connect(root, &views::PopoverRootView::synced, root, [root, state, shown]() {
        const int width = root->frame()->width();
        if (shown->content != root->currentContent() || shown->width != width) {
            shown->content = root->currentContent();
            shown->width = width;
            diagnostics::trace(QStringLiteral("[ContentView] Showing %1 at width %2")
                                   .arg(describe(root->currentContent()))
                                   .arg(width));
        }
        // A README counts as shown only with the detail pane visible, a skill selected, README
        // text present and no load running.
        const bool readme = root->detailPane()->isVisible() && state->selectedSkill() &&
                            state->displayedReadme() && !state->isLoadingReadme();
        const QString id = readme ? state->selectedSkill()->id() : QString();
        // The id turns empty when no README is shown, so the same README shown again later is
        // traced again.
        if (id != shown->readmeFor) {
            shown->readmeFor = id;
            if (readme)
                diagnostics::trace(QStringLiteral("[ContentView] README shown for \"%1\" (%2 characters)")
                                       .arg(state->selectedSkill()->name())
                                       .arg(state->displayedReadme()->size()));
        }
    });
    return root;
}

}  // namespace velmora
