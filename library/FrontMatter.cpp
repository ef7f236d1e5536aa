/*
 * Reads a YAML front-matter block at the top of a text and turns it into a QVariantMap. parse()
 * cuts out the text between the leading "---" fence and the next "---" that follows a line break.
 * loadDocument() then pulls libyaml events one at a time into a Builder, which keeps a stack of
 * open sequences and mappings instead of recursing. Plain scalars get YAML 1.1 implicit types
 * through plainKind() and resolvePlain(), and anchors are kept for aliases and merge keys. A parse
 * error, a breached limit on directive lines, nesting depth or alias expansion, more than one
 * document, or a root that is not a mapping all give none.
 */
#include "FrontMatter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <yaml.h>

#include <cmath>
#include <limits>
#include <memory>

namespace velmora::frontmatter {

// The text must begin with the fence itself, so leading whitespace or a byte order mark makes it
// fail. The search for the closing "\n---" starts right after the opening fence, so the result
// keeps the rest of the opening line: "---\na: 1\n---\nbody" finds the close at index 8 and gives
// "\na: 1".
std::optional<QString> extractYaml(const QString& text) {
    const QLatin1String fence("---");
    if (!text.startsWith(fence)) return std::nullopt;
    const qsizetype close = text.indexOf(QLatin1String("\n---"), fence.size());
    if (close < 0) return std::nullopt;
    return text.mid(fence.size(), close - fence.size());
}

// ---------------------------------------------------------------------------
// YAML 1.1 implicit typing of plain scalars.

namespace {

// Each thread compiles its own copy once. Underscores are accepted as digit separators, so a match
// alone does not prove a value: "0x_" matches yet holds no digits.
const QRegularExpression& intPattern() {
    thread_local const QRegularExpression re(QStringLiteral(
        "^(?:[-+]?0b[01_]+"                     // base 2
        "|[-+]?0[0-7_]+"                        // base 8
        "|[-+]?(?:0|[1-9][0-9_]*)"              // base 10
        "|[-+]?0x[0-9a-fA-F_]+"                 // base 16
        "|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+"   // base 60
        ")$"));
    return re;
}

// The decimal form needs a dot, and an exponent needs an explicit sign, so "1e5" and "1.0e5" stay
// text while "1.0e+5" is a float; NaN takes no sign.
const QRegularExpression& floatPattern() {
    thread_local const QRegularExpression re(QStringLiteral(
        "^(?:[-+]?(?:[0-9][0-9_]*\\.[0-9_]*|\\.[0-9_]+)(?:[eE][-+][0-9]+)?"  // base 10
        "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*"                      // base 60
        "|[-+]?\\.(?:inf|Inf|INF)"                                           // infinity
        "|\\.(?:nan|NaN|NAN)"                                                // not a number
        ")$"));
    return re;
}

// Capture groups: 1 to 3 the date, 4 to 6 the time, 7 the fraction, 8 the whole zone, 9 its sign,
// 10 and 11 the offset hours and minutes.
const QRegularExpression& timestampPattern() {
    thread_local const QRegularExpression re(QStringLiteral(
        "^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})"
        "(?:(?:[Tt]|[ \\t]+)([0-9]{1,2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]*))?"
        "(?:[ \\t]*(Z|([-+])([0-9]{1,2})(?::([0-9]{2}))?))?)?$"));
    return re;
}

// The empty string counts as null, and plainKind() relies on that before it reads the first
// character.
bool isNullWord(const QString& s) {
    return s.isEmpty() || s == QLatin1String("~") || s == QLatin1String("null") || s == QLatin1String("Null") ||
           s == QLatin1String("NULL");
}

// Only these exact spellings count, so "y", "n" or "tRUE" stay text.
std::optional<bool> boolWord(const QString& s) {
    static const char* const trueWords[] = {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"};
    static const char* const falseWords[] = {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"};
    for (const char* w : trueWords)
        if (s == QLatin1String(w)) return true;
    for (const char* w : falseWords)
        if (s == QLatin1String(w)) return false;
    return std::nullopt;
}

// Splits off the sign; returns whether it was negative.
bool takeSign(QString& s) {
    if (s.startsWith(QLatin1Char('-'))) {
        s.remove(0, 1);
        return true;
    }
    if (s.startsWith(QLatin1Char('+'))) s.remove(0, 1);
    return false;
}

// Magnitude of a digit string in a base, exact when it fits 64 bits; `exactOut`
// is cleared when it does not. None when there are no digits or a digit is bad.
std::optional<double> accumulate(QStringView digits, int base, quint64& exact, bool& exactOk) {
    // A double is built for every base so a magnitude always exists. Letters map to 10 and up, and
    // any character whose value falls outside the base, such as a letter before 'a', gives none.
    if (digits.isEmpty()) return std::nullopt;
    double approx = 0;
    for (QChar c : digits) {
        const int d = c.isDigit() ? c.digitValue() : (c.toLower().unicode() - 'a' + 10);
        if (d < 0 || d >= base) return std::nullopt;
        approx = approx * base + d;
        // Once a step overflows, exact is no longer updated and exactOk stays false for the
        // remaining digits; twenty decimal nines end this way.
        if (exactOk) {
            quint64 next = 0;
            if (__builtin_mul_overflow(exact, quint64(base), &next) || __builtin_add_overflow(next, quint64(d), &next))
                exactOk = false;
            else
                exact = next;
        }
    }
    // Decimal digits convert to the nearest double directly.
    if (!exactOk && base == 10) approx = digits.toString().toDouble();
    return approx;
}

// A magnitude with a sign as a qlonglong, or a double when it does not fit.
QVariant signedInteger(bool negative, quint64 exact, bool exactOk, double approx) {
    // The negative side allows one more than the positive limit: 9223372036854775808 with a minus
    // sign wraps through 0 - exact to the smallest qint64, while the same magnitude without a sign
    // becomes a double.
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (exactOk) {
        if (!negative && exact <= maxPositive) return QVariant(qlonglong(exact));
        if (negative && exact <= maxPositive + 1) return QVariant(qlonglong(0 - exact));
    }
    return QVariant(negative ? -approx : approx);
}

// Underscores go first and the sign is split off, then the form picks the base: colons mean base
// 60, "0b" base 2, "0x" base 16, a leading 0 with more digits base 8, anything else base 10, so
// "0" alone stays decimal. For example "017" gives 15 and "-0x1F" gives -31.
std::optional<QVariant> toInteger(const QString& scalar) {
    QString s = scalar;
    s.remove(QLatin1Char('_'));
    const bool negative = takeSign(s);
    quint64 exact = 0;
    bool exactOk = true;
    std::optional<double> approx;
    if (s.contains(QLatin1Char(':'))) {
        exact = 0;
        double total = 0;
        const QStringList parts = s.split(QLatin1Char(':'));
        for (const QString& part : parts) {
            quint64 partExact = 0;
            bool partOk = true;
            const auto value = accumulate(part, 10, partExact, partOk);
            if (!value) return std::nullopt;
            total = total * 60 + *value;
            // Each part is read as a decimal number and folded as total * 60 + part, so
            // "190:20:30" gives 190*3600 + 20*60 + 30 = 685230. If a part overflows on its own or
            // the fold overflows, only the double is left.
            if (exactOk) {
                quint64 next = 0;
                if (!partOk || __builtin_mul_overflow(exact, quint64(60), &next) ||
                    __builtin_add_overflow(next, partExact, &next))
                    exactOk = false;
                else
                    exact = next;
            }
        }
        approx = total;
    } else if (s.startsWith(QLatin1String("0b"))) {
        approx = accumulate(QStringView(s).mid(2), 2, exact, exactOk);
    } else if (s.startsWith(QLatin1String("0x"))) {
        approx = accumulate(QStringView(s).mid(2), 16, exact, exactOk);
    } else if (s.size() > 1 && s.startsWith(QLatin1Char('0'))) {
        approx = accumulate(QStringView(s).mid(1), 8, exact, exactOk);
    } else {
        approx = accumulate(s, 10, exact, exactOk);
    }
    if (!approx) return std::nullopt;
    return signedInteger(negative, exact, exactOk, *approx);
}

// NaN is checked before the sign is split off, because the pattern allows only an unsigned ".nan";
// infinity may carry a sign. In the base 60 form each part but the last is a whole number and the
// last may hold the fraction, so "1:30.5" gives 90.5.
std::optional<QVariant> toFloat(const QString& scalar) {
    QString s = scalar;
    s.remove(QLatin1Char('_'));
    const QString lower = s.toLower();
    if (lower == QLatin1String(".nan")) return QVariant(std::numeric_limits<double>::quiet_NaN());
    const bool negative = takeSign(s);
    const double sign = negative ? -1.0 : 1.0;
    if (s.toLower() == QLatin1String(".inf")) return QVariant(sign * std::numeric_limits<double>::infinity());
    if (s.contains(QLatin1Char(':'))) {
        const QStringList parts = s.split(QLatin1Char(':'));
        double total = 0;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            bool ok = false;
            const double v = (i + 1 == parts.size()) ? parts[i].toDouble(&ok) : double(parts[i].toULongLong(&ok));
            if (!ok) return std::nullopt;
            total = total * 60 + v;
        }
        return QVariant(sign * total);
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok) return std::nullopt;
    return QVariant(sign * v);
}

// A date alone becomes midnight UTC. A date with a time is taken as UTC when no zone is given and
// is otherwise shifted to UTC, so a time of 10:30:00+02:00 becomes 08:30:00 UTC. An impossible
// month or day, or a time such as 25:00:00, gives none.
std::optional<QVariant> toTimestamp(const QString& scalar) {
    const QRegularExpressionMatch m = timestampPattern().match(scalar);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    if (m.captured(4).isEmpty()) {
        // A date without a time is written with two-digit month and day.
        if (m.capturedLength(2) != 2 || m.capturedLength(3) != 2) return std::nullopt;
        return QVariant(QDateTime(date, QTime(0, 0), Qt::UTC));
    }
    // Only milliseconds are kept: the fraction is cut to three digits and padded with zeros, so
    // ".5" is 500 ms and ".123456" is 123 ms.
    QString fraction = m.captured(7).left(3);
    while (fraction.size() < 3) fraction.append(QLatin1Char('0'));
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), fraction.toInt());
    if (!time.isValid()) return std::nullopt;
    qint64 offsetSeconds = 0;
    // Group 9 is empty both when no zone is given and for "Z", and both mean no shift. The offset
    // hours take any value of up to two digits.
    if (!m.captured(9).isEmpty()) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (minutes > 59) return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    return QVariant(QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds));
}

}  // namespace

