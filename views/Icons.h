#pragma once

// Symbol images by name. The names are the symbol names the views use
// ("magnifyingglass", "xmark.circle.fill", "star.fill", ...); one table
// (resources/icons/symbols.tsv) maps each to an SVG of the icon set, and only
// the mapped files are built in. Images are tinted with one colour. The clear
// symbol, "xmark.circle.fill", is drawn in code in the design of its SVG, so
// that its cut-out × reads at the small sizes it is used at.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace velmora::views {

// The symbol drawn pixelSize by pixelSize logical pixels (at the screen's device
// pixel ratio), every painted pixel in `tint` (its alpha included). An unknown
// name gives a transparent pixmap of that size.
QPixmap symbolPixmap(const QString& symbolName, int pixelSize, const QColor& tint);
QIcon symbolIcon(const QString& symbolName, int pixelSize, const QColor& tint);
bool hasSymbol(const QString& symbolName);

// Every name of the table, and the resource path of a name's SVG (empty when
// the name is not in the table).
QStringList symbolNames();
QString symbolResourcePath(const QString& symbolName);

}  // namespace velmora::views
