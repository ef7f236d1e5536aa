/*
 * Implements a lazily built, variable-height list inside a scroll area. LazyRowColumn keeps one
 * record per skill with an optional widget and a measured height, and derives each row's top from
 * measured heights or their average. It builds and measures widgets only for rows near the visible
 * part and positions them by hand. SkillListView sizes the column to the viewport width and relays
 * it out on every scroll and resize. It keeps the scroll position across list changes and can
 * animate a scroll that centres a row. OverlayScrollIndicator mirrors a scroll area's own bar as a
 * slim bar drawn over the viewport.
 */
#include "SkillListView.h"

#include "Style.h"

#include <QEasingCurve>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace velmora::views {

void styleSlimScrollBar(QScrollBar* bar) {
    // The colours are read again on every Style change, and with the bar as context that
    // connection ends when the bar is deleted.
    auto restyle = [bar]() {
        const QColor handle = Style::foreground(Foreground::Tertiary);
        // %1 is the tertiary foreground with alpha and %2 the bar width. Zero-height arrow buttons
        // and transparent pages leave only the rounded handle visible.
        bar->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: %2px; margin: 2px 1px 2px 0; }"
                           "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                .arg(handle.name(QColor::HexArgb))
                .arg(OverlayScrollIndicator::kWidth));
    };
    restyle();
    QObject::connect(&Style::instance(), &Style::changed, bar, restyle);
}

OverlayScrollIndicator::OverlayScrollIndicator(QAbstractScrollArea* area)
    : QScrollBar(Qt::Vertical, area), m_area(area) {
    setObjectName(QStringLiteral("overlayScrollIndicator"));
    styleSlimScrollBar(this);
    // The area's own bar is hidden but keeps tracking the content, and this overlay copies it.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* inner = area->verticalScrollBar();
    // A range change, such as the content growing, copies the metrics and the visibility again.
    connect(inner, &QScrollBar::rangeChanged, this, [this]() { follow(); });
    connect(inner, &QScrollBar::valueChanged, this, [this](int value) {
        // Each direction sets the value only when it differs, so the two bars do not echo each
        // other without end.
        if (this->value() != value) setValue(value);
    });
    connect(this, &QScrollBar::valueChanged, inner, [inner](int value) {
        if (inner->value() != value) inner->setValue(value);
    });
    // The overlay is a child of the area, so the area's resizes and layout requests are what move
    // it.
    area->installEventFilter(this);
    follow();
}

void OverlayScrollIndicator::follow() {
    QScrollBar* inner = m_area->verticalScrollBar();
    setRange(inner->minimum(), inner->maximum());
    setPageStep(inner->pageStep());
    setSingleStep(inner->singleStep());
    setValue(inner->value());
    // The overlay is visible only when there is something to scroll.
    setVisible(inner->maximum() > inner->minimum());
    place();
}

void OverlayScrollIndicator::place() {
    const QRect viewport = m_area->viewport()->geometry();
    // The overlay sits against the inside of the viewport's right edge over its full height, and
    // is raised above the viewport so it draws over the rows.
    setGeometry(viewport.right() + 1 - kWidth, viewport.top(), kWidth, viewport.height());
    raise();
}

bool OverlayScrollIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) place();
    return QScrollBar::eventFilter(watched, event);
}

namespace {
// Rows this far outside the visible part are built too, so that a small
// scroll shows ready rows.
constexpr int kOverscan = 120;
// The row height assumed before any row has been measured. estimatedHeight() adds the spacing to
// it.
constexpr int kDefaultRowHeight = 56;
}  // namespace