// The order matters. Null, bool, merge and value words are matched by spelling first. Anything
// that does not start with an ASCII digit, a sign or a dot is text without running a pattern. A
// pattern match counts only when its conversion also succeeds, so "0x_" is text, and "09" fits
// neither the octal nor the decimal form.
PlainKind plainKind(const QString& s) {
    if (isNullWord(s)) return PlainKind::Null;
    if (boolWord(s)) return PlainKind::Bool;
    if (s == QLatin1String("<<")) return PlainKind::Merge;
    if (s == QLatin1String("=")) return PlainKind::Value;
    // Every other kind starts with a digit, a sign or a dot.
    const QChar first = s.front();
    if (!(first.isDigit() && first.unicode() < 128) && first != QLatin1Char('-') && first != QLatin1Char('+') &&
        first != QLatin1Char('.'))
        return PlainKind::Text;
    if (intPattern().match(s).hasMatch()) return toInteger(s) ? PlainKind::Int : PlainKind::Text;
    if (floatPattern().match(s).hasMatch()) return toFloat(s) ? PlainKind::Float : PlainKind::Text;
    if (toTimestamp(s)) return PlainKind::Timestamp;
    return PlainKind::Text;
}

// Null becomes a QVariant holding std::nullptr_t rather than an invalid QVariant, and merge and
// value words come back as their text.
QVariant resolvePlain(const QString& s) {
    switch (plainKind(s)) {
    case PlainKind::Null:
        return QVariant::fromValue(nullptr);
    case PlainKind::Bool:
        return QVariant(*boolWord(s));
    case PlainKind::Int:
        return *toInteger(s);
    case PlainKind::Float:
        return *toFloat(s);
    case PlainKind::Timestamp:
        return *toTimestamp(s);
    case PlainKind::Merge:
    case PlainKind::Value:
    case PlainKind::Text:
        break;
    }
    return QVariant(s);
}

