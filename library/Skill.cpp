/*
 * Implements Skill as an implicitly shared record whose fields are all generated from the
 * VELMORA_SKILL_FIELDS table, so storage, accessors, copying, equality and hashing follow one
 * field order. Each field lives in one of three places chosen by its storage column: a member of
 * SkillData, a slot in the packed UTF-8 block ColdText, or a SkillExtras block allocated only when
 * a value is stored there. Const reads go through the shared data without copying it, while every
 * setter writes through the non-const QSharedDataPointer, which detaches a shared block first.
 * Default-constructed records all start on one static empty SkillData.
 */
#include "Skill.h"

#include <array>
#include <cstring>
#include <memory>

namespace velmora {

namespace {

// Holds only the fields whose storage is Extra; the defaulted == lets a record without a block
// compare against the shared default instance.
struct SkillExtras {
#define VELMORA_EXTRA_MEMBER(num, kind, name, setter, storage) VELMORA_EXTRA_MEMBER_##storage(kind, name)
#define VELMORA_EXTRA_MEMBER_Inline(kind, name)
#define VELMORA_EXTRA_MEMBER_Cold(kind, name)
#define VELMORA_EXTRA_MEMBER_Extra(kind, name) skillfield::kind name{};
    VELMORA_SKILL_FIELDS(VELMORA_EXTRA_MEMBER)
#undef VELMORA_EXTRA_MEMBER_Extra
#undef VELMORA_EXTRA_MEMBER_Cold
#undef VELMORA_EXTRA_MEMBER_Inline
#undef VELMORA_EXTRA_MEMBER

    bool operator==(const SkillExtras&) const = default;
};

// The long texts of a record in one UTF-8 block: each field's bytes end at its
// offset; an optional field is present when its bit is set.
struct ColdText {
    // The five slots follow coldSlot: description, githubUrl, installCmd, readmeSnippet,
    // skillMdSha.
    static constexpr int kFields = 5;
    static constexpr int kFirstOptional = 3;  // slots 3 and 4 are optional; only their bits are used
    QByteArray bytes;
    // Cumulative end offsets: with description "ab", githubUrl "xyz" and the rest empty, bytes is
    // "abxyz" and end is {2,5,5,5,5}.
    std::array<quint32, kFields> end{};
    quint8 present = 0;

    bool operator==(const ColdText&) const = default;

