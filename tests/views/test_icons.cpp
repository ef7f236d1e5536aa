// The symbol table: every name the views use has a file that renders, tinted.

#include "Icons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSet>

using namespace velmora::views;

namespace {

// Colours of the pixels that are not fully transparent.
QSet<QRgb> paintedColours(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return colours;
}

int paintedPixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++count;
    return count;
}

}  // namespace

TEST(Icons, EveryNameTheViewsUseIsInTheTable) {
    // The symbols the popover's views name.
    const char* used[] = {
        "magnifyingglass", "xmark.circle.fill", "star.fill", "star", "triangle", "triangle.fill",
        "clock.arrow.circlepath", "sparkles", "textformat", "person", "globe", "arrow.left",
        "sidebar.right", "arrow.left.to.line.compact", "square.and.arrow.up", "square.and.arrow.down",
        "heart", "heart.fill", "eye", "number", "folder", "arrow.up.right", "arrow.triangle.branch",
        "trash", "checkmark.circle.fill", "circle", "square.stack.3d.up", "tray", "exclamationmark.triangle",
        "chevron.right", "chart.line.uptrend.xyaxis", "paintbrush", "swift", "app.badge", "atom",
        "play.rectangle", "camera.viewfinder", "megaphone", "text.magnifyingglass", "person.2",
        "text.quote", "envelope", "scope", "checkmark.seal", "checklist", "ladybug", "lock.shield",
        "point.3.connected.trianglepath.dotted", "arrow.triangle.2.circlepath", "photo", "tablecells",
        "safari", "chevron.left.forwardslash.chevron.right", "hammer", "server.rack", "doc.text.magnifyingglass",
        "person.crop.circle.badge.checkmark", "play.tv", "doc.text", "brain", "eyes", "x.logo"};
    for (const char* name : used) EXPECT_TRUE(hasSymbol(QString::fromLatin1(name))) << name;
}

TEST(Icons, EveryTableRowHasAFileThatRendersInTheTint) {
    const QStringList names = symbolNames();
    ASSERT_FALSE(names.isEmpty());
    const QColor tint(0x12, 0x34, 0x56);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QFile::exists(symbolResourcePath(name)));
        const QPixmap pixmap = symbolPixmap(name, 24, tint);
        EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(24, 24));
        EXPECT_GT(paintedPixels(pixmap), 10);
        // Fully covered pixels carry exactly the tint.
        const QSet<QRgb> colours = paintedColours(pixmap);
        EXPECT_TRUE(colours.isEmpty() || colours == QSet<QRgb>{tint.rgb() & 0xFFFFFF});
    }
}

TEST(Icons, UnknownNameGivesATransparentImageOfTheSize) {
    EXPECT_FALSE(hasSymbol(QStringLiteral("no.such.symbol")));
    const QPixmap pixmap = symbolPixmap(QStringLiteral("no.such.symbol"), 16, Qt::red);
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(16, 16));
    EXPECT_EQ(paintedPixels(pixmap), 0);
}

TEST(Icons, OnlyMappedFilesAndTheLicenceAreBuiltIn) {
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/licenses/tabler-icons.txt")));
    // A file of the set that no row names is left out.
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/icons/outline/zoom-money.svg")));
}

// The clear buttons draw "xmark.circle.fill" at 10 points: its cut-out cross
// must read there, not blur into a dot.
TEST(Icons, ClearSymbolKeepsItsCrossAtSmallSizes) {
    for (const int size : {10, 12, 15, 20}) {
        SCOPED_TRACE(size);
        const QImage image =
            symbolPixmap(QStringLiteral("xmark.circle.fill"), size, Qt::black).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size, size));
        auto alpha = [&](qreal fx, qreal fy) { return qAlpha(image.pixel(int(fx * size), int(fy * size))); };
        // Along both diagonals of the middle: cut out.
        for (const qreal t : {0.35, 0.45, 0.55, 0.62}) {
            EXPECT_LT(alpha(t, t), 90) << t;
            EXPECT_LT(alpha(t, 1 - t), 90) << t;
        }
        // Between the arms, inside the circle: filled.
        for (const auto& [fx, fy] : {std::pair{0.5, 0.15}, {0.5, 0.85}, {0.15, 0.5}, {0.85, 0.5}})
            EXPECT_GT(alpha(fx, fy), 200) << fx << "," << fy;
        // Outside the circle: nothing.
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(0.99, 0.99), 0);
    }
}
