#pragma once

// The result list: one row per record, built lazily (only rows that come into
// view are made, each measured at the list's width when first shown), padded 4
// points above and below, with optional space below each row. A row is kept
// while its record and its selected state are unchanged, so a new result list
// that shares records with the last one rebuilds only the rows that differ.
//
// LazyRowColumn is the column of rows itself; it places itself inside any
// scroll area (the result list, or the dashboard's scroll view under the
// cards); its owner calls layoutVisibleRows() when the area scrolls. SkillListView is the scroll area of the result list, with
// scrollToRow(): the row's vertical centre to the centre of the view. A new
// list that keeps the selection keeps the list's position.

#include "Skill.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractScrollArea;
class QScrollBar;
class QVariantAnimation;

namespace velmora::views {

// The panel's slim scroll indicator: 8 points wide, without arrow buttons, on a
// clear track, with a rounded handle in the tertiary foreground; restyled when
// the palette switches.
void styleSlimScrollBar(QScrollBar* bar);

// The slim indicator laid over the right edge of a scroll area instead of
// beside its content, so that the content keeps its full width whether or not
// it scrolls. It mirrors the area's own bar, which stays hidden (and still
// takes the wheel); it shows only while there is something to scroll.
class OverlayScrollIndicator : public QScrollBar {
    Q_OBJECT

public:
    explicit OverlayScrollIndicator(QAbstractScrollArea* area);

    static constexpr int kWidth = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void place();

    QAbstractScrollArea* m_area;
};

class LazyRowColumn : public QWidget {
    Q_OBJECT

public:
    // Makes the row of a record; the column owns it.
    using RowFactory = std::function<QWidget*(const Skill& skill, bool selected, QWidget* parent)>;
    // Marks a built row selected or not in place; false when the row must be
    // built anew instead.
    using SelectionUpdater = std::function<bool(QWidget* row, bool selected)>;

    static constexpr int kVerticalPadding = 4;

    LazyRowColumn(RowFactory factory, QScrollArea* scrollArea, QWidget* parent = nullptr);
    void setSelectionUpdater(SelectionUpdater updater) { m_selectionUpdater = std::move(updater); }
    // Drops every built row (the next rows are built anew).
    void clearRows();

    // The rows to show; `rowSpacing` is the space below each row.
    void setRows(const QList<Skill>& skills, const std::optional<QString>& selectedId, int rowSpacing);
    const QList<Skill>& skills() const { return m_skills; }

    // Builds and places the rows inside the visible part of the scroll area.
    // Returns the change in height of the rows above `anchorIndex`.
    int layoutVisibleRows(int anchorIndex = -1);

    int indexOf(const QString& id) const;
    int rowTop(int index) const;
    int rowHeight(int index) const;
    int contentHeight() const;
    // The row widget of the record at `index`, when built.
    QWidget* rowWidget(int index) const;
    // Rows built so far (for tests and benchmarks).
    int builtRowCount() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        Skill skill;
        bool selected = false;
        QPointer<QWidget> widget;
        int height = -1;  // measured height (row and spacing), -1 while estimated
    };

    QRect visibleRect() const;
    int estimatedHeight() const;
    void recomputeOffsets();
    int measure(QWidget* widget) const;
    void applyHeight();

    RowFactory m_factory;
    SelectionUpdater m_selectionUpdater;
    QPointer<QScrollArea> m_scrollArea;
    QList<Skill> m_skills;
    std::vector<Row> m_rows;
    std::vector<int> m_tops;
    int m_rowSpacing = 0;
    int m_total = 2 * kVerticalPadding;
    int m_lastWidth = -1;
    bool m_inLayout = false;
};

class SkillListView : public QScrollArea {
    Q_OBJECT

public:
    explicit SkillListView(LazyRowColumn::RowFactory factory, QWidget* parent = nullptr);

    LazyRowColumn* column() const { return m_column; }
    void setRows(const QList<Skill>& skills, const std::optional<QString>& selectedId, int rowSpacing);

    // Scrolls the row of `id` to the vertical centre (as far as the list
    // allows), animated with an ease-out of `durationMs` or at once. False
    // when no row has that id.
    bool scrollToRow(const QString& id, int durationMs);
    // The scroll position that centres the row at `index`.
    int centredScrollValue(int index);
    bool isScrollAnimating() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    int firstVisibleIndex() const;

    LazyRowColumn* m_column = nullptr;
    std::optional<QString> m_selectedId;  // the selection the rows were last given
    QVariantAnimation* m_animation = nullptr;
    QString m_animationTarget;
};

}  // namespace velmora::views
