#include "Skill.h"

#include <memory>

namespace velmora {

namespace {

struct SkillExtras {
#define VELMORA_EXTRA_MEMBER(num, kind, name, setter, storage) VELMORA_EXTRA_MEMBER_##storage(kind, name)
#define VELMORA_EXTRA_MEMBER_Inline(kind, name)
#define VELMORA_EXTRA_MEMBER_Extra(kind, name) skillfield::kind name{};
    VELMORA_SKILL_FIELDS(VELMORA_EXTRA_MEMBER)
#undef VELMORA_EXTRA_MEMBER_Extra
#undef VELMORA_EXTRA_MEMBER_Inline
#undef VELMORA_EXTRA_MEMBER

    bool operator==(const SkillExtras&) const = default;
};

const SkillExtras& emptyExtras() {
    static const SkillExtras extras;
    return extras;
}

}  // namespace

class SkillData : public QSharedData {
public:
    SkillData() = default;
    SkillData(const SkillData& other)
        : QSharedData(other),
#define VELMORA_COPY_MEMBER(num, kind, name, setter, storage) VELMORA_COPY_MEMBER_##storage(name)
#define VELMORA_COPY_MEMBER_Inline(name) name(other.name),
#define VELMORA_COPY_MEMBER_Extra(name)
          VELMORA_SKILL_FIELDS(VELMORA_COPY_MEMBER)
#undef VELMORA_COPY_MEMBER_Extra
#undef VELMORA_COPY_MEMBER_Inline
#undef VELMORA_COPY_MEMBER
          extras(other.extras ? std::make_unique<SkillExtras>(*other.extras) : nullptr) {
    }

#define VELMORA_INLINE_MEMBER(num, kind, name, setter, storage) VELMORA_INLINE_MEMBER_##storage(kind, name)
#define VELMORA_INLINE_MEMBER_Inline(kind, name) skillfield::kind name{};
#define VELMORA_INLINE_MEMBER_Extra(kind, name)
    VELMORA_SKILL_FIELDS(VELMORA_INLINE_MEMBER)
#undef VELMORA_INLINE_MEMBER_Extra
#undef VELMORA_INLINE_MEMBER_Inline
#undef VELMORA_INLINE_MEMBER

    std::unique_ptr<SkillExtras> extras;

    const SkillExtras& readExtras() const { return extras ? *extras : emptyExtras(); }
    SkillExtras& writeExtras() {
        if (!extras) extras = std::make_unique<SkillExtras>();
        return *extras;
    }
};

Skill::Skill() : d(new SkillData) {}
Skill::Skill(const Skill&) = default;
Skill::Skill(Skill&&) noexcept = default;
Skill& Skill::operator=(const Skill&) = default;
Skill& Skill::operator=(Skill&&) noexcept = default;
Skill::~Skill() = default;

#define VELMORA_DEFINE_ACCESSORS(num, kind, name, setter, storage) VELMORA_DEFINE_ACCESSORS_##storage(kind, name, setter)
#define VELMORA_DEFINE_ACCESSORS_Inline(kind, name, setter)              \
    const skillfield::kind& Skill::name() const { return d->name; }     \
    void Skill::setter(skillfield::kind value) { d->name = std::move(value); }
#define VELMORA_DEFINE_ACCESSORS_Extra(kind, name, setter)                           \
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
#undef VELMORA_DEFINE_ACCESSORS_Inline
#undef VELMORA_DEFINE_ACCESSORS

bool Skill::operator==(const Skill& other) const {
    if (d == other.d) return true;
#define VELMORA_COMPARE_INLINE(num, kind, name, setter, storage) VELMORA_COMPARE_INLINE_##storage(name)
#define VELMORA_COMPARE_INLINE_Inline(name) \
    if (!(d->name == other.d->name)) return false;
#define VELMORA_COMPARE_INLINE_Extra(name)
    VELMORA_SKILL_FIELDS(VELMORA_COMPARE_INLINE)
#undef VELMORA_COMPARE_INLINE_Extra
#undef VELMORA_COMPARE_INLINE_Inline
#undef VELMORA_COMPARE_INLINE
    return d->readExtras() == other.d->readExtras();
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
        seed = qHashMulti(seed, v.has_value());
        if (v) add(*v);
    }
};

}  // namespace

size_t qHash(const Skill& skill, size_t seed) noexcept {
    Hasher h{seed};
#define VELMORA_HASH_FIELD(num, kind, name, setter, storage) h.add(skill.name());
    VELMORA_SKILL_FIELDS(VELMORA_HASH_FIELD)
#undef VELMORA_HASH_FIELD
    return h.seed;
}

size_t qHash(const TrendingEntry& entry, size_t seed) noexcept {
    return qHashMulti(seed, entry.id, entry.installs, entry.trendingRank, entry.trendingSource);
}

QString convertKeyFromSnakeCase(const QString& key) {
    qsizetype first = 0;
    while (first < key.size() && key[first] == QLatin1Char('_')) ++first;
    if (first == key.size()) return key;  // only underscores
    qsizetype last = key.size() - 1;
    while (last > first && key[last] == QLatin1Char('_')) --last;

    const QStringView core = QStringView(key).mid(first, last - first + 1);
    const auto words = core.split(QLatin1Char('_'), Qt::SkipEmptyParts);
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