    // Slot i spans from end[i-1] (0 for slot 0) to end[i]; in the example above, view(1) starts at
    // 2 with length 3, giving "xyz".
    QByteArrayView view(int slot) const {
        const quint32 start = slot == 0 ? 0 : end[std::size_t(slot - 1)];
        return QByteArrayView(bytes.constData() + start, qsizetype(end[std::size_t(slot)] - start));
    }
    QString text(int slot) const { return QString::fromUtf8(view(slot)); }
    // Only the bit tells an absent value from a present empty one, since both occupy zero bytes.
    std::optional<QString> optionalText(int slot) const {
        if (!(present & (1u << slot))) return std::nullopt;
        return text(slot);
    }
    void set(int slot, const std::optional<QString>& value) {
        std::array<QByteArray, kFields> parts;
        // Every other slot is copied out before bytes is replaced, because view() points into the
        // old buffer. A required field's QString arrives as an engaged optional, so its slot
        // always receives the text.
        for (int i = 0; i < kFields; ++i) parts[std::size_t(i)] = i == slot ? (value ? value->toUtf8() : QByteArray()) : view(i).toByteArray();
        // Bits are kept only for the optional slots; required slots never touch present.
        if (slot >= kFirstOptional) {
            if (value)
                present |= quint8(1u << slot);
            else
                present &= quint8(~(1u << slot));
        }
        // The whole block is rebuilt on every single-field change and each end offset is
        // recomputed from the running size.
        QByteArray joined;
        qsizetype total = 0;
        for (const auto& p : parts) total += p.size();
        joined.reserve(total);
        for (int i = 0; i < kFields; ++i) {
            joined += parts[std::size_t(i)];
            end[std::size_t(i)] = quint32(joined.size());
        }
        bytes = std::move(joined);
    }
};

// Slot of a cold field, by field number.
constexpr int coldSlot(int number) {
    switch (number) {
    case 3: return 0;   // description
    case 4: return 1;   // githubUrl
    case 5: return 2;   // installCmd
    case 8: return 3;   // readmeSnippet
    case 12: return 4;  // skillMdSha
    }
    // Every caller in this file passes one of the five cold field numbers, so -1 is not reached
    // there.
    return -1;
}

// Lets records without an extras block answer every Extra getter with a default value by
// reference, without allocating.
const SkillExtras& emptyExtras() {
    static const SkillExtras extras;
    return extras;
}

}  // namespace

class SkillData : public QSharedData {
public:
    SkillData() = default;
    // Written by hand because the unique_ptr member cannot be copied: the extras block is
    // deep-copied so a detached copy can change it alone, and a null block stays null.
    SkillData(const SkillData& other)
        : QSharedData(other),
#define VELMORA_COPY_MEMBER(num, kind, name, setter, storage) VELMORA_COPY_MEMBER_##storage(name)
#define VELMORA_COPY_MEMBER_Inline(name) name(other.name),
#define VELMORA_COPY_MEMBER_Cold(name)
#define VELMORA_COPY_MEMBER_Extra(name)
          VELMORA_SKILL_FIELDS(VELMORA_COPY_MEMBER)
#undef VELMORA_COPY_MEMBER_Extra
#undef VELMORA_COPY_MEMBER_Cold
#undef VELMORA_COPY_MEMBER_Inline
#undef VELMORA_COPY_MEMBER
          cold(other.cold),
          extras(other.extras ? std::make_unique<SkillExtras>(*other.extras) : nullptr) {
    }

#define VELMORA_INLINE_MEMBER(num, kind, name, setter, storage) VELMORA_INLINE_MEMBER_##storage(kind, name)
#define VELMORA_INLINE_MEMBER_Inline(kind, name) skillfield::kind name{};
#define VELMORA_INLINE_MEMBER_Cold(kind, name)
#define VELMORA_INLINE_MEMBER_Extra(kind, name)
    VELMORA_SKILL_FIELDS(VELMORA_INLINE_MEMBER)
#undef VELMORA_INLINE_MEMBER_Extra
#undef VELMORA_INLINE_MEMBER_Cold
#undef VELMORA_INLINE_MEMBER_Inline
#undef VELMORA_INLINE_MEMBER

    ColdText cold;
    std::unique_ptr<SkillExtras> extras;

