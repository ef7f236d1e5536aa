#pragma once

// A wrapping layout: children go left to right at their ideal size (their size
// hint) and a new line starts when the next child plus the gap after it would
// pass the line's width. A child wider than the line sits alone on its line and
// is placed at the line's width, so that a child that elides its text (a tag
// chip) stays inside the pane; no other child is offered less width than it
// wants. The same value `spacing` separates neighbours on a line and
// consecutive lines.
// Lines are recomputed on every measuring and placing pass (no cache): meant for
// a few short children such as tags. Hidden widgets take no place.

#include <QLayout>
#include <QList>

#include <optional>
#include <vector>

namespace velmora::views {

class FlowLayout : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~FlowLayout() override;

    // The size the layout wants for a proposed width: that width (0 without
    // one) by the sum of each line's tallest child plus the gaps between lines.
    // Without a width every child stays on one line. Margins not included.
    QSize sizeThatFits(std::optional<int> width) const;
    // Indices (into the visible items, in order) of each line's children.
    std::vector<std::vector<int>> computeRows(std::optional<int> width) const;

    void setSpacing(int spacing) override;
    int spacing() const override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> visibleItems() const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
};

}  // namespace velmora::views
