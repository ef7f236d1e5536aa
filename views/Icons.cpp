/*
 * Maps symbol names to SVG resources through a whitespace-separated table that is read once, and
 * renders them as square, single-colour pixmaps at the device pixel ratio. symbolPixmap() paints
 * the shape opaque on transparent (the SVG, or for the clear symbol a circle with a cross erased
 * from it) and then recolours all coverage with the tint by source-in composition. symbolIcon()
 * builds a normal state and a faded disabled state from two such pixmaps. Every lookup shares the
 * one name table.
 */
#include "Icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cmath>

namespace velmora::views {

namespace {

const QHash<QString, QString>& table() {
    // Built on the first call; an unreadable resource leaves the table empty, and every name then
    // counts as unknown.
    static const QHash<QString, QString> rows = [] {
        QHash<QString, QString> map;
        QFile file(QStringLiteral(":/icons/symbols.tsv"));
        if (!file.open(QIODevice::ReadOnly)) return map;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            // Only lines with exactly two fields count; for a name that appears twice, the later
            // line wins because insert() replaces.
            if (parts.size() == 2) map.insert(parts[0], parts[1]);
        }
        return map;
    }();
    return rows;
}

qreal devicePixelRatio() {
    // Falls back to 1 when no QGuiApplication exists yet.
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// The filled circle with a cut-out ×. The icon set's cross is a twelfth of the
// size wide and short: at the 10 points of the clear buttons it blurs into a
// dot. Drawn here instead, the cross is at least 1.1 device pixels wide and
// reaches over most of the circle, its diagonals running through pixel
// centres so that they stay sharp.
void drawClearSymbol(QPainter& painter, int device) {
    const qreal size = device;
    const qreal centre = size / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(0, 0, size, size));
    // Each arm reaches 0.24 of the size from the centre, so the cross spans 48% of the circle. At
    // 20 device pixels the arms run from 5.2 to 14.8 and the stroke is 2.2 wide.
    const qreal arm = size * 0.24;
    QPen cut(Qt::black, std::max<qreal>(1.1, size * 0.11), Qt::SolidLine, Qt::RoundCap);
    // Clear mode erases the disc's pixels under the stroke, cutting the cross out to transparency
    // instead of painting over it.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(cut);
    painter.drawLine(QPointF(centre - arm, centre - arm), QPointF(centre + arm, centre + arm));
    painter.drawLine(QPointF(centre - arm, centre + arm), QPointF(centre + arm, centre - arm));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace

QStringList symbolNames() {
    // Sorted, so the order does not depend on hash iteration.
    QStringList names = table().keys();
    names.sort();
    return names;
}

bool hasSymbol(const QString& symbolName) { return table().contains(symbolName); }

QString symbolResourcePath(const QString& symbolName) {
    const auto it = table().constFind(symbolName);
    // An unknown name gives an empty path, which symbolPixmap() treats as nothing to draw.
    if (it == table().constEnd()) return {};
    return QStringLiteral(":/icons/") + *it + QStringLiteral(".svg");
}

QPixmap symbolPixmap(const QString& symbolName, int pixelSize, const QColor& tint) {
    const qreal ratio = devicePixelRatio();
    // Example: 10 logical pixels at ratio 1.5 give ceil(15) = 15 device pixels; the floor of 1
    // keeps a zero or negative size a valid image.
    const int device = std::max(1, int(std::ceil(pixelSize * ratio)));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QString path = symbolResourcePath(symbolName);
    // The clear symbol is drawn in code whether or not its name is in the table; its path is not
    // used.
    if (symbolName == QLatin1String("xmark.circle.fill")) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawClearSymbol(painter, device);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    } else if (!path.isEmpty()) {
        QSvgRenderer renderer(path);
        // An SVG that fails to load leaves the image fully transparent.
        if (renderer.isValid()) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, device, device));
            // Every painted pixel takes the tint, keeping its coverage.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), tint);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Tagging the ratio makes the pixmap paint at pixelSize logical pixels.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon symbolIcon(const QString& symbolName, int pixelSize, const QColor& tint) {
    QIcon icon;
    icon.addPixmap(symbolPixmap(symbolName, pixelSize, tint), QIcon::Normal);
    QColor disabled = tint;
    // The disabled state keeps 40% of the tint's alpha, so a fully opaque tint becomes 0.4.
    disabled.setAlphaF(tint.alphaF() * 0.4);
    icon.addPixmap(symbolPixmap(symbolName, pixelSize, disabled), QIcon::Disabled);
    return icon;
}

}  // namespace velmora::views
