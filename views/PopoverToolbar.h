#pragma once

// The panel's toolbar and search field, bound to the popover's state.
//
// Toolbar, left to right: the sort menu (while there are results), the Exit
// button (on the Trending and X lists), a flexible space, the Update button
// (while an update is available) and the two source tabs, the current one
// highlighted. Search field: the query with the placeholder of the current
// source and the clear button (while the query is not empty).

#include "PopoverTypes.h"

#include <QWidget>

class QLineEdit;

namespace velmora {
class ContentView;
}

namespace velmora::views {

class ChipButton;

class ToolbarView : public QWidget {
    Q_OBJECT

public:
    explicit ToolbarView(ContentView* state, QWidget* parent = nullptr);

    // Display title and symbol of a sort key, as the sort menu shows them.
    static QString sortTitle(SortKey key);
    static QString sortSymbol(SortKey key);
    // Tab symbol of a toolbar source.
    static QString tabSymbol(Source source);

    // Follows the state: which items show, the sort symbol, the highlighted tab.
    void refresh();

    // The sort menu's items are built on demand; this is what choosing the
    // item of `key` does.
    void chooseSortKey(SortKey key);

private:
    ContentView* m_state;
    ChipButton* m_sortButton = nullptr;
    ChipButton* m_exitButton = nullptr;
    ChipButton* m_updateButton = nullptr;
    QList<ChipButton*> m_tabs;
};

class SearchFieldView : public QWidget {
    Q_OBJECT

public:
    explicit SearchFieldView(ContentView* state, QWidget* parent = nullptr);

    // The placeholder of each source ("Seach" as the Trending prompt spells it).
    static QString placeholder(Source source, const QString& trendingDirectoryName);

    QLineEdit* field() const { return m_field; }
    ChipButton* clearButton() const { return m_clear; }
    void refresh();

    // The clear button's action.
    void clearSearch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFocus();

    ContentView* m_state;
    QLineEdit* m_field = nullptr;
    ChipButton* m_clear = nullptr;
};

}  // namespace velmora::views
