#include "ResultOrdering.h"

#include "Text.h"

#include <QCollator>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace velmora {

ResultOrder resultOrderFor(SortKey key, Source source, const QString& debouncedQuery) {
    switch (key) {
    case SortKey::Trending: return ResultOrder::Trending;
    case SortKey::LastUpdated: return ResultOrder::Updated;
    case SortKey::FirstSeen: return ResultOrder::Added;
    case SortKey::Name: return ResultOrder::Name;
    case SortKey::Stars:
        switch (source) {
        case Source::Installed: return ResultOrder::Name;
        case Source::Available: return ResultOrder::Input;
        // "Empty" means no characters at all: a query of blanks keeps the input order.
        case Source::Trending: return debouncedQuery.isEmpty() ? ResultOrder::Installs : ResultOrder::Input;
        case Source::Twitter: return debouncedQuery.isEmpty() ? ResultOrder::X : ResultOrder::Input;
        }
    }
    return ResultOrder::Input;
}

// ---------------------------------------------------------------------------
// Name ranks

std::shared_ptr<const NameRankTable> NameRankTable::build(const QList<Skill>& skills, const QLocale& locale) {
    std::shared_ptr<NameRankTable> table(new NameRankTable());
    table->m_skills = skills;
    table->m_localeName = locale.name();
    const qsizetype n = skills.size();
    QCollator collator{locale};
    std::vector<QCollatorSortKey> keys;
    keys.reserve(std::size_t(n));
    for (const Skill& skill : skills) keys.push_back(collator.sortKey(skill.name()));
    std::vector<quint32> order{};
    order.resize(std::size_t(n));
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]) < 0; });
    table->m_rankByStorage.reserve(n);
    quint32 rank = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && keys[order[k - 1]].compare(keys[order[k]]) != 0) ++rank;
        table->m_rankByStorage.insert(skills[order[k]].name().constData(), rank);
    }
    return table;
}

std::optional<quint32> NameRankTable::rank(const QString& name) const {
    auto it = m_rankByStorage.constFind(name.constData());
    if (it == m_rankByStorage.constEnd()) return std::nullopt;
    return *it;
}

// ---------------------------------------------------------------------------
// Packed text prefixes

namespace {

// The first bytes of a text's plain-order form, packed big-endian into 128 bits.
// `known` counts the leading bytes that are certain: ASCII characters that
// canonical normalisation cannot change (an ASCII character right before a
// non-ASCII one may compose with it, so it is not certain), or, for an ASCII text
// shorter than 16 characters, its end (zero bytes, lower than any character; a
// real U+0000 ties with the end and is settled by the full comparison).
struct PackedText {
    quint64 hi = 0;
    quint64 lo = 0;
    int known = 0;
};

PackedText pack(const QString& text) {
    PackedText packed;
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    qsizetype ascii = 0;
    while (ascii < n && ascii < 17 && data[ascii].unicode() < 0x80) ++ascii;
    qsizetype exact;
    if (ascii == n) {
        exact = std::min<qsizetype>(n, 16);
        packed.known = 16;
    } else if (ascii == 17) {
        exact = 16;
        packed.known = 16;
    } else {
        exact = ascii > 0 ? ascii - 1 : 0;
        packed.known = int(exact);
    }
    for (qsizetype i = 0; i < exact; ++i) {
        const quint64 byte = data[i].unicode();
        if (i < 8)
            packed.hi |= byte << (56 - 8 * i);
        else
            packed.lo |= byte << (56 - 8 * (i - 8));
    }
    return packed;
}

inline quint64 topBytesMask(int bytes) {
    if (bytes <= 0) return 0;
    if (bytes >= 8) return ~quint64(0);
    return ~quint64(0) << (64 - 8 * bytes);
}

// Sign of the comparison when the certain bytes decide it; 0 when they do not.
inline int comparePacked(const PackedText& a, const PackedText& b) {
    if (a.known == 16 && b.known == 16) {
        if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
        if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
        return 0;
    }
    const int common = std::min(a.known, b.known);
    const quint64 hiMask = topBytesMask(std::min(common, 8));
    const quint64 ah = a.hi & hiMask, bh = b.hi & hiMask;
    if (ah != bh) return ah < bh ? -1 : 1;
    const quint64 loMask = topBytesMask(common - 8);
    const quint64 al = a.lo & loMask, bl = b.lo & loMask;
    if (al != bl) return al < bl ? -1 : 1;
    return 0;
}

inline int plainCompare(const PackedText& pa, const QString& a, const PackedText& pb, const QString& b) {
    if (int c = comparePacked(pa, pb)) return c;
    return text::codePointCompare(a, b);
}

// Integer keys: ascending or descending.
inline int ascending(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }
inline int descending(qint64 a, qint64 b) { return ascending(b, a); }

struct Entry {
    qint64 k1 = 0;
    qint64 k2 = 0;
    qint64 k3 = 0;
    PackedText text;
    quint32 position = 0;
};

using TextField = const QString& (Skill::*)() const;

template <typename Compare>
QList<Skill> selectFirst(const QList<Skill>& skills, std::vector<Entry>& entries, qsizetype limit, Compare compare) {
    auto less = [&](const Entry& a, const Entry& b) {
        if (int c = compare(a, b)) return c < 0;
        return a.position < b.position;  // stable: equal records keep their input order
    };
    const qsizetype n = qsizetype(entries.size());
    const qsizetype keep = limit < 0 ? n : std::min(limit, n);
    if (keep == n)
        std::sort(entries.begin(), entries.end(), less);
    else
        std::partial_sort(entries.begin(), entries.begin() + keep, entries.end(), less);
    QList<Skill> result;
    result.reserve(keep);
    for (qsizetype i = 0; i < keep; ++i) result.append(skills[entries[std::size_t(i)].position]);
    return result;
}

QList<Skill> byText(const QList<Skill>& skills, qsizetype limit, TextField field, bool descendingOrder) {
    std::vector<Entry> entries(static_cast<std::size_t>(skills.size()));
    for (qsizetype i = 0; i < skills.size(); ++i) {
        entries[std::size_t(i)].text = pack((skills[i].*field)());
        entries[std::size_t(i)].position = quint32(i);
    }
    return selectFirst(skills, entries, limit, [&](const Entry& a, const Entry& b) {
        const int c = plainCompare(a.text, (skills[a.position].*field)(), b.text, (skills[b.position].*field)());
        return descendingOrder ? -c : c;
    });
}

QList<Skill> byName(const QList<Skill>& skills, qsizetype limit, const NameRankTable* ranks) {
    std::vector<Entry> entries(static_cast<std::size_t>(skills.size()));
    bool ranked = ranks != nullptr;
    for (qsizetype i = 0; i < skills.size() && ranked; ++i) {
        const std::optional<quint32> rank = ranks->rank(skills[i].name());
        if (!rank) {
            ranked = false;
            break;
        }
        entries[std::size_t(i)].k1 = *rank;
        entries[std::size_t(i)].position = quint32(i);
    }
    if (ranked) {
        return selectFirst(skills, entries, limit,
                           [](const Entry& a, const Entry& b) { return ascending(a.k1, b.k1); });
    }
    for (qsizetype i = 0; i < skills.size(); ++i) entries[std::size_t(i)].position = quint32(i);
    return selectFirst(skills, entries, limit, [&](const Entry& a, const Entry& b) {
        return text::localeCompare(skills[a.position].name(), skills[b.position].name());
    });
}

}  // namespace

