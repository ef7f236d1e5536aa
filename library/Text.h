#pragma once

#include <QString>
#include <QStringView>

namespace velmora::text {

// True when nothing is left after removing Unicode white space and line ends at
// both ends.
bool isBlank(QStringView s);

// Removes Unicode white space and line ends from both ends.
QString trimmed(const QString& s);

// Composed (NFC) form of a text. Cheap for ASCII text.
QString canonical(const QString& s);

// Equality after canonical normalisation: composed and decomposed forms are equal.
bool canonicalEquals(const QString& a, const QString& b);

// Plain order: compares Unicode code points after canonical normalisation,
// case-sensitive and independent of the locale. Negative, zero or positive.
int codePointCompare(const QString& a, const QString& b);

// Unicode default lower-case mapping, independent of the user's locale.
QString lowered(const QString& s);

// Localized comparison in the user's current locale (a comparison for people).
// Safe to call from any thread: each thread keeps its own collator.
int localeCompare(const QString& a, const QString& b);

// True when the text holds only ASCII characters.
bool isAscii(QStringView s);

}  // namespace velmora::text
