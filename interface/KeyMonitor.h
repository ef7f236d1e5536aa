#pragma once

// The popover's key-down monitor: an event filter on the application that sees
// key presses for the panel's window before the focused control does, and hands
// them to ContentView::handleKey(). A consumed key goes no further; any other
// key reaches the focused control as usual (so a plain "." is typed into the
// search field). It steps aside while a modal window or a popup has the
// keyboard, and while the view's extra blocker says so (a popup menu or a modal
// dialog of the widgets).

#include <QObject>

namespace velmora {

class ContentView;

class KeyMonitor : public QObject {
    Q_OBJECT

public:
    explicit KeyMonitor(ContentView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContentView* m_view;
};

}  // namespace velmora