// ---------------------------------------------------------------------------
// Loading: libyaml events, converted to native values with an explicit stack
// (no recursion, so deep nesting cannot exhaust the call stack).

namespace {

const QLatin1String kYamlTagPrefix("tag:yaml.org,2002:");

// The value of a scalar event. An explicit standard tag asks for that type (text
// when the scalar does not fit it); otherwise quoted and block scalars are text
// and plain scalars are typed implicitly.
QVariant scalarValue(const QString& text, const yaml_event_t& event) {
    // libyaml gives the tag with its handle already expanded, so "!!int" arrives as the full
    // prefix plus "int", while the non-specific "!" stays as it is.
    const char* rawTag = reinterpret_cast<const char*>(event.data.scalar.tag);
    const QString tag = rawTag ? QString::fromUtf8(rawTag) : QString();
    if (tag == QLatin1String("!") || tag == kYamlTagPrefix + QLatin1String("str")) return QVariant(text);
    if (tag.startsWith(kYamlTagPrefix)) {
        static const QHash<QString, PlainKind> typedTags = {
            {QStringLiteral("null"), PlainKind::Null},   {QStringLiteral("bool"), PlainKind::Bool},
            {QStringLiteral("int"), PlainKind::Int},     {QStringLiteral("float"), PlainKind::Float},
            {QStringLiteral("timestamp"), PlainKind::Timestamp}};
        const auto wanted = typedTags.constFind(tag.mid(kYamlTagPrefix.size()));
        if (wanted != typedTags.constEnd()) {
            // Typed tags are matched against the trimmed text, and the untrimmed text is kept on a
            // mismatch: "!!float 3" gives 3.0 and "!!int 3.5" stays the text "3.5". Because the
            // style is checked later, a quoted scalar with one of these tags is typed as well.
            const QString trimmedText = text.trimmed();
            const PlainKind kind = plainKind(trimmedText);
            if (kind == *wanted) return resolvePlain(trimmedText);
            if (*wanted == PlainKind::Float && kind == PlainKind::Int)
                return QVariant(toInteger(trimmedText)->toDouble());
            return QVariant(text);
        }
    }
    // Other standard tags and all custom tags fall through to this style rule.
    if (event.data.scalar.style != YAML_PLAIN_SCALAR_STYLE) return QVariant(text);
    return resolvePlain(text);
}

// One finished value on its way to its parent. size feeds the alias budget, and key holds the
// scalar's raw text, so mapping keys are never typed: the keys 1 and 01 stay distinct.
struct Node {
    QVariant value;
    qsizetype size = 1;          // nodes in the value, aliases expanded
    std::optional<QString> key;  // the text this node has as a mapping key
    bool isMergeKey = false;
};

// A mapping receives alternating deliveries, and haveKey tells whether the next one is the value.
// The anchor is registered only when the frame closes, so an alias inside its own anchored
// collection finds nothing and rejects the document.
struct Frame {
    bool isMapping = false;
    QString anchor;
    QVariantList list;
    QVariantMap map;
    QList<QVariantMap> merges;  // merged mappings, earlier ones first
    qsizetype size = 1;
    bool haveKey = false;
    std::optional<QString> key;  // none: a key that is not text; its entry is left out
    bool keyIsMerge = false;
};

class Builder {
public:
    std::optional<QVariant> root;

