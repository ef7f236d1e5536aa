/*
 * Turns the JSON bytes of the skill catalog and of the trending list into Skill and TrendingEntry
 * records, or into one error text naming the element and key at fault. Both decoders parse the
 * whole document with simdjson, require a top-level array, and map each object key to a
 * field-table entry through a caching KeyMatcher; readValue or readUtf8 then checks the value
 * against the field's Kind and hands it to a setter. A bitmask of the field numbers read enforces
 * the required keys once an object is done. Skill elements are split into ranges decoded in
 * parallel on the compute pool when there are several, while trending entries are decoded in one
 * pass.
 */
#include "CatalogDecoder.h"

#include "Async.h"

#include <QtConcurrent/QtConcurrentMap>

#include <simdjson.h>

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace velmora::catalog {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Text, Tags and Int are the required kinds (see isRequired): null is an error for them, while the
// Opt kinds accept null.
enum class Kind { Text, Tags, Int, OptText, OptInt, OptBool };

struct FieldInfo {
    // Also the bit position in the masks of keys read; with 33 fields in declaration order the
    // highest bit used is 33, within the 64 bits of quint64.
    int number;  // 1-based, declaration order
    Kind kind;
    const char* name;
};

// One entry per field of VELMORA_SKILL_FIELDS, in its order; the index into this array is what
// KeyMatcher returns.
constexpr std::array<FieldInfo, 33> kSkillFields = {{
#define VELMORA_FIELD_INFO(num, kind, name, setter, storage) {num, Kind::kind, #name},
    VELMORA_SKILL_FIELDS(VELMORA_FIELD_INFO)
#undef VELMORA_FIELD_INFO
}};

// The numbers 1 to 4 are the case labels used by decodeTrendingEntries.
constexpr std::array<FieldInfo, 4> kTrendingFields = {{
    {1, Kind::Text, "id"},
    {2, Kind::Int, "installs"},
    {3, Kind::Int, "trendingRank"},
    {4, Kind::Text, "trendingSource"},
}};

bool isRequired(Kind kind) { return kind == Kind::Text || kind == Kind::Tags || kind == Kind::Int; }

// Numbers are shown with their JSON spelling (e.g. "the number 2.5"), Booleans by value, and other
// values by type only, so string contents never appear in an error text.
QString describe(const element& value) {
    switch (value.type()) {
    case element_type::ARRAY: return QStringLiteral("an array");
    case element_type::OBJECT: return QStringLiteral("an object");
    case element_type::INT64:
    case element_type::UINT64: return QStringLiteral("the number %1").arg(QString::fromStdString(simdjson::minify(value)));
    case element_type::DOUBLE: return QStringLiteral("the number %1").arg(QString::fromStdString(simdjson::minify(value)));
    case element_type::STRING: return QStringLiteral("a string");
    case element_type::BOOL: {
        bool b = false;
        if (value.get_bool().get(b)) return QStringLiteral("a Boolean");
        return b ? QStringLiteral("true") : QStringLiteral("false");
    }
    case element_type::NULL_VALUE: return QStringLiteral("null");
    }
    return QStringLiteral("an unknown value");
}

QString expectation(Kind kind) {
    switch (kind) {
    case Kind::Text:
    case Kind::OptText: return QStringLiteral("a string");
    case Kind::Tags: return QStringLiteral("an array of strings");
    case Kind::Int:
    case Kind::OptInt: return QStringLiteral("a whole number within the signed 64-bit range");
    case Kind::OptBool: return QStringLiteral("true or false");
    }
    return {};
}

// "githubUrl" -> "github_url": the key as the catalog files write it.
QString convertKeyToSnakeCaseForMessages(const QString& field) {
    QString out;
    for (QChar c : field) {
        if (c.isUpper()) {
            out += QLatin1Char('_');
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

// The size is passed because a string_view is not necessarily null-terminated.
QString toQString(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A whole number within the signed 64-bit range, never by an out-of-range cast.
std::optional<qint64> wholeNumber(const element& value) {
    // Examples: 42 gives 42, 42.0 gives 42, while 42.5, NaN, 1e19 and a string give none.
    switch (value.type()) {
    case element_type::INT64: {
        int64_t i = 0;
        if (value.get_int64().get(i)) return std::nullopt;
        return qint64(i);
    }
    case element_type::DOUBLE: {
        double d = 0;
        if (value.get_double().get(d)) return std::nullopt;
        // 2^63 is exactly representable; every double below it in magnitude that
        // is whole converts exactly.
        constexpr double kLimit = 9223372036854775808.0;
        if (!std::isfinite(d) || d != std::trunc(d) || d < -kLimit || d >= kLimit) return std::nullopt;
        return qint64(d);
    }
    default: return std::nullopt;  // UINT64 lies above the signed range
    }
}

// Converts raw keys to field numbers, remembering each key it has seen (keys
// repeat in every element).
template <std::size_t N>
class KeyMatcher {
public:
    // m_fields is kept by reference, so the table must outlive the matcher; both tables here are
    // namespace-scope constants.
    explicit KeyMatcher(const std::array<FieldInfo, N>& fields) : m_fields(fields) {}

    // Index into the field table, or -1 for a key that matches no field.
    int match(std::string_view rawKey) {
        // The transparent hash lets a string_view be looked up without building a std::string; one
        // is built only when a new key is stored.
        auto it = m_cache.find(rawKey);
        if (it != m_cache.end()) return it->second;
        const QString converted = convertKeyFromSnakeCase(toQString(rawKey));
        int found = -1;
        for (std::size_t i = 0; i < N; ++i) {
            if (converted == QLatin1String(m_fields[i].name)) {
                found = int(i);
                break;
            }
        }
        // Unknown keys are cached as -1 too, so each distinct key is converted and compared
        // against the table only once per matcher.
        m_cache.emplace(std::string(rawKey), found);
        return found;
    }

private:
    const std::array<FieldInfo, N>& m_fields;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, int, Hash, std::equal_to<>> m_cache;
};

struct ElementError {
    QString description;
};

// The key appears as written in the file, e.g. element 3, key "github_url".
QString where(std::size_t index, std::string_view key) {
    return QStringLiteral("element %1, key \"%2\"").arg(index).arg(toQString(key));
}

// Reads one value of a given kind; fails with a description naming the place.
template <typename Assign>
std::optional<QString> readValue(Kind kind, const element& value, std::size_t index, std::string_view key,
                                 Assign&& assign) {
    const bool isNull = value.type() == element_type::NULL_VALUE;
    // Null is handled before the kind is checked: required kinds fail, optional ones assign
    // std::monostate, which setFrom turns into a default value.
    if (isNull) {
        if (isRequired(kind)) return where(index, key) + QStringLiteral(": null is not allowed, expected ") + expectation(kind);
        assign(std::monostate{});
        return std::nullopt;
    }
    // Example: a string under an Int key at element 4 gives: element 4, key "installs": expected a
    // whole number within the signed 64-bit range, found a string.
    auto mismatch = [&] {
        return where(index, key) + QStringLiteral(": expected ") + expectation(kind) + QStringLiteral(", found ") +
               describe(value);
    };
    switch (kind) {
    case Kind::Text:
    case Kind::OptText: {
        if (value.type() != element_type::STRING) return mismatch();
        std::string_view text;
        if (value.get_string().get(text)) return mismatch();
        assign(toQString(text));
        return std::nullopt;
    }
    case Kind::Tags: {
        if (value.type() != element_type::ARRAY) return mismatch();
        QStringList tags;
        std::size_t position = 0;
        simdjson::dom::array tagArray;
        if (value.get_array().get(tagArray)) return mismatch();
        // The first non-string tag fails with its 0-based position, so ["a", 3] reports found the
        // number 3 at position 1; an empty array assigns an empty list.
        for (element tag : tagArray) {
            if (tag.type() != element_type::STRING) {
                return where(index, key) + QStringLiteral(": expected an array of strings, found ") + describe(tag) +
                       QStringLiteral(" at position %1").arg(position);
            }
            std::string_view text;
            if (tag.get_string().get(text)) return where(index, key) + QStringLiteral(": unreadable tag");
            tags.append(toQString(text));
            ++position;
        }
        assign(std::move(tags));
        return std::nullopt;
    }
    case Kind::Int:
    case Kind::OptInt: {
        auto number = wholeNumber(value);
        if (!number) return mismatch();
        assign(*number);
        return std::nullopt;
    }
    case Kind::OptBool: {
        if (value.type() != element_type::BOOL) return mismatch();
        bool b = false;
        if (value.get_bool().get(b)) return mismatch();
        assign(b);
        return std::nullopt;
    }
    }
    return mismatch();
}

// The long text fields of a record, kept as UTF-8 views into the parsed
// document until the record is complete.
struct ColdUtf8 {
    // The views point into the document held by the ParsedArray and are valid only while it lives.
    std::optional<std::string_view> description, githubUrl, installCmd, readmeSnippet, skillMdSha;
};

std::optional<QString> readUtf8(Kind kind, const element& value, std::size_t index, std::string_view key,
                                std::optional<std::string_view>& slot) {
    // A null optional field clears the slot, so when a key repeats, a later null undoes an earlier
    // string.
    if (value.type() == element_type::NULL_VALUE) {
        if (isRequired(kind)) return where(index, key) + QStringLiteral(": null is not allowed, expected ") + expectation(kind);
        slot.reset();
        return std::nullopt;
    }
    std::string_view text;
    if (value.type() != element_type::STRING || value.get_string().get(text)) {
        return where(index, key) + QStringLiteral(": expected ") + expectation(kind) + QStringLiteral(", found ") +
               describe(value);
    }
    // Unlike readValue, no QString is built here; the view is handed on once the record is
    // complete.
    slot = text;
    return std::nullopt;
}

// monostate (a null optional) sets T{}, a value T can be built from sets that value, and any other
// type does nothing, so the generic assign lambda compiles for each type readValue may pass.
template <typename T, typename Set>
void setFrom(auto&& v, Set&& set) {
    using V = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<V, std::monostate>) {
        set(T{});
    } else if constexpr (std::is_constructible_v<T, V>) {
        set(T(std::move(v)));
    }
}

// Parses the whole document and checks that its top level is an array.
struct ParsedArray {
    // The parser owns the parsed document; array and every element or string view taken from it
    // stay valid only while this struct lives.
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    QString error;
};

bool parseArray(const QByteArray& bytes, ParsedArray& out) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto length = std::size_t(bytes.size());
    // Avoid a copy when the buffer already has the padding the parser reads past
    // the end; otherwise the parser copies into a padded buffer of its own.
    const bool padded = std::size_t(bytes.capacity()) >= length + simdjson::SIMDJSON_PADDING;
    element root;
    auto error = out.parser.parse(data, length, !padded).get(root);
    if (error) {
        out.error = QStringLiteral("The data is not valid JSON: ") + QString::fromUtf8(simdjson::error_message(error));
        return false;
    }
    if (root.type() != element_type::ARRAY) {
        out.error = QStringLiteral("Expected an array at the top level, found ") + describe(root);
        return false;
    }
    if (root.get_array().get(out.array)) {
        out.error = QStringLiteral("Expected an array at the top level");
        return false;
    }
    return true;
}


// Decodes one element of skills.json; the failure description names the place.
std::optional<QString> decodeSkill(const element& item, std::size_t index, KeyMatcher<33>& matcher, Skill& skill) {
    simdjson::dom::object object;
    if (item.type() != element_type::OBJECT || item.get_object().get(object))
        return QStringLiteral("element %1: expected an object, found ").arg(index) + describe(item);
    // The cold text fields stay as views until every key is read, so a record that fails later
    // never converts them.
    ColdUtf8 cold;
    // Bit n is set once field number n was read without a problem; a repeated key is read again
    // and the later value wins.
    quint64 present = 0;
    for (auto field : object) {
        const int fieldIndex = matcher.match(field.key);
        // Keys that match no field are skipped, not reported.
        if (fieldIndex < 0) continue;
        const FieldInfo& info = kSkillFields[std::size_t(fieldIndex)];
        std::optional<QString> problem;
        // The case labels come from the field macro: Inline and Extra fields go through readValue
        // to their setter, Cold fields through readUtf8 into the slot of the same name in cold.
        switch (info.number) {
#define VELMORA_DECODE_CASE(num, kind, name, setter, storage) VELMORA_DECODE_CASE_##storage(num, kind, name, setter)
#define VELMORA_DECODE_CASE_Inline(num, kind, name, setter)                                       \
    case num:                                                                                       \
        problem = readValue(Kind::kind, field.value, index, field.key, [&](auto&& v) {             \
            setFrom<skillfield::kind>(std::forward<decltype(v)>(v),                                 \
                                      [&](skillfield::kind x) { skill.setter(std::move(x)); });    \
        });                                                                                         \
        break;
#define VELMORA_DECODE_CASE_Extra(num, kind, name, setter) VELMORA_DECODE_CASE_Inline(num, kind, name, setter)
#define VELMORA_DECODE_CASE_Cold(num, kind, name, setter)                                         \
    case num:                                                                                       \
        problem = readUtf8(Kind::kind, field.value, index, field.key, cold.name);                  \
        break;
            VELMORA_SKILL_FIELDS(VELMORA_DECODE_CASE)
#undef VELMORA_DECODE_CASE_Cold
#undef VELMORA_DECODE_CASE_Extra
#undef VELMORA_DECODE_CASE_Inline
#undef VELMORA_DECODE_CASE
        }
        if (problem) return problem;
        present |= quint64(1) << info.number;
    }
    // Only Text, Tags and Int fields must be present; an absent optional field is simply left
    // unset on the record.
    for (const FieldInfo& info : kSkillFields) {
        if (isRequired(info.kind) && !(present & (quint64(1) << info.number))) {
            return QStringLiteral("element %1: required key \"%2\" is missing")
                .arg(index)
                .arg(convertKeyToSnakeCaseForMessages(QLatin1String(info.name)));
        }
    }
    // Absent description, githubUrl and installCmd are passed as empty views, while readmeSnippet
    // and skillMdSha stay optional so that absent is kept apart from empty.
    skill.setColdFieldsUtf8({cold.description.value_or(std::string_view()),
                             cold.githubUrl.value_or(std::string_view()),
                             cold.installCmd.value_or(std::string_view()), cold.readmeSnippet, cold.skillMdSha});
    return std::nullopt;
}

}  // namespace

Expected<QList<Skill>> decodeSkills(const QByteArray& bytes) {
    ParsedArray parsed;
    if (!parseArray(bytes, parsed)) return Expected<QList<Skill>>::failure(parsed.error);

    // The document is parsed; the records are made from its elements in
    // ranges, on several threads for a large file. Each range stops at its
    // first bad element, and the first bad element of the file is reported.
    std::vector<element> elements;
    // Iteration over the parsed array is sequential; the vector gives each range direct access by
    // index.
    elements.reserve(parsed.array.size());
    for (element item : parsed.array) elements.push_back(item);

    struct Range {
        std::size_t begin = 0, end = 0;
        QList<Skill> skills;
        std::optional<QString> error;
    };
    // Example: 20000 elements give the ranges [0,8192), [8192,16384) and [16384,20000); an empty
    // array gives no ranges and an empty list.
    constexpr std::size_t kRangeSize = 8192;
    std::vector<Range> ranges;
    for (std::size_t begin = 0; begin < elements.size(); begin += kRangeSize)
        ranges.push_back(Range{begin, std::min(elements.size(), begin + kRangeSize), {}, {}});
    auto decodeRange = [&elements](Range& range) {
        // Each range has its own matcher because the key cache is a plain unordered_map and ranges
        // may run at the same time on different threads.
        KeyMatcher<33> matcher(kSkillFields);
        range.skills.reserve(qsizetype(range.end - range.begin));
        for (std::size_t i = range.begin; i < range.end; ++i) {
            Skill skill;
            // i is the index in the whole file, so a message names the same element whichever
            // range reports it.
            if (auto problem = decodeSkill(elements[i], i, matcher, skill)) {
                range.error = std::move(problem);
                return;
            }
            range.skills.append(std::move(skill));
        }
    };
    if (ranges.size() <= 1) {
        for (Range& range : ranges) decodeRange(range);
    } else {
        // The calling thread takes part, so this never waits on a busy pool.
        QtConcurrent::blockingMap(async::computePool(), ranges, decodeRange);
    }

    QList<Skill> skills;
    skills.reserve(qsizetype(elements.size()));
    // Ranges are read in file order and each holds at most its own first error, so the first error
    // met here belongs to the earliest bad element.
    for (Range& range : ranges) {
        if (range.error) return Expected<QList<Skill>>::failure(*range.error);
        skills.append(std::move(range.skills));
    }
    return skills;
}

Expected<QList<TrendingEntry>> decodeTrendingEntries(const QByteArray& bytes) {
    ParsedArray parsed;
    if (!parseArray(bytes, parsed)) return Expected<QList<TrendingEntry>>::failure(parsed.error);

    // Decoded in one pass on the calling thread with a single matcher.
    KeyMatcher<4> matcher(kTrendingFields);
    QList<TrendingEntry> entries;
    entries.reserve(qsizetype(parsed.array.size()));
    std::size_t index = 0;
    for (element item : parsed.array) {
        if (item.type() != element_type::OBJECT) {
            return Expected<QList<TrendingEntry>>::failure(
                QStringLiteral("element %1: expected an object, found ").arg(index) + describe(item));
        }
        TrendingEntry entry;
        quint64 present = 0;
        simdjson::dom::object object;
        if (item.get_object().get(object)) return Expected<QList<TrendingEntry>>::failure(QStringLiteral("element %1: expected an object").arg(index));
        for (auto field : object) {
            const int fieldIndex = matcher.match(field.key);
            if (fieldIndex < 0) continue;
            const FieldInfo& info = kTrendingFields[std::size_t(fieldIndex)];
            std::optional<QString> problem;
            switch (info.number) {
            // Each case converts through setFrom to the field's C++ type; readValue rejects a
            // null, since every kind in this table is required.
            case 1:
                problem = readValue(info.kind, field.value, index, field.key,
                                    [&](auto&& v) { setFrom<QString>(v, [&](QString x) { entry.id = std::move(x); }); });
                break;
            case 2:
                problem = readValue(info.kind, field.value, index, field.key,
                                    [&](auto&& v) { setFrom<qint64>(v, [&](qint64 x) { entry.installs = x; }); });
                break;
            case 3:
                problem = readValue(info.kind, field.value, index, field.key,
                                    [&](auto&& v) { setFrom<qint64>(v, [&](qint64 x) { entry.trendingRank = x; }); });
                break;
            case 4:
                problem = readValue(info.kind, field.value, index, field.key, [&](auto&& v) {
                    setFrom<QString>(v, [&](QString x) { entry.trendingSource = std::move(x); });
                });
                break;
            }
            if (problem) return Expected<QList<TrendingEntry>>::failure(*problem);
            present |= quint64(1) << info.number;
        }
        for (const FieldInfo& info : kTrendingFields) {
            // Unlike decodeSkill, every field of the table is checked whatever its kind.
            if (!(present & (quint64(1) << info.number))) {
                return Expected<QList<TrendingEntry>>::failure(
                    QStringLiteral("element %1: required key \"%2\" is missing")
                        .arg(index)
                        .arg(convertKeyToSnakeCaseForMessages(QLatin1String(info.name))));
            }
        }
        entries.append(std::move(entry));
        // index counts the elements read so far, so it equals the element's position in the file
        // used in messages.
        ++index;
    }
    return entries;
}

}  // namespace velmora::catalog