int packedPlainCompare(const QString& a, const QString& b) { return plainCompare(pack(a), a, pack(b), b); }

QList<Skill> sortedPrefix(const QList<Skill>& skills, ResultOrder order, qsizetype limit, const NameRankTable* ranks) {
    const qsizetype n = skills.size();
    switch (order) {
    case ResultOrder::Input:
        if (limit < 0 || n <= limit) return skills;
        return skills.first(limit);
    case ResultOrder::Name: return byName(skills, limit, ranks);
    case ResultOrder::Updated: return byText(skills, limit, &Skill::lastUpdated, true);
    case ResultOrder::Added: return byText(skills, limit, &Skill::firstSeen, true);
    case ResultOrder::Trending: {
        std::vector<Entry> entries(static_cast<std::size_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            const Skill& skill = skills[i];
            Entry& e = entries[std::size_t(i)];
            e.k1 = skill.trendingRank().value_or(std::numeric_limits<qint64>::max());
            e.k2 = skill.installs().value_or(0);
            e.k3 = skill.stars();
            e.text = pack(skill.name());
            e.position = quint32(i);
        }
        return selectFirst(skills, entries, limit, [&](const Entry& a, const Entry& b) {
            if (int c = ascending(a.k1, b.k1)) return c;
            if (int c = descending(a.k2, b.k2)) return c;
            if (int c = descending(a.k3, b.k3)) return c;
            return plainCompare(a.text, skills[a.position].name(), b.text, skills[b.position].name());
        });
    }
    case ResultOrder::X: {
        std::vector<Entry> entries(static_cast<std::size_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            const Skill& skill = skills[i];
            Entry& e = entries[std::size_t(i)];
            e.k1 = skill.tweetLikes().value_or(0);
            e.k2 = skill.stars();
            e.text = pack(skill.name());
            e.position = quint32(i);
        }
        return selectFirst(skills, entries, limit, [&](const Entry& a, const Entry& b) {
            if (int c = descending(a.k1, b.k1)) return c;
            if (int c = descending(a.k2, b.k2)) return c;
            return -plainCompare(a.text, skills[a.position].name(), b.text, skills[b.position].name());
        });
    }
    case ResultOrder::Installs: {
        std::vector<Entry> entries(static_cast<std::size_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            const Skill& skill = skills[i];
            Entry& e = entries[std::size_t(i)];
            e.k1 = skill.installs().value_or(0);
            e.k2 = skill.stars();
            e.position = quint32(i);
        }
        return selectFirst(skills, entries, limit, [](const Entry& a, const Entry& b) {
            if (int c = descending(a.k1, b.k1)) return c;
            return descending(a.k2, b.k2);
        });
    }
    }
    return skills;
}

}  // namespace velmora
