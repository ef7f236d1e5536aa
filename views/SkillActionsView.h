#pragma once

// The action row under a skill's details: the buttons of the current list's
// action set (ContentView::actionButtons) in the bordered style at the small
// control size, with their symbols, roles and enabled states, and the red error
// lines below them (ContentView::actionErrorLines).

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace velmora {
class ContentView;
}

namespace velmora::views {

class SkillActionsView : public QWidget {
    Q_OBJECT

public:
    explicit SkillActionsView(ContentView* view, QWidget* parent = nullptr);

    // Rebuilds the row from the view's current values.
    void refresh();

private:
    ContentView* m_view;
    QVBoxLayout* m_layout;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QWidget* m_errors;
    QVBoxLayout* m_errorsLayout;
};

}  // namespace velmora::views
