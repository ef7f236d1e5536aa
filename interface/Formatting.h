#pragma once

// Texts shared by the rows, the detail pane, the dashboard and the data notice:
// compact counts (1.2k, 3M) and relative ages ("now", 5m, 3h, 2d). Every number
// is written with "." as the decimal mark and without grouping, whatever the
// user's locale.

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora {

// Ages switch from hours to days at 24 hours for tweets and at 48 hours for the
// data-updated notice and the recently installed skills.
inline constexpr int kTweetAgeDayThresholdHours = 24;
inline constexpr int kInstallAgeDayThresholdHours = 48;

// x rounded to one decimal (halves away from zero): "12" when the result is
// whole, otherwise one digit after the point ("1.3").
QString compactDecimal(double x);

// n of a million or more: n / 1,000,000 as compactDecimal followed by "M";
// n of a thousand or more: n / 1000 followed by "k"; anything smaller (negative
// numbers too) in plain decimal. 999950 gives "1000k", never "1M".
QString compactCount(qint64 value);

// The whole seconds from `from` to `now` (fraction cut toward zero): under 60
// (a future time too) "now"; under an hour whole minutes + "m"; under
// `dayThresholdHours` hours whole hours + "h"; after that whole days + "d".
QString relativeAgeText(const QDateTime& from, const QDateTime& now, int dayThresholdHours);

// An internet date-time ("2025-01-31T12:00:00Z", "...T12:00:00.250+02:00"):
// date, "T", time, optional fractional seconds and a zone ("Z" or +hh:mm).
// Any other text gives an invalid QDateTime.
QDateTime parseInternetDateTime(const QString& text);

// The age of a tweet from its posting time text: none when the text is absent
// or not an internet date-time, otherwise relativeAgeText with days from 24 hours.
std::optional<QString> relativeTweetPostedAt(const std::optional<QString>& postedAt,
                                             const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace velmora
