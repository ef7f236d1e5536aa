#pragma once

// The YAML front matter of a SKILL.md: the fenced block at the top of the file,
// loaded with libyaml and typed by the YAML 1.1 implicit rules for plain
// scalars.
//
// Native values: a mapping is a QVariantMap (keyed by each scalar key's text), a
// sequence a QVariantList, text a QString, null a QVariant holding nullptr, a
// Boolean a bool, an integer a qlonglong (a double when it does not fit in 64
// bits), a floating-point number a double and a timestamp a QDateTime in UTC.

#include <QString>
#include <QVariant>

#include <optional>

namespace velmora::frontmatter {

// The YAML text of the front matter: the text must begin with "---"; the block
// runs from there to the first line feed that is followed by "---" (the rest of
// the opening line included). None when either fence is missing.
std::optional<QString> extractYaml(const QString& text);

// Loads one YAML document and converts it to native values. None on a syntax
// error, an empty stream, more than one document, nesting deeper than
// maxDepth(), alias expansion beyond maxExpandedNodes(), more than
// maxDirectiveLines() directive lines or a malformed merge.
std::optional<QVariant> loadDocument(const QString& yaml);

// The front matter as a mapping: extractYaml, then loadDocument; none when the
// document is not a mapping.
std::optional<QVariantMap> parse(const QString& text);

// The YAML 1.1 implicit type of a plain scalar, as a native value: null, bool,
// int (bases 2, 8, 10, 16 and 60, underscores allowed), float (with base 60,
// infinity and not-a-number), timestamp, merge ("<<") and value ("="); every
// other plain scalar is text.
enum class PlainKind { Null, Bool, Int, Float, Timestamp, Merge, Value, Text };
PlainKind plainKind(const QString& scalar);
QVariant resolvePlain(const QString& scalar);

// Limits that keep hostile documents small.
constexpr int maxDepth() { return 256; }
constexpr qsizetype maxExpandedNodes() { return 100000; }
// Lines beginning with "%" (YAML directives). libyaml compares each tag
// directive with every earlier one, so many of them cost time quadratically;
// real front matter has none.
constexpr int maxDirectiveLines() { return 4; }

}  // namespace velmora::frontmatter
