/*
 * Places layout items left to right in wrapping rows. computeRows() splits the visible items into
 * lines for one width, and sizeThatFits(), heightForWidth(), sizeHint() and setGeometry() each
 * call it again, so the measured height and the placement agree for the same width. Row indices
 * point into visibleItems(), not m_items, so each caller indexes the filtered list it fetched in
 * the same pass. Items belong to the layout from addItem() until takeAt() returns them; the
 * destructor deletes whatever is left.
 */
#include "FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <limits>

namespace velmora::views {

// Zero margins by default, so the layout adds no border of its own; heightForWidth() and
// setGeometry() still subtract any margins set later.
FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt(0) removes the first item on each turn and returns null once the list is empty, so each
// owned item is deleted exactly once.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::setSpacing(int spacing) {
    m_spacing = spacing;
    // Invalidating makes the parent ask again for size hints and height-for-width with the new
    // gap.
    invalidate();
}

int FlowLayout::spacing() const { return m_spacing; }

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const { return int(m_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    // An out-of-range index gives null, which is also what ends the destructor's loop.
    if (index < 0 || index >= m_items.size()) return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

// No expanding direction: the layout asks for no more room than its hint in either direction.
Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

// The parent then asks heightForWidth() with the real width instead of relying on the single-row
// sizeHint().
bool FlowLayout::hasHeightForWidth() const { return true; }

// A hidden widget's item reports isEmpty(), so it is left out before rows are built and takes
// neither a slot nor a gap.
QList<QLayoutItem*> FlowLayout::visibleItems() const {
    QList<QLayoutItem*> items;
    items.reserve(m_items.size());
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty()) items.append(item);
    return items;
}

std::vector<std::vector<int>> FlowLayout::computeRows(std::optional<int> width) const {
    // Without a width the limit is the largest qint64, so no child wraps; summing in qint64 keeps
    // long rows from overflowing int.
    const qint64 lineWidth = width ? qint64(*width) : std::numeric_limits<qint64>::max();
    const QList<QLayoutItem*> items = visibleItems();
    // One empty row to start with: an empty layout gives a single row with no items, and
    // sizeThatFits() then reports height 0.
    std::vector<std::vector<int>> rows(1);
    qint64 x = 0;
    for (int i = 0; i < items.size(); ++i) {
        const int childWidth = items.at(i)->sizeHint().width();
        // The gap after the child counts too, so a child that would fit exactly
        // without it still wraps.
        if (x + childWidth + m_spacing > lineWidth && !rows.back().empty()) {
            // Example: width 100, spacing 6, children 50 and 44. After the first child x is 56,
            // and 56 + 44 + 6 = 106 > 100, so the second wraps. The non-empty check puts an
            // over-wide child alone on a row instead of leaving an empty row before it.
            rows.emplace_back();
            x = 0;
        }
        rows.back().push_back(i);
        x += childWidth + m_spacing;
    }
    return rows;
}

QSize FlowLayout::sizeThatFits(std::optional<int> width) const {
    const QList<QLayoutItem*> items = visibleItems();
    const auto rows = computeRows(width);
    int height = 0;
    for (size_t line = 0; line < rows.size(); ++line) {
        int tallest = 0;
        // Each row is as tall as its tallest hint, and the gap goes only between rows: rows of 20
        // and 18 with spacing 6 give 44.
        for (int index : rows[line]) tallest = std::max(tallest, items.at(index)->sizeHint().height());
        height += tallest;
        if (line > 0) height += m_spacing;
    }
    return QSize(width.value_or(0), height);
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Margins come off the offered width before wrapping (clamped at zero) and go back onto the
    // height.
    return sizeThatFits(std::max(0, width - m.left() - m.right())).height() + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    return sizeThatFits(std::nullopt).grownBy(m);
}

QSize FlowLayout::minimumSize() const {
    // The width comes from the parent; the height follows it (height-for-width).
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect bounds = rect.marginsRemoved(contentsMargins());
    const QList<QLayoutItem*> items = visibleItems();
    // Rows use the inner width, the same width heightForWidth() used, so placement matches the
    // height that was granted.
    const auto rows = computeRows(bounds.width());
    int y = bounds.top();
    for (const auto& line : rows) {
        int x = bounds.left();
        int tallest = 0;
        for (int index : line) {
            QLayoutItem* item = items.at(index);
            const QSize ideal = item->sizeHint();
            // A child wider than the whole line (it is alone on it) is given the
            // line's width, so that an eliding child (a long tag) elides instead of
            // running out of the pane.
            QSize placed = ideal;
            // Only a lone child can be over-wide, because computeRows() wraps after such a child
            // and before it whenever its row is not empty.
            if (line.size() == 1 && ideal.width() > bounds.width()) placed.setWidth(std::max(0, bounds.width()));
            item->setGeometry(QRect(QPoint(x, y), placed));
            // x advances by the ideal width, not the placed width; the two differ only on a
            // one-item row, where nothing follows.
            x += ideal.width() + m_spacing;
            tallest = std::max(tallest, ideal.height());
        }
        y += tallest + m_spacing;
    }
}

}  // namespace velmora::views