LazyRowColumn::LazyRowColumn(RowFactory factory, QScrollArea* scrollArea, QWidget* parent)
    : QWidget(parent), m_factory(std::move(factory)), m_scrollArea(scrollArea) {
    setObjectName(QStringLiteral("lazyRowColumn"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The column's height is always pinned to m_total, and the scroll area scrolls over it.
    setFixedHeight(m_total);
}

void LazyRowColumn::setRows(const QList<Skill>& skills, const std::optional<QString>& selectedId, int rowSpacing) {
    // Rows whose record and selected state are unchanged are kept, by id.
    QHash<QString, Row> previous;
    // Only built rows are worth keeping. They are moved into the map by id, and m_rows is then
    // cleared.
    for (Row& row : m_rows) {
        if (row.widget) previous.insert(row.skill.id(), std::move(row));
    }
    const bool spacingChanged = rowSpacing != m_rowSpacing;
    m_rowSpacing = rowSpacing;
    m_skills = skills;
    m_rows.clear();
    m_rows.reserve(size_t(skills.size()));
    for (const Skill& skill : skills) {
        Row row;
        row.skill = skill;
        row.selected = selectedId && skill.id() == *selectedId;
        auto it = previous.find(skill.id());
        // A widget is reused only when the old record shares data with the new one and either its
        // selected state matches or the selection updater switches it in place. Any other row is
        // rebuilt when it comes into view.
        const bool reusable = it != previous.end() && it->widget && it->skill.sharesDataWith(skill) &&
                              (it->selected == row.selected ||
                               (m_selectionUpdater && m_selectionUpdater(it->widget, row.selected)));
        if (reusable) {
            row.widget = it->widget;
            // The spacing is part of every stored height, so reused rows are measured again when
            // it changes.
            row.height = spacingChanged ? -1 : it->height;
            previous.erase(it);
        }
        m_rows.push_back(std::move(row));
    }
    // Widgets still left in the map belong to rows that are gone or changed.
    for (Row& row : previous) delete row.widget.data();
    recomputeOffsets();
    applyHeight();
    layoutVisibleRows();
}

void LazyRowColumn::clearRows() {
    for (Row& row : m_rows) {
        delete row.widget.data();
        row.widget = nullptr;
        row.height = -1;
    }
    recomputeOffsets();
}

int LazyRowColumn::estimatedHeight() const {
    long sum = 0;
    int count = 0;
    for (const Row& row : m_rows) {
        if (row.height >= 0) {
            sum += row.height;
            ++count;
        }
    }
    // Average of the measured heights, spacing included. Example: measured heights of 60 and 70
    // give 65 for every unmeasured row; with no row measured, the result is 56 plus the spacing.
    return count ? int(sum / count) : kDefaultRowHeight + m_rowSpacing;
}

void LazyRowColumn::recomputeOffsets() {
    const int estimate = estimatedHeight();
    m_tops.resize(m_rows.size());
    // Example with padding P: heights of 60, unmeasured and 70 with an estimate of 65 give tops P,
    // P+60 and P+125 and a total of 2P+195.
    int y = kVerticalPadding;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = y;
        y += m_rows[i].height >= 0 ? m_rows[i].height : estimate;
    }
    m_total = y + kVerticalPadding;
}

void LazyRowColumn::applyHeight() {
    // setFixedHeight pins both the minimum and the maximum height. It is called only on a change,
    // because each resize feeds back into resizeEvent and the scroll area.
    if (height() != m_total || minimumHeight() != m_total) setFixedHeight(m_total);
}

int LazyRowColumn::measure(QWidget* widget) const {
    const int w = width();
    // Asks for the height at the current column width, and falls back to the size hint.
    int h = widget->hasHeightForWidth() ? widget->heightForWidth(w) : -1;
    if (h < 0) h = widget->sizeHint().height();
    // At least 1 pixel, so a measured row never has zero height, plus the spacing below it, which
    // every stored height includes.
    return std::max(h, 1) + m_rowSpacing;
}

QRect LazyRowColumn::visibleRect() const {
    if (!m_scrollArea) return rect();
    QWidget* viewport = m_scrollArea->viewport();
    // The viewport's origin in column coordinates. The column is moved up by the scroll value, so
    // this y equals that value.
    const QPoint topLeft = mapFrom(viewport, QPoint(0, 0));
    return QRect(topLeft, viewport->size()).intersected(rect());
}

int LazyRowColumn::layoutVisibleRows(int anchorIndex) {
    // The flag stops re-entry, since building, resizing or showing rows can lead back here through
    // scroll and resize events.
    if (m_inLayout || m_rows.empty()) return 0;
    m_inLayout = true;
    int anchorShift = 0;
    // Measuring rows can change the offsets; repeat until the visible rows are
    // all measured (at most a few rounds).
    for (int round = 0; round < 8; ++round) {
        const QRect visible = visibleRect().adjusted(0, -kOverscan, 0, kOverscan);
        bool changed = false;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const int top = m_tops[i];
            // The last row ends at the total minus the bottom padding.
            const int bottom = i + 1 < m_rows.size() ? m_tops[i + 1] : m_total - kVerticalPadding;
            // Only rows overlapping the visible part, widened by kOverscan, are built and
            // measured.
            if (bottom < visible.top() || top > visible.bottom()) continue;
            Row& row = m_rows[i];
            if (!row.widget) {
                row.widget = m_factory(row.skill, row.selected, this);
                row.height = -1;
            }
            if (row.height < 0) {
                const int estimate = bottom - top;
                row.height = measure(row.widget);
                if (row.height != estimate) {
                    changed = true;
                    // Height changes of rows above the anchor add up to the shift the caller
                    // scrolls by, which keeps the anchor row still. Example: with anchor 10, row 3
                    // estimated at 65 and measured at 80 adds 15.
                    if (anchorIndex >= 0 && int(i) < anchorIndex) anchorShift += row.height - estimate;
                }
            }
        }
        // The loop ends once a round finds every measured row matching its estimate. Any change
        // moves the offsets and can bring other rows into range.
        if (!changed) break;
        recomputeOffsets();
    }
    applyHeight();
    const QRect visible = visibleRect().adjusted(0, -kOverscan, 0, kOverscan);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        if (!row.widget) continue;
        // The widget's height leaves out the spacing, which shows as a gap below it.
        const QRect geometry(0, m_tops[i], width(), std::max(0, row.height - m_rowSpacing));
        if (geometry.intersects(visible)) {
            if (row.widget->geometry() != geometry) row.widget->setGeometry(geometry);
            if (row.widget->isHidden()) row.widget->show();
        } else if (!row.widget->isHidden()) {
            // Rows out of range are hidden but kept with their height, so scrolling back to them
            // needs no rebuild.
            row.widget->hide();
        }
    }
    m_inLayout = false;
    return anchorShift;
}

