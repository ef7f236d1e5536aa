// The shared texts: compact counts, relative ages at both day thresholds and the
// tweet age parsed from its date-time text, with a fixed clock.

#include "Formatting.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace velmora;

namespace {

const QDateTime kNow(QDate(2025, 6, 15), QTime(12, 0, 0), Qt::UTC);

TEST(FormattingTest, CompactCounts) {
    const struct {
        qint64 value;
        const char* text;
    } cases[] = {
        {0, "0"},           {-5, "-5"},          {-123456, "-123456"}, {999, "999"},
        {1000, "1k"},       {1049, "1k"},        {1050, "1.1k"},       {1250, "1.3k"},
        {12345, "12.3k"},   {99950, "100k"},     {999949, "999.9k"},   {999950, "1000k"},
        {999999, "1000k"},  {1000000, "1M"},     {1050000, "1.1M"},    {2000000000, "2000M"},
        {std::numeric_limits<qint64>::max(), "9223372036854.8M"},
    };
    for (const auto& c : cases) EXPECT_EQ(compactCount(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(FormattingTest, DecimalMarkIgnoresTheLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(compactCount(1250), QStringLiteral("1.3k"));
    EXPECT_EQ(compactCount(1234), QStringLiteral("1.2k"));
    EXPECT_EQ(compactDecimal(12.0), QStringLiteral("12"));
    QLocale::setDefault(saved);
}

TEST(FormattingTest, AgesAtBothThresholds) {
    const struct {
        qint64 secondsAgo;
        const char* tweet;    // days from 24 hours
        const char* install;  // days from 48 hours
    } cases[] = {
        {-300, "now", "now"},     {0, "now", "now"},         {59, "now", "now"},         {60, "1m", "1m"},
        {3599, "59m", "59m"},     {3600, "1h", "1h"},        {86399, "23h", "23h"},      {86400, "1d", "24h"},
        {172799, "1d", "47h"},    {172800, "2d", "2d"},      {10 * 86400, "10d", "10d"},
    };
    for (const auto& c : cases) {
        const QDateTime from = kNow.addSecs(-c.secondsAgo);
        EXPECT_EQ(relativeAgeText(from, kNow, kTweetAgeDayThresholdHours), QString::fromLatin1(c.tweet)) << c.secondsAgo;
        EXPECT_EQ(relativeAgeText(from, kNow, kInstallAgeDayThresholdHours), QString::fromLatin1(c.install))
            << c.secondsAgo;
    }
    // Fractions of a second are cut, not rounded.
    EXPECT_EQ(relativeAgeText(kNow.addMSecs(-59999), kNow, 24), QStringLiteral("now"));
    EXPECT_EQ(relativeAgeText(kNow.addMSecs(-60001), kNow, 24), QStringLiteral("1m"));
}

TEST(FormattingTest, TweetAgeFromItsText) {
    const struct {
        std::optional<QString> text;
        std::optional<QString> age;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("yesterday"), std::nullopt},
        {QStringLiteral("2025-06-15"), std::nullopt},
        {QStringLiteral("2025-06-15T11:00:00"), std::nullopt},  // no zone
        {QStringLiteral("2025-02-30T11:00:00Z"), std::nullopt},
        {QStringLiteral("2025-06-15T25:00:00Z"), std::nullopt},
        {QStringLiteral("2025-06-15T11:59:01Z"), QStringLiteral("now")},
        {QStringLiteral("2025-06-15T11:59:00Z"), QStringLiteral("1m")},
        {QStringLiteral("2025-06-15T11:00:00.500Z"), QStringLiteral("59m")},
        {QStringLiteral("2025-06-15T11:00:00.000Z"), QStringLiteral("1h")},
        {QStringLiteral("2025-06-15T11:00:00.123456Z"), QStringLiteral("59m")},
        {QStringLiteral("2025-06-15T13:00:00+02:00"), QStringLiteral("1h")},  // the text's own zone
        {QStringLiteral("2025-06-15T06:00:00-05:30"), QStringLiteral("30m")},
        {QStringLiteral("2025-06-14T12:00:00Z"), QStringLiteral("1d")},
        {QStringLiteral("2025-06-15T12:05:00Z"), QStringLiteral("now")},  // five minutes ahead
    };
    for (const auto& c : cases) EXPECT_EQ(relativeTweetPostedAt(c.text, kNow), c.age) << c.text.value_or("<absent>").toStdString();
}

}  // namespace
