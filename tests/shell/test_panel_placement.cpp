// Where the panel goes under the tray icon (no display needed).

#include "PanelPlacement.h"

#include <gtest/gtest.h>

#include <QList>

using namespace velmora;

// Each expected x is the icon's middle minus half the width, held between frame left + 20 and
// frame right − 20 − width, and the left bound wins where they cross. So 890 − 200 = 690 is cut to
// 900 − 20 − 400 = 480. In the narrow frame the right bound, 400 − 20 − 400 = −20, lies below 100
// + 20, so x is 120.
TEST(PanelPlacement, XStaysTwentyPointsInsideTheVisibleFrame) {
    struct Case {
        const char* what;
        double iconMidX;
        QRectF frame;
        double width;
        double expectedX;
    };
    const QRectF wide(0, 0, 900, 1000);
    const QList<Case> cases = {
        {"icon at the right edge, 400 wide", 890, wide, 400, 480},
        {"icon at the right edge, 750 wide", 890, wide, 750, 130},
        {"icon in the middle: centred", 450, wide, 400, 250},
        {"icon at the left edge", 5, wide, 400, 20},
        {"frame narrower than w + 40: left margin wins", 200, QRectF(100, 0, 300, 800), 400, 120},
        {"frame offset to the right (second screen)", 2500, QRectF(1920, 0, 1280, 1000), 400, 2300},
        {"no screen: zero rectangle", 300, QRectF(), 400, 20},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(panelX(c.iconMidX, c.frame, c.width), c.expectedX) << c.what;
}

TEST(PanelPlacement, FrameHangsFourPointsBelowTheIcon) {
    // The icon's middle is 880, so x is clamped to 480 as above. y is the icon's bottom, 24, plus
    // 4, and the height is 855.
    const QRectF frame = panelFrame(QRectF(870, 0, 20, 24), QRectF(0, 24, 900, 976), 400);
    EXPECT_EQ(frame, QRectF(480, 28, 400, 855));

    const QRectF wide = panelFrame(QRectF(870, 0, 20, 24), QRectF(0, 24, 900, 976), 750);
    EXPECT_EQ(wide, QRectF(130, 28, 750, 855));
}

TEST(PanelPlacement, FallsBackToTheTopRightCornerWithoutTrayGeometry) {
    // Without an icon, x sits at the frame's right bound, 1600 − 20 − 400 = 1180, and y is the
    // frame's top, 30, plus 4.
    EXPECT_EQ(panelFrame(std::nullopt, QRectF(0, 30, 1600, 900), 400), QRectF(1180, 34, 400, 855));
    // No screen either: the zero rectangle, so x is 20.
    EXPECT_EQ(panelFrame(std::nullopt, std::nullopt, 400), QRectF(20, 4, 400, 855));
}

TEST(PanelPlacement, BottomTrayOpensThePanelAboveIt) {
    // The icon's top at 1050 gives y = 1050 − 855 − 4 = 191, so the panel ends 4 points above the
    // icon.
    const QRectF frame = panelFrame(QRectF(1560, 1050, 24, 24), QRectF(0, 0, 1600, 1050), 400);
    EXPECT_EQ(frame, QRectF(1180, 1050 - 855 - 4, 400, 855));
}