    // False when the document must be rejected.
    bool deliver(Node node) {
        // With no open collection, the node becomes the document's root.
        if (m_stack.empty()) {
            root = node.value;
            return true;
        }
        Frame& top = m_stack.back();
        // The parent grows by the child's whole size, so a collection that holds aliases counts
        // their expanded sizes.
        top.size += node.size;
        if (!top.isMapping) {
            top.list.append(node.value);
            return true;
        }
        // The first delivery of a pair is its key; a collection used as a key has no text, so its
        // pair is dropped when the value arrives.
        if (!top.haveKey) {
            top.haveKey = true;
            top.key = node.key;
            top.keyIsMerge = node.isMergeKey;
            return true;
        }
        top.haveKey = false;
        // A merge value must be a mapping or a sequence of mappings; a scalar or any other item
        // rejects the whole document.
        if (top.keyIsMerge) {
            if (node.value.typeId() == QMetaType::QVariantMap) {
                top.merges.append(node.value.toMap());
                return true;
            }
            if (node.value.typeId() != QMetaType::QVariantList) return false;
            for (const QVariant& item : node.value.toList()) {
                if (item.typeId() != QMetaType::QVariantMap) return false;
                top.merges.append(item.toMap());
            }
            return true;
        }
        if (top.key) top.map.insert(*top.key, node.value);  // a repeated key: the last value counts
        return true;
    }

