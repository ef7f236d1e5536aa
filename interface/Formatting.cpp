/*
 * Turns counts and time spans into short display texts and parses internet date-times for them.
 * compactCount scales values through compactDecimal, and relativeTweetPostedAt passes the result
 * of parseInternetDateTime into relativeAgeText with the tweet day threshold. No function keeps
 * state, so the results depend only on the arguments.
 */
#include "Formatting.h"

#include <QRegularExpression>

#include <cmath>

namespace velmora {

QString compactDecimal(double x) {
    // std::round sends halves away from zero. For example, 1.25 becomes 12.5, then 13, then 1.3;
    // and 12.04 becomes 120.4, then 120, then 12.
    const double r = std::round(x * 10.0) / 10.0;
    // The 9e18 bound keeps the cast inside qint64; larger whole values fall through to the fixed
    // form with ".0".
    if (r == std::trunc(r) && std::abs(r) < 9.0e18) return QString::number(static_cast<qint64>(r));
    // QString::number always writes the C locale's "." mark.
    return QString::number(r, 'f', 1);
}

QString compactCount(qint64 value) {
    // For example, 1,250,000 gives 1.25, which prints as "1.3M". 999,950 stays in the thousands
    // branch, where 999.95 rounds to 1000 and gives "1000k".
    if (value >= 1000000) return compactDecimal(static_cast<double>(value) / 1000000.0) + QLatin1Char('M');
    if (value >= 1000) return compactDecimal(static_cast<double>(value) / 1000.0) + QLatin1Char('k');
    return QString::number(value);
}

QString relativeAgeText(const QDateTime& from, const QDateTime& now, int dayThresholdHours) {
    // Integer division truncates toward zero, as the whole-second count must.
    const qint64 seconds = from.msecsTo(now) / 1000;
    // Negative spans, meaning `from` lies after `now`, also land here.
    if (seconds < 60) return QStringLiteral("now");
    if (seconds < 3600) return QString::number(seconds / 60) + QLatin1Char('m');
    // The threshold is widened to qint64 before multiplying by 3600.
    if (seconds < qint64(dayThresholdHours) * 3600) return QString::number(seconds / 3600) + QLatin1Char('h');
    // For example, 50 hours is 180000 seconds; with a 48-hour threshold, 180000 / 86400 gives
    // "2d".
    return QString::number(seconds / 86400) + QLatin1Char('d');
}

QDateTime parseInternetDateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msecs = 0;
    // Fraction digits past three are cut and shorter ones are padded: ".5" gives 500 ms, and
    // ".12345" gives 123.
    if (m.hasCaptured(7)) msecs = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msecs);
    if (!date.isValid() || !time.isValid()) return {};
    int offset = 0;
    // Capture 8 is the Z branch; without it the offset comes from the sign and the hh:mm captures.
    if (!m.hasCaptured(8)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59) return {};
        offset = (hours * 60 + minutes) * 60;
        if (m.captured(9) == QLatin1String("-")) offset = -offset;
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

std::optional<QString> relativeTweetPostedAt(const std::optional<QString>& postedAt, const QDateTime& now) {
    if (!postedAt) return std::nullopt;
    const QDateTime posted = parseInternetDateTime(*postedAt);
    if (!posted.isValid()) return std::nullopt;
    return relativeAgeText(posted, now, kTweetAgeDayThresholdHours);
}

}  // namespace velmora
