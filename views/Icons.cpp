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
    static const QHash<QString, QString> rows = [] {
        QHash<QString, QString> map;
        QFile file(QStringLiteral(":/icons/symbols.tsv"));
        if (!file.open(QIODevice::ReadOnly)) return map;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (parts.size() == 2) map.insert(parts[0], parts[1]);
        }
        return map;
    }();
    return rows;
}

qreal devicePixelRatio() {
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

}  // namespace

QStringList symbolNames() {
    QStringList names = table().keys();
    names.sort();
    return names;
}

bool hasSymbol(const QString& symbolName) { return table().contains(symbolName); }

QString symbolResourcePath(const QString& symbolName) {
    const auto it = table().constFind(symbolName);
    if (it == table().constEnd()) return {};
    return QStringLiteral(":/icons/") + *it + QStringLiteral(".svg");
}

QPixmap symbolPixmap(const QString& symbolName, int pixelSize, const QColor& tint) {
    const qreal ratio = devicePixelRatio();
    const int device = std::max(1, int(std::ceil(pixelSize * ratio)));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QString path = symbolResourcePath(symbolName);
    if (!path.isEmpty()) {
        QSvgRenderer renderer(path);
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
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon symbolIcon(const QString& symbolName, int pixelSize, const QColor& tint) {
    QIcon icon;
    icon.addPixmap(symbolPixmap(symbolName, pixelSize, tint), QIcon::Normal);
    QColor disabled = tint;
    disabled.setAlphaF(tint.alphaF() * 0.4);
    icon.addPixmap(symbolPixmap(symbolName, pixelSize, disabled), QIcon::Disabled);
    return icon;
}

}  // namespace velmora::views
