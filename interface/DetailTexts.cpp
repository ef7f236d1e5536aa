/*
 * Derives the detail pane's texts from a skill record using pure string functions. They split a
 * description into bullet sentences, turn a strict update timestamp into a locale date without
 * time, and accept a text as a link only when it is an http or https address with a host.
 * detailDateText builds its format through mediumDateFormat; the other functions stand alone and
 * keep no state.
 */
#include "DetailTexts.h"

#include <QDateTime>
#include <QRegularExpression>

namespace velmora {

namespace {

// Only spaces and tabs are trimmed, so line breaks inside or around a piece survive.
bool isBlankChar(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString trimBlanks(QStringView piece) {
    // An empty piece skips both loops and gives an empty string.
    qsizetype begin = 0, end = piece.size();
    while (begin < end && isBlankChar(piece[begin])) ++begin;
    while (end > begin && isBlankChar(piece[end - 1])) --end;
    return piece.mid(begin, end - begin).toString();
}

}  // namespace

QStringList descriptionBullets(const QString& description) {
    QStringList bullets;
    const QString separator = QStringLiteral(". ");
    qsizetype start = 0;
    // The `<=` bound still reads the text after the last separator. "Fast. Small." gives "Fast."
    // (full stop appended), then start 6 yields "Small." unchanged, then start passes the end and
    // the loop stops. An empty description yields one empty piece, hence an empty list.
    while (start <= description.size()) {
        qsizetype at = description.indexOf(separator, start);
        if (at < 0) at = description.size();
        QString piece = trimBlanks(QStringView(description).mid(start, at - start));
        if (!piece.isEmpty()) {
            if (!piece.endsWith(QLatin1Char('.'))) piece += QLatin1Char('.');
            bullets.append(piece);
        }
        start = at + separator.size();
    }
    return bullets;
}

QString mediumDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Drop the weekday with the separator that follows it ("dddd, ") or, at the
    // end, the one before it.
    static const QRegularExpression weekday(QStringLiteral("dddd[,.]?\\s*|\\s*[,.]?\\s*dddd"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    format = format.trimmed();
    // This fallback applies when removing the weekday leaves nothing of the locale's format.
    if (format.isEmpty()) format = QStringLiteral("MMM d, yyyy");
    return format;
}

QString detailDateText(const QString& lastUpdated, const QLocale& locale) {
    // Date, "T", time to the second and a zone; no fraction, no other form.
    static const QRegularExpression strict(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:(Z)|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = strict.match(lastUpdated);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        int offset = 0;
        bool zoneValid = true;
        // Capture 7 holds "Z"; when it is empty, the +hh:mm branch matched instead.
        if (m.captured(7).isEmpty()) {
            const int hours = m.captured(9).toInt(), minutes = m.captured(10).toInt();
            // The pattern accepts any two digits, so offsets such as "+25:00" are refused here and
            // the text falls through to its first ten characters.
            zoneValid = hours <= 23 && minutes <= 59;
            offset = (hours * 3600 + minutes * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
        }
        if (date.isValid() && time.isValid() && zoneValid) {
            const QDateTime instant(date, time, Qt::OffsetFromUTC, offset);
            // The instant is converted to the local zone before its date is taken, so 23:30Z can
            // show as the next day east of UTC.
            if (instant.isValid()) return locale.toString(instant.toLocalTime().date(), mediumDateFormat(locale));
        }
    }
    // Text with fractional seconds, such as "2025-03-04T10:00:00.5Z", fails the strict pattern and
    // shows "2025-03-04".
    return lastUpdated.left(10);
}

std::optional<QUrl> linkAddress(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    if (url.host().isEmpty()) return std::nullopt;
    return url;
}

}  // namespace velmora