    const SkillExtras& readExtras() const { return extras ? *extras : emptyExtras(); }
    // Allocates the block on the first write of an Extra field; once it exists it is kept even if
    // every value is later cleared.
    SkillExtras& writeExtras() {
        if (!extras) extras = std::make_unique<SkillExtras>();
        return *extras;
    }
};

namespace {
// Picks the cold read by field kind: Text decodes the slot, OptText also checks the presence bit.
template <typename T>
T coldGet(const ColdText& cold, int slot);
template <>
QString coldGet<QString>(const ColdText& cold, int slot) {
    return cold.text(slot);
}
template <>
std::optional<QString> coldGet<std::optional<QString>>(const ColdText& cold, int slot) {
    return cold.optionalText(slot);
}
}  // namespace

namespace {
// Every default-constructed record shares one empty block until it is changed,
// so that lists of placeholders cost no allocation.
const QSharedDataPointer<SkillData>& sharedEmpty() {
    // Skill() copies this pointer, so placeholders only raise its reference count; the first
    // setter on one of them detaches it to a private SkillData.
    static const QSharedDataPointer<SkillData> empty(new SkillData);
    return empty;
}
}  // namespace

Skill::Skill() : d(sharedEmpty()) {}
Skill::Skill(const Skill&) = default;
Skill::Skill(Skill&&) noexcept = default;
Skill& Skill::operator=(const Skill&) = default;
Skill& Skill::operator=(Skill&&) noexcept = default;
Skill::~Skill() = default;

#define VELMORA_DEFINE_ACCESSORS(num, kind, name, setter, storage) VELMORA_DEFINE_ACCESSORS_##storage(num, kind, name, setter)
// Cold getters decode the slot into a new QString on each call, and each setter rebuilds the
// record's whole block.
#define VELMORA_DEFINE_ACCESSORS_Cold(num, kind, name, setter)                                  \
    skillfield::kind Skill::name() const { return coldGet<skillfield::kind>(d->cold, coldSlot(num)); } \
    void Skill::setter(const skillfield::kind& value) { d->cold.set(coldSlot(num), value); }
#define VELMORA_DEFINE_ACCESSORS_Inline(num, kind, name, setter)         \
    const skillfield::kind& Skill::name() const { return d->name; }     \
    void Skill::setter(skillfield::kind value) { d->name = std::move(value); }
// Every Extra kind is optional, so the default value is nullopt; storing nullopt in a record
// without a block allocates nothing.
#define VELMORA_DEFINE_ACCESSORS_Extra(num, kind, name, setter)                      \
    const skillfield::kind& Skill::name() const { return d->readExtras().name; }    \
    void Skill::setter(skillfield::kind value) {                                     \
        if (!d->extras && value == skillfield::kind{}) {                             \
            /* An absent value with no extras block: nothing to store. */           \
            return;                                                                  \
        }                                                                            \
        d->writeExtras().name = std::move(value);                                   \
    }
VELMORA_SKILL_FIELDS(VELMORA_DEFINE_ACCESSORS)
#undef VELMORA_DEFINE_ACCESSORS_Extra
#undef VELMORA_DEFINE_ACCESSORS_Cold
#undef VELMORA_DEFINE_ACCESSORS_Inline
#undef VELMORA_DEFINE_ACCESSORS

void Skill::setColdFieldsUtf8(const ColdFieldsUtf8& f) {
    // Writes all five slots in one allocation; the bytes are copied as given without UTF-8
    // checking, and ends are cumulative like ColdText::set's.
    ColdText& cold = d->cold;
    const std::optional<std::string_view> parts[ColdText::kFields] = {f.description, f.githubUrl, f.installCmd,
                                                                      f.readmeSnippet, f.skillMdSha};
    std::size_t total = 0;
    for (const auto& p : parts) total += p ? p->size() : 0;
    // Leaving the buffer uninitialized is sound because the memcpy calls below fill exactly total
    // bytes.
    QByteArray joined(qsizetype(total), Qt::Uninitialized);
    char* out = joined.data();
    quint32 offset = 0;
    // Cleared first so an optional present before but absent now ends up absent.
    cold.present = 0;
    for (int i = 0; i < ColdText::kFields; ++i) {
        if (parts[i]) {
            std::memcpy(out + offset, parts[i]->data(), parts[i]->size());
            offset += quint32(parts[i]->size());
            if (i >= ColdText::kFirstOptional) cold.present |= quint8(1u << i);
        }
        // An absent part still gets its end offset, which makes its slot zero bytes long.
        cold.end[std::size_t(i)] = offset;
    }
    cold.bytes = std::move(joined);
}

// Const access does not detach, so the view points into the record's current block.
QByteArrayView Skill::descriptionUtf8() const { return d->cold.view(coldSlot(3)); }
QByteArrayView Skill::githubUrlUtf8() const { return d->cold.view(coldSlot(4)); }

bool Skill::operator==(const Skill& other) const {
    // Records sharing one SkillData are equal without comparing fields.
    if (d == other.d) return true;
#define VELMORA_COMPARE_INLINE(num, kind, name, setter, storage) VELMORA_COMPARE_INLINE_##storage(name)
#define VELMORA_COMPARE_INLINE_Inline(name) \
    if (!(d->name == other.d->name)) return false;
#define VELMORA_COMPARE_INLINE_Cold(name)
#define VELMORA_COMPARE_INLINE_Extra(name)
    VELMORA_SKILL_FIELDS(VELMORA_COMPARE_INLINE)
#undef VELMORA_COMPARE_INLINE_Extra
#undef VELMORA_COMPARE_INLINE_Cold
#undef VELMORA_COMPARE_INLINE_Inline
#undef VELMORA_COMPARE_INLINE
    return d->cold == other.d->cold && d->readExtras() == other.d->readExtras();
}

std::optional<QString> Skill::discoverAttributionText() const {
    if (!authorHandle().isEmpty()) return QStringLiteral("by @") + authorHandle();
    const auto& publisher = publisherHandle();
    const auto& provenance = provenanceType();
    if (publisher && !publisher->isEmpty() && provenance &&
        (*provenance == QLatin1String("catalog") || *provenance == QLatin1String("repackaged"))) {
        return QStringLiteral("via @") + *publisher;
    }
    return std::nullopt;
}

namespace {

// Each optional contributes whether it is present and, when present, its value;
// tags contribute their count and then each element.
struct Hasher {
    size_t seed;
    void add(const QString& v) { seed = qHashMulti(seed, v); }
    void add(qint64 v) { seed = qHashMulti(seed, v); }
    void add(bool v) { seed = qHashMulti(seed, v); }
    void add(const QStringList& v) {
        seed = qHashMulti(seed, v.size());
        for (const QString& s : v) add(s);
    }
    template <typename T>
    void add(const std::optional<T>& v) {
        // Hashing the presence flag keeps an absent value apart from a present empty text or zero.
        seed = qHashMulti(seed, v.has_value());
        if (v) add(*v);
    }
};

}  // namespace

// Hashes every field through its getter in table order, the fields equality also compares, so
// equal records hash equally; cold fields are decoded on each call.
size_t qHash(const Skill& skill, size_t seed) noexcept {
    Hasher h{seed};
#define VELMORA_HASH_FIELD(num, kind, name, setter, storage) h.add(skill.name());
    VELMORA_SKILL_FIELDS(VELMORA_HASH_FIELD)
#undef VELMORA_HASH_FIELD
    return h.seed;
}

size_t qHash(const TrendingEntry& entry, size_t seed) noexcept {
    // Covers all four members, matching the defaulted equality of TrendingEntry.
    return qHashMulti(seed, entry.id, entry.installs, entry.trendingRank, entry.trendingSource);
}

// Traced for "__github_url_": first is 2 and last is 11, the core "github_url" splits into
// "github" and "url", and the result is "__" + "github" + "Url" + "_" = "__githubUrl_".
QString convertKeyFromSnakeCase(const QString& key) {
    qsizetype first = 0;
    while (first < key.size() && key[first] == QLatin1Char('_')) ++first;
    // A key of underscores only, such as "___", is returned unchanged.
    if (first == key.size()) return key;  // only underscores
    qsizetype last = key.size() - 1;
    while (last > first && key[last] == QLatin1Char('_')) --last;

    const QStringView core = QStringView(key).mid(first, last - first + 1);
    // Empty parts are dropped, so runs of inner underscores split once: "a__b" becomes "aB".
    const auto words = core.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // With one word the key keeps its case as well: "GitHub" and "a__" are both returned as given.
    if (words.size() <= 1) return key;

    QString result = key.left(first);
    result += words.front().toString().toLower();
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString word = words[i].toString();
        // Capitalise the first character, lower-case the rest.
        result += word.left(1).toUpper() + word.mid(1).toLower();
    }
    result += key.mid(last + 1);
    return result;
}

}  // namespace velmora
