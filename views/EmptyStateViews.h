#pragma once

// The two full-area states of the content area: the error view when loading
// the current catalog list failed, and the empty view when the current list has
// no result (with a developer hint while the source's base list itself is
// empty). Both only show what they are given.
//
// Child object names: "symbol", "message", "hint" (empty view); "symbol",
// "errorText" (error view).

#include "PopoverTypes.h"

#include <QWidget>

class QLabel;

namespace velmora::views {

class LineLimitedText;
class SymbolView;

class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    // `baseListEmpty`: the source's list before the query (the dashboard-filtered
    // installations on a filtered Installed list) is empty.
    EmptyStateView(Source source, bool baseListEmpty, QWidget* parent = nullptr);

    // "No matches" while the base list is not empty, otherwise the source's own.
    static QString message(Source source, bool baseListEmpty);
    // The source's hint; backquoted parts are inline code.
    static QString hint(Source source);
    // The hint as rich text: escaped, the code parts in the monospaced font.
    static QString hintRichText(Source source);
    // "tray" on Installed, otherwise "magnifyingglass".
    static QString symbolName(Source source);

private:
    void applyPalette();
    QLabel* m_hint = nullptr;
};

class ErrorStateView : public QWidget {
    Q_OBJECT

public:
    // A runaway error text is cut after this many wrapped lines (the tooltip
    // keeps it whole).
    static constexpr int kMaximumLines = 10;

    explicit ErrorStateView(const QString& errorText, QWidget* parent = nullptr);
};

}  // namespace velmora::views
