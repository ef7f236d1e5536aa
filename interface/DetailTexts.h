#pragma once

// Short texts that the detail pane derives from a skill record: the description
// as bullet sentences, the date of the last update, and the web addresses that
// the pane may show as links. No widgets.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velmora {

// The description split at every ". " (full stop and one space), each piece
// trimmed of spaces and tabs (line breaks stay), empty pieces dropped and a "."
// appended to each piece that does not end with one. Order and duplicates kept.
QStringList descriptionBullets(const QString& description);

// The date of `lastUpdated`: a strict internet date-time without fractional
// seconds ("2025-03-04T10:00:00Z", "...+02:00") in the medium date style of the
// locale, in the local time zone, without time; any other text gives its first
// ten characters (all of it when shorter).
QString detailDateText(const QString& lastUpdated, const QLocale& locale = QLocale());

// The locale's medium date format: its long format without the weekday and with
// the abbreviated month name ("MMM d, yyyy" for English).
QString mediumDateFormat(const QLocale& locale);

// The address a linked text may open: an http or https address with a host that
// parses strictly. Anything else (file:, javascript:, relative text, blanks)
// gives none, and the text shows as plain text.
std::optional<QUrl> linkAddress(const QString& text);

}  // namespace velmora