int LazyRowColumn::indexOf(const QString& id) const {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].skill.id() == id) return int(i);
    }
    return -1;
}

// The index must be in range.
int LazyRowColumn::rowTop(int index) const { return m_tops.at(size_t(index)); }

int LazyRowColumn::rowHeight(int index) const {
    const size_t i = size_t(index);
    // Derived from the next row's top, so an unmeasured row reports the estimate; the spacing is
    // left out.
    const int next = i + 1 < m_rows.size() ? m_tops[i + 1] : m_total - kVerticalPadding;
    return next - m_tops[i] - m_rowSpacing;
}

int LazyRowColumn::contentHeight() const { return m_total; }

QWidget* LazyRowColumn::rowWidget(int index) const {
    if (index < 0 || size_t(index) >= m_rows.size()) return nullptr;
    return m_rows[size_t(index)].widget;
}

int LazyRowColumn::builtRowCount() const {
    // Widgets are held by QPointer, so a widget deleted elsewhere no longer counts.
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return !r.widget.isNull(); }));
}

// The width is 0 because the list view sets the column's width to the viewport's width itself.
QSize LazyRowColumn::sizeHint() const { return {0, m_total}; }

void LazyRowColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a new width matters. Height changes come from applyHeight(), and handling them here
    // would loop.
    if (event->size().width() == m_lastWidth) return;
    m_lastWidth = event->size().width();
    // A new width re-measures the rows as they show.
    for (Row& row : m_rows) row.height = -1;
    recomputeOffsets();
    layoutVisibleRows();
}

// ---------------------------------------------------------------------------

SkillListView::SkillListView(LazyRowColumn::RowFactory factory, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("skillsList"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // a click in it leaves the focus in the search field
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The column is resized by hand to the viewport's width and keeps its own fixed height.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_column = new LazyRowColumn(std::move(factory), this);
    setWidget(m_column);
    m_column->setAutoFillBackground(false);
    // Every scroll relayouts the column, building and measuring rows as they come into view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() { relayout(); });
    styleSlimScrollBar(verticalScrollBar());

    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step sets the scroll value, which in turn relayouts the column.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this]() {
        // Rows measured on the way may have moved the target a little.
        const int index = m_column->indexOf(m_animationTarget);
        // If the row has left the list meanwhile, the animation simply ends where it stopped.
        if (index >= 0) verticalScrollBar()->setValue(centredScrollValue(index));
    });
}

namespace {

bool sameIds(const QList<Skill>& a, const QList<Skill>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Order matters, so the same ids in a different order count as different lists.
        if (a[i].id() != b[i].id()) return false;
    }
    return true;
}

}  // namespace