    bool open(bool isMapping, const char* anchor) {
        // Depth counts open collections, and passing maxDepth() rejects the document instead of
        // building it.
        if (m_stack.size() >= std::size_t(maxDepth())) return false;
        Frame frame;
        frame.isMapping = isMapping;
        if (anchor) frame.anchor = QString::fromUtf8(anchor);
        m_stack.push_back(std::move(frame));
        return true;
    }

    bool close() {
        if (m_stack.empty()) return false;
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        Node node;
        node.size = frame.size;
        // Example: with "<<: [*a, *b]", where both a and b define x and the mapping itself does
        // not, x comes from a.
        if (frame.isMapping) {
            // Explicit keys win over merged ones; among merged mappings the
            // earlier one wins.
            for (const QVariantMap& merged : std::as_const(frame.merges))
                for (auto it = merged.constBegin(); it != merged.constEnd(); ++it)
                    if (!frame.map.contains(it.key())) frame.map.insert(it.key(), it.value());
            node.value = frame.map;
        } else {
            node.value = frame.list;
        }
        // A later anchor with the same name replaces this one for the aliases that follow it.
        if (!frame.anchor.isEmpty()) m_anchors.insert(frame.anchor, node);
        return deliver(std::move(node));
    }

    bool scalar(const yaml_event_t& event) {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(event.data.scalar.value),
                                               qsizetype(event.data.scalar.length));
        Node node;
        node.value = scalarValue(text, event);
        // The raw text, not the typed value, becomes the key, so a key written as true stays the
        // text "true".
        node.key = text;
        // Only a plain, untagged "<<" merges; a quoted "<<" is an ordinary key.
        node.isMergeKey = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && !event.data.scalar.tag &&
                          text == QLatin1String("<<");
        if (event.data.scalar.anchor)
            m_anchors.insert(QString::fromUtf8(reinterpret_cast<const char*>(event.data.scalar.anchor)), node);
        return deliver(std::move(node));
    }

