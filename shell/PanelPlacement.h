#pragma once

// Where the panel goes: centred under the tray icon, at least 20 points inside
// the screen's available area on both sides (the left margin wins when the area
// is narrower than the panel plus 40), its top edge 4 points below the icon.
// A tray at the bottom of the screen gets the panel above it instead (bottom
// edge 4 points above the icon). Coordinates are Qt's: y grows downwards.

#include <QRectF>

#include <optional>

namespace velmora {

namespace panel {
inline constexpr double kHeight = 855;
inline constexpr double kWidth = 400;
inline constexpr double kDetailWidth = 750;
inline constexpr double kEdgeMargin = 20;
inline constexpr double kGap = 4;
inline constexpr double kCornerRadius = 20;
}  // namespace panel

// The panel's x for width `width` under an icon whose horizontal centre is
// `iconMidX`, inside `visibleFrame`.
double panelX(double iconMidX, const QRectF& visibleFrame, double width);

// The panel's frame. `icon`: the tray icon's rectangle on screen, none when the
// tray reports no geometry (the panel then goes under the top-right corner of the
// visible frame). `visibleFrame`: the available area of the icon's screen, or of
// the primary screen, or none (the zero rectangle is used).
QRectF panelFrame(const std::optional<QRectF>& icon, const std::optional<QRectF>& visibleFrame, double width);

}  // namespace velmora
