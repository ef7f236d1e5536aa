// The wrapping layout: which children share a line for a proposed width (the
// trailing gap counts), the reported size, the placement, and a child wider than
// the line.

#include "FlowLayout.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace velmora::views;

namespace {

// A child with a fixed ideal size.
class Block : public QWidget {
public:
    // The layout reads this fixed ideal size through sizeHint to place and measure the block.
    Block(int w, int h) : m_hint(w, h) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

struct Fixture {
    QWidget host;
    // The 6 matches the gap the cases below assume between children on a line and between lines.
    FlowLayout* layout = new FlowLayout(&host, 6);
    QList<Block*> blocks;

    // Blocks go into both the list and the layout in the same order, so the indices in the
    // expected rows are positions in this list.
    explicit Fixture(std::initializer_list<QSize> sizes) {
        for (const QSize& s : sizes) {
            auto* block = new Block(s.width(), s.height());
            blocks.append(block);
            layout->addWidget(block);
        }
    }
};

using Rows = std::vector<std::vector<int>>;

// Each child is charged its width plus a trailing 6: two 47s need 106 > 100 and wrap, giving a
// height of 10 + 6 + 10 = 26, while two 44s need exactly 100 and share a line; with no width,
// everything sits on one line and the reported width is 0.
TEST(FlowLayoutTest, LinesAndHeights) {
    const struct {
        const char* name;
        std::initializer_list<QSize> children;
        std::optional<int> width;
        Rows rows;
        QSize size;
    } cases[] = {
        {"no children", {}, 100, {{}}, {100, 0}},
        {"no children, no width", {}, std::nullopt, {{}}, {0, 0}},
        {"50 + 6 + 44 + 6 passes 100", {{50, 10}, {44, 12}}, 100, {{0}, {1}}, {100, 10 + 6 + 12}},
        {"40 and 40 share", {{40, 10}, {40, 14}}, 100, {{0, 1}}, {100, 14}},
        {"exact fit without the trailing gap still wraps", {{47, 10}, {47, 10}}, 100, {{0}, {1}}, {100, 26}},
        {"fits with the trailing gap", {{44, 10}, {44, 10}}, 100, {{0, 1}}, {100, 10}},
        {"no width: one line", {{50, 10}, {500, 20}, {80, 5}}, std::nullopt, {{0, 1, 2}}, {0, 20}},
        {"wide child alone", {{30, 10}, {150, 10}, {30, 10}}, 100, {{0}, {1}, {2}}, {100, 42}},
        {"wide first child", {{150, 10}, {30, 10}}, 100, {{0}, {1}}, {100, 26}},
        {"3 x (30 + 6) passes 100", {{30, 8}, {30, 8}, {30, 8}, {30, 8}, {30, 8}}, 100,
         {{0, 1}, {2, 3}, {4}}, {100, 8 * 3 + 12}},
    };
    for (const auto& c : cases) {
        Fixture f(c.children);
        EXPECT_EQ(f.layout->computeRows(c.width), c.rows) << c.name;
        EXPECT_EQ(f.layout->sizeThatFits(c.width), c.size) << c.name;
        // heightForWidth needs a concrete width, so it is checked only when the row has one.
        if (c.width) { EXPECT_EQ(f.layout->heightForWidth(*c.width), c.size.height()) << c.name; }
    }
}

TEST(FlowLayoutTest, PlacesChildrenAtTheirIdealSize) {
    Fixture f({{40, 10}, {40, 14}, {30, 8}});
    f.layout->setGeometry(QRect(5, 7, 100, 100));
    EXPECT_EQ(f.blocks[0]->geometry(), QRect(5, 7, 40, 10));
    // The second block sits at x 5 + 40 + 6; the next line starts at y 7 plus the first line's
    // tallest height of 14, plus 6.
    EXPECT_EQ(f.blocks[1]->geometry(), QRect(5 + 46, 7, 40, 14));
    EXPECT_EQ(f.blocks[2]->geometry(), QRect(5, 7 + 14 + 6, 30, 8));
}

TEST(FlowLayoutTest, WideChildIsGivenTheLineWidth) {
    Fixture f({{30, 10}, {150, 12}});
    f.layout->setGeometry(QRect(0, 0, 100, 100));
    EXPECT_EQ(f.blocks[0]->geometry(), QRect(0, 0, 30, 10));
    // The wide block is narrowed to the 100 line width on its own line, at y 10 + 6 = 16.
    EXPECT_EQ(f.blocks[1]->geometry(), QRect(0, 16, 100, 12));
}

TEST(FlowLayoutTest, HiddenChildrenTakeNoPlaceAndHostFollowsWidth) {
    Fixture f({{40, 10}, {40, 10}, {40, 10}});
    f.blocks[1]->hide();
    // Hidden children are skipped when lines are built, so only two indices remain, both on one
    // line.
    EXPECT_EQ(f.layout->computeRows(100), (Rows{{0, 1}}));
    f.host.resize(100, 10);
    f.host.show();
    f.blocks[1]->show();
    // The host's height follows its width through height-for-width.
    EXPECT_EQ(f.host.heightForWidth(100), 26);
    EXPECT_EQ(f.host.heightForWidth(200), 10);
}

}  // namespace
