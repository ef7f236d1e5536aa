// The detail pane's derived texts: description bullets, the date of the last
// update, and which addresses may be shown as links.

#include "DetailTexts.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace velmora;

TEST(DetailTexts, DescriptionBullets) {
    struct Case {
        QString description;
        QStringList bullets;
    };
    const QList<Case> cases = {
        {"Fast setup. Works offline", {"Fast setup.", "Works offline."}},
        {"Use e.g. this", {"Use e.g.", "this."}},
        {"Done...", {"Done..."}},
        {"", {}},
        {" \t ", {}},
        {"One line\nand another", {"One line\nand another."}},
        // Only spaces and tabs are trimmed: a line break left alone is a piece.
        {"\tFirst.  Second. \n", {"First.", "Second.", "\n."}},
        // Empty pieces go, duplicates stay, order is kept.
        {"Same. . Same. Other.", {"Same.", "Same.", "Other."}},
        {"Ends with a stop.", {"Ends with a stop."}},
    };
    for (const Case& c : cases) EXPECT_EQ(descriptionBullets(c.description), c.bullets) << c.description.toStdString();
}

TEST(DetailTexts, DateTextIsTheMediumDateOfAStrictInternetDateTime) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(mediumDateFormat(english), QStringLiteral("MMM d, yyyy"));

    // The instant is shown in the local time zone, so the expected day is
    // computed the same way.
    auto localDay = [&](const QDateTime& utc) { return english.toString(utc.toLocalTime().date(), "MMM d, yyyy"); };
    const QDateTime noon(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(detailDateText("2025-03-04T10:00:00Z", english), localDay(noon));
    EXPECT_EQ(detailDateText("2025-03-04T10:00:00+02:00", english), localDay(noon.addSecs(-7200)));
    EXPECT_EQ(detailDateText("2025-12-31T23:30:00-05:00", english),
              localDay(QDateTime(QDate(2026, 1, 1), QTime(4, 30), Qt::UTC)));

    // Anything else: the first ten characters (all of a shorter text).
    const QList<std::pair<QString, QString>> fallbacks = {
        {"2025-03-04T10:00:00.123Z", "2025-03-04"},  // fractional seconds
        {"2025-03-04", "2025-03-04"},                // date only
        {"2025-03-04T10:00:00", "2025-03-04"},       // no zone
        {"2025-03-04 10:00:00Z", "2025-03-04"},      // space instead of T
        {"2025-02-30T10:00:00Z", "2025-02-30"},      // no such day
        {"2025-03-04T25:00:00Z", "2025-03-04"},      // no such hour
        {"2025-03-04T10:00:00+24:00", "2025-03-04"}, // no such offset
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const auto& [text, shown] : fallbacks) EXPECT_EQ(detailDateText(text, english), shown) << text.toStdString();
}

TEST(DetailTexts, OnlyWebAddressesWithAHostAreLinks) {
    const QList<std::pair<QString, bool>> cases = {
        {"https://github.com/alice/pdf-tools", true},
        {"http://example.org/x?y=1#z", true},
        {"", false},
        {"github.com/alice/pdf-tools", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"ftp://example.org/file", false},
        {"https://exa mple.org/", false},
    };
    for (const auto& [text, link] : cases) EXPECT_EQ(linkAddress(text).has_value(), link) << text.toStdString();
}