void SkillListView::setRows(const QList<Skill>& skills, const std::optional<QString>& selectedId, int rowSpacing) {
    const QList<Skill> previous = m_column->skills();
    // Same shared data and same size means the very list was handed in again, as for a change of
    // selection only, and the scroll value is left as it is.
    const bool sameList = skills.constData() == previous.constData() && skills.size() == previous.size();
    QScrollBar* bar = verticalScrollBar();

    // A new list keeps the position when it keeps the selection (the selected
    // row stays where it was in the view, when it was in view) or holds the
    // same rows; any other new list starts at the top. A scroll target, set
    // after, moves it as it asks.
    bool keep = sameList;
    std::optional<int> selectedOffset;
    if (!sameList) {
        // Only a selection unchanged since the last call can keep the position. Its old index is
        // looked up in the column before the rebuild.
        const int oldIndex = selectedId && selectedId == m_selectedId ? m_column->indexOf(*selectedId) : -1;
        const bool selectionKept = oldIndex >= 0 && std::any_of(skills.begin(), skills.end(), [&](const Skill& s) {
                                       return s.id() == *selectedId;
                                   });
        // With no selection before or now, the position is kept when the ids are the same and in
        // the same order.
        keep = selectionKept || (!selectedId && !m_selectedId && !previous.isEmpty() && sameIds(previous, skills));
        if (selectionKept) {
            const int top = m_column->rowTop(oldIndex);
            const int offset = top - bar->value();
            // The offset is kept only when the selected row is at least partly inside the
            // viewport.
            if (offset + m_column->rowHeight(oldIndex) > 0 && offset < viewport()->height()) selectedOffset = offset;
        }
    }
    m_selectedId = selectedId;

    // The value is read before the rebuild, which can change the column's height and clamp the
    // scroll value.
    const int value = bar->value();
    // The width is set first, so the new rows are measured at the viewport's width.
    m_column->resize(viewport()->width(), m_column->height());
    m_column->setRows(skills, selectedId, rowSpacing);
    if (sameList) return;
    m_animation->stop();
    if (!keep) {
        bar->setValue(0);
        return;
    }
    if (selectedOffset) {
        const int index = m_column->indexOf(*selectedId);
        // Rows measured as they come into view move the target; a few rounds
        // settle it.
        for (int round = 0; round < 3; ++round) {
            // Puts the selected row back at its old distance from the viewport top, never
            // scrolling above 0.
            const int target = std::max(0, m_column->rowTop(index) - *selectedOffset);
            if (bar->value() == target) break;
            bar->setValue(target);
        }
    } else {
        bar->setValue(value);
    }
}

int SkillListView::firstVisibleIndex() const {
    const int y = verticalScrollBar()->value();
    const int count = int(m_column->skills().size());
    for (int i = 0; i < count; ++i) {
        // Returns the first row whose bottom, spacing excluded, lies below the scroll value, or -1
        // for an empty list or one scrolled past its end.
        if (m_column->rowTop(i) + m_column->rowHeight(i) > y) return i;
    }
    return -1;
}

int SkillListView::centredScrollValue(int index) {
    const int viewportHeight = viewport()->height();
    auto target = [&]() {
        const int centre = m_column->rowTop(index) + m_column->rowHeight(index) / 2;
        // The row's centre minus half the viewport, clamped to the scrollable range. Example: top
        // 1000, height 60, viewport 400 and content 3000 give 1030 - 200 = 830, which lies within
        // 0..2600.
        return std::clamp(centre - viewportHeight / 2, 0, std::max(0, m_column->contentHeight() - viewportHeight));
    };
    // Measure the rows around the target before settling on it.
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    // Signals are blocked, so trial values neither relayout through valueChanged nor move the
    // column; the column is moved by hand instead.
    const QSignalBlocker blocker(bar);
    for (int round = 0; round < 3; ++round) {
        const int t = target();
        bar->setValue(t);
        // Uses bar->value() rather than t, because the bar clamps the value to its range.
        m_column->move(0, -bar->value());
        m_column->layoutVisibleRows();
        if (target() == t) break;
    }
    const int result = target();
    // The visible position is restored, and only the computed target is kept.
    bar->setValue(value);
    m_column->move(0, -value);
    return result;
}

bool SkillListView::scrollToRow(const QString& id, int durationMs) {
    const int index = m_column->indexOf(id);
    // Returns false when the id is not in the list.
    if (index < 0) return false;
    m_animation->stop();
    const int target = centredScrollValue(index);
    // Stored for the finished handler, which centres the row again once rows measured during the
    // animation have settled.
    m_animationTarget = id;
    // With no duration, or nothing to move, the view jumps at once.
    if (durationMs <= 0 || target == verticalScrollBar()->value()) {
        verticalScrollBar()->setValue(target);
        return true;
    }
    m_animation->setDuration(durationMs);
    m_animation->setStartValue(verticalScrollBar()->value());
    m_animation->setEndValue(target);
    m_animation->start();
    return true;
}

bool SkillListView::isScrollAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

void SkillListView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

void SkillListView::relayout() {
    if (m_column->width() != viewport()->width()) m_column->resize(viewport()->width(), m_column->height());
    // The first visible row anchors the scroll value, so rows measured above it do not push the
    // visible rows down.
    const int anchor = firstVisibleIndex();
    const int shift = m_column->layoutVisibleRows(anchor);
    if (shift) verticalScrollBar()->setValue(verticalScrollBar()->value() + shift);
}

}  // namespace velmora::views
