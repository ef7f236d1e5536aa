#pragma once

// The start page shown on Discover with a blank query: the starter searches in
// titled groups of two columns (the first three searches of a group on the
// left, the fourth to sixth on the right, any further ones not shown), the
// Trending section with the X list and the Trending list, and the button that
// shares the application with a friend. Its buttons call the popover's list
// actions; the share button sends "app.share_started" before the share picker
// opens.

#include "PopoverTypes.h"

#include <QList>
#include <QScrollArea>

namespace velmora {
class ContentView;
}

namespace velmora::views {

class StarterSearchesView : public QScrollArea {
    Q_OBJECT

public:
    // `groups`: the groups shown (the view's constant by default).
    explicit StarterSearchesView(ContentView* state, QWidget* parent = nullptr);
    StarterSearchesView(ContentView* state, const QList<StarterSearchGroup>& groups, QWidget* parent = nullptr);

    // The two columns of a group: its first three searches, then the next ones
    // up to the sixth.
    static std::pair<QList<StarterSearch>, QList<StarterSearch>> columns(const QList<StarterSearch>& searches);

    // The title of the Trending-list button: the directory's display name.
    static QString trendingDirectoryName();

private:
    void build(const QList<StarterSearchGroup>& groups);
    ContentView* m_state;
};

}  // namespace velmora::views
