/*
 * Computes the panel's frame from the tray icon's rectangle and the screen's available area:
 * panelX clamps the horizontal position, and panelFrame picks above or below the icon.
 */
#include "PanelPlacement.h"

#include <algorithm>

namespace velmora {

double panelX(double iconMidX, const QRectF& visibleFrame, double width) {
    const double minX = visibleFrame.left();
    const double maxX = visibleFrame.left() + visibleFrame.width();
    // The upper bound never falls below the left margin, so the left margin wins in narrow frames:
    // width 400, frame 0..1000, icon centre 950 gives min(750, 580) = 580.
    return std::min(std::max(iconMidX - width / 2, minX + panel::kEdgeMargin),
                    std::max(minX + panel::kEdgeMargin, maxX - width - panel::kEdgeMargin));
}

QRectF panelFrame(const std::optional<QRectF>& icon, const std::optional<QRectF>& visibleFrame, double width) {
    const QRectF frame = visibleFrame.value_or(QRectF());
    // No icon geometry: a point at the top-right corner of the visible frame.
    const QRectF button = icon.value_or(QRectF(frame.left() + frame.width(), frame.top(), 0, 0));
    const double x = panelX(button.center().x(), frame, width);
    const bool trayAtBottom = icon && !frame.isEmpty() && button.center().y() > frame.center().y();
    const double y = trayAtBottom ? button.top() - panel::kHeight - panel::kGap
                                  : button.top() + button.height() + panel::kGap;
    return QRectF(x, y, width, panel::kHeight);
}

}  // namespace velmora
