// The gallery program writes a picture of every state, light and dark: each
// exists, has its state's size and is not one colour.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

TEST(Gallery, WritesEveryStateLightAndDark) {
    QProcess list;
    list.start(QStringLiteral(VELMORA_GALLERY_PATH), {QStringLiteral("--list")});
    ASSERT_TRUE(list.waitForFinished(velmora::test::scaled(60000)));
    ASSERT_EQ(list.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());

    QTemporaryDir out;
    QProcess gallery;
    gallery.setProcessChannelMode(QProcess::ForwardedChannels);
    // The gallery waits for each state's web page with the tests' time scale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_TEST_TIME_SCALE"), QString::number(velmora::test::timeScale()));
    gallery.setProcessEnvironment(environment);
    gallery.start(QStringLiteral(VELMORA_GALLERY_PATH), {out.path()});
    // As long as the test's own time limit (600 s) allows, whatever the scale.
    ASSERT_TRUE(gallery.waitForFinished(540000));
    EXPECT_EQ(gallery.exitCode(), 0);

    const QRegularExpression row(QStringLiteral("^(\\S+) (\\d+)x(\\d+)$"));
    for (const QString& line : lines) {
        const auto match = row.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const QSize size(match.captured(2).toInt(), match.captured(3).toInt());
        for (const char* appearance : {"light", "dark"}) {
            const QString file = out.filePath(match.captured(1) + QLatin1Char('-') + QLatin1String(appearance) +
                                              QStringLiteral(".png"));
            SCOPED_TRACE(file.toStdString());
            QImage image(file);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), size);
            const QRgb first = image.pixel(0, 0);
            bool varied = false;
            for (int y = 0; y < image.height() && !varied; ++y)
                for (int x = 0; x < image.width() && !varied; ++x) varied = image.pixel(x, y) != first;
            EXPECT_TRUE(varied);
        }
    }
}