    // An unknown anchor rejects the document.
    bool alias(const yaml_event_t& event) {
        const auto it = m_anchors.constFind(QString::fromUtf8(reinterpret_cast<const char*>(event.data.alias.anchor)));
        if (it == m_anchors.constEnd()) return false;
        // Each expansion adds the anchored node's full size to a running total, so nested aliases
        // multiply. A sequence &a of 10 scalars has size 11, a sequence &b of [*a, *a] adds 22 and
        // has size 23, and each later *b adds 23; passing maxExpandedNodes() rejects the document.
        m_expanded += it->size;
        if (m_expanded > maxExpandedNodes()) return false;
        Node node = *it;
        if (node.value.typeId() == QMetaType::QVariantMap || node.value.typeId() == QMetaType::QVariantList)
            node.key.reset();
        return deliver(std::move(node));
    }

private:
    std::vector<Frame> m_stack;
    QHash<QString, Node> m_anchors;
    qsizetype m_expanded = 0;
};

// Used only after yaml_parser_initialize succeeded; loadDocument() frees a parser whose
// initialization failed with plain delete, so yaml_parser_delete never sees a parser that was not
// set up.
struct ParserDeleter {
    void operator()(yaml_parser_t* p) const {
        yaml_parser_delete(p);
        delete p;
    }
};

// More directive lines than allowed: lines that begin with "%" after any of the
// line breaks libyaml knows.
bool hasTooManyDirectives(const QString& yaml) {
    int count = 0;
    bool lineStart = true;
    for (const QChar c : yaml) {
        if (lineStart && c == QLatin1Char('%') && ++count > maxDirectiveLines()) return true;
        const char16_t u = c.unicode();
        // A "%" counts only at the very start of the text or right after a break. With "\r\n" the
        // flag stays set across the "\n", so a Windows line end counts once.
        lineStart = u == '\n' || u == '\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
    }
    return false;
}

}  // namespace

// Returns the single document's value; blank text holds no document and gives none.
std::optional<QVariant> loadDocument(const QString& yaml) {
    if (hasTooManyDirectives(yaml)) return std::nullopt;
    // bytes is declared before the parser so it outlives it, because libyaml reads this buffer in
    // place.
    const QByteArray bytes = yaml.toUtf8();
    std::unique_ptr<yaml_parser_t, ParserDeleter> parser(new yaml_parser_t);
    if (!yaml_parser_initialize(parser.get())) {
        delete parser.release();
        return std::nullopt;
    }
    yaml_parser_set_encoding(parser.get(), YAML_UTF8_ENCODING);
    yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                 std::size_t(bytes.size()));

    Builder builder;
    int documents = 0;
    bool ok = true;
    bool done = false;
    while (ok && !done) {
        yaml_event_t event;
        if (!yaml_parser_parse(parser.get(), &event)) return std::nullopt;
        switch (event.type) {
        case YAML_STREAM_END_EVENT:
            done = true;
            break;
        case YAML_DOCUMENT_START_EVENT:
            // A second document start stops the loop, so a multi-document stream is rejected
            // before its later content is built.
            ok = ++documents == 1;
            break;
        case YAML_SCALAR_EVENT:
            ok = builder.scalar(event);
            break;
        case YAML_ALIAS_EVENT:
            ok = builder.alias(event);
            break;
        case YAML_SEQUENCE_START_EVENT:
            ok = builder.open(false, reinterpret_cast<const char*>(event.data.sequence_start.anchor));
            break;
        case YAML_MAPPING_START_EVENT:
            ok = builder.open(true, reinterpret_cast<const char*>(event.data.mapping_start.anchor));
            break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            ok = builder.close();
            break;
        // Stream start, document end and the other events carry nothing to build.
        default:
            break;
        }
        yaml_event_delete(&event);
    }
    // documents != 1 also rules out a stream with no document at all.
    if (!ok || documents != 1) return std::nullopt;
    return builder.root;
}

// Front matter must load to a mapping; a scalar or sequence document, or a text without both
// fences, gives none.
std::optional<QVariantMap> parse(const QString& text) {
    const auto yaml = extractYaml(text);
    if (!yaml) return std::nullopt;
    const auto document = loadDocument(*yaml);
    if (!document || document->typeId() != QMetaType::QVariantMap) return std::nullopt;
    return document->toMap();
}

}  // namespace velmora::frontmatter
