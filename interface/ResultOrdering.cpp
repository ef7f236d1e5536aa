#include "ResultOrdering.h"

#include "Text.h"

#include <QCollator>

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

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

namespace {

// ---------------------------------------------------------------------------
// Packed text prefixes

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

inline int ascending(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }
inline int descending(qint64 a, qint64 b) { return ascending(b, a); }

inline void prefetch(const void* address) { __builtin_prefetch(address); }

// Reading a key of every record costs a cache miss or two per record (the
// record, then the text it points to). Touching the records a little ahead of
// the loop, in two stages, lets the misses of many records overlap.
template <typename Record, typename Text, typename Body>
void walkAhead(qsizetype n, Record touchRecord, Text touchText, Body body) {
    constexpr qsizetype kAhead = 16;
    for (qsizetype i = 0; i < n; ++i) {
        if (i + 2 * kAhead < n) touchRecord(i + 2 * kAhead);
        if (i + kAhead < n) touchText(i + kAhead);
        body(i);
    }
}

// The record's lines that hold the name, the counts, the dates and the reference
// to the block of trending and X counts (which follow one another).
void touchRecord(const Skill& skill) {
    prefetch(&skill.name());
    // Addresses as integers: the hint may reach past the record, which is harmless
    // for a prefetch.
    const quintptr counts = reinterpret_cast<quintptr>(&skill.stars());
    for (quintptr offset : {0, 64, 128}) prefetch(reinterpret_cast<const void*>(counts + offset));
}

// ---------------------------------------------------------------------------
// Sorting

struct Entry {
    qint64 k1 = 0;
    qint64 k2 = 0;
    qint64 k3 = 0;
    PackedText text;
    quint32 position = 0;  // in the list being sorted
};

// Reads the keys that the order needs from the records (not for Name, which is
// compared live, nor Input).
void fillFromRecords(const QList<Skill>& skills, ResultOrder order, std::vector<Entry>& entries) {
    const qsizetype n = skills.size();
    switch (order) {
    case ResultOrder::Trending:
    case ResultOrder::X:
    case ResultOrder::Installs: {
        const bool byName = order != ResultOrder::Installs;
        walkAhead(
            n, [&](qsizetype j) { touchRecord(skills[j]); },
            [&](qsizetype j) {
                if (byName) prefetch(skills[j].name().constData());
                prefetch(&skills[j].installs());
            },
            [&](qsizetype i) {
                const Skill& skill = skills[i];
                Entry& e = entries[std::size_t(i)];
                if (order == ResultOrder::Trending) {
                    e.k1 = skill.trendingRank().value_or(std::numeric_limits<qint64>::max());
                    e.k2 = skill.installs().value_or(0);
                    e.k3 = skill.stars();
                } else if (order == ResultOrder::X) {
                    e.k1 = skill.tweetLikes().value_or(0);
                    e.k2 = skill.stars();
                } else {
                    e.k1 = skill.installs().value_or(0);
                    e.k2 = skill.stars();
                }
                if (byName) e.text = pack(skill.name());
            });
        break;
    }
    case ResultOrder::Updated:
    case ResultOrder::Added: {
        using TextField = const QString& (Skill::*)() const;
        const TextField field = order == ResultOrder::Updated ? &Skill::lastUpdated : &Skill::firstSeen;
        walkAhead(
            n, [&](qsizetype j) { prefetch(&(skills[j].*field)()); },
            [&](qsizetype j) { prefetch((skills[j].*field)().constData()); },
            [&](qsizetype i) { entries[std::size_t(i)].text = pack((skills[i].*field)()); });
        break;
    }
    case ResultOrder::Name:
    case ResultOrder::Input: break;
    }
    for (qsizetype i = 0; i < n; ++i) entries[std::size_t(i)].position = quint32(i);
}

// Calls `use` with the comparison of the order over entries filled from the
// records (negative, zero or positive; ties are not broken here).
template <typename Use>
auto withRecordComparison(ResultOrder order, const QList<Skill>& skills, Use use) {
    auto nameOf = [&skills](const Entry& e) -> const QString& { return skills[e.position].name(); };
    switch (order) {
    case ResultOrder::Trending:
        return use([&](const Entry& a, const Entry& b) {
            if (int c = ascending(a.k1, b.k1)) return c;
            if (int c = descending(a.k2, b.k2)) return c;
            if (int c = descending(a.k3, b.k3)) return c;
            return plainCompare(a.text, nameOf(a), b.text, nameOf(b));
        });
    case ResultOrder::X:
        return use([&](const Entry& a, const Entry& b) {
            if (int c = descending(a.k1, b.k1)) return c;
            if (int c = descending(a.k2, b.k2)) return c;
            return -plainCompare(a.text, nameOf(a), b.text, nameOf(b));
        });
    case ResultOrder::Installs:
        return use([](const Entry& a, const Entry& b) {
            if (int c = descending(a.k1, b.k1)) return c;
            return descending(a.k2, b.k2);
        });
    case ResultOrder::Updated:
        return use([&](const Entry& a, const Entry& b) {
            return -plainCompare(a.text, skills[a.position].lastUpdated(), b.text, skills[b.position].lastUpdated());
        });
    case ResultOrder::Added:
        return use([&](const Entry& a, const Entry& b) {
            return -plainCompare(a.text, skills[a.position].firstSeen(), b.text, skills[b.position].firstSeen());
        });
    case ResultOrder::Name:
    case ResultOrder::Input: break;
    }
    return use([&](const Entry& a, const Entry& b) { return text::localeCompare(nameOf(a), nameOf(b)); });
}

// Looks every record up in the table; false as soon as one is unknown.
bool lookUpAll(const SortKeyTable& table, const QList<Skill>& skills, std::vector<quint32>& positions) {
    constexpr qsizetype kAhead = 16;
    const qsizetype n = skills.size();
    positions.resize(std::size_t(n));
    if (skills.constData() == table.skills().constData() && n == table.skills().size()) {
        // The table's own list (a list shown unsearched): positions are indexes.
        std::iota(positions.begin(), positions.end(), 0u);
        return true;
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (i + kAhead < n) prefetch(table.slotAddress(skills[i + kAhead]));
        const std::optional<quint32> position = table.position(skills[i]);
        if (!position) return false;
        positions[std::size_t(i)] = *position;
    }
    return true;
}

// The place of a record in an order, read from a key table.
struct Placed {
    quint32 place = 0;
    quint32 position = 0;  // in the list being sorted
};

template <typename E, typename Compare>
QList<Skill> selectFirst(const QList<Skill>& skills, std::vector<E>& entries, qsizetype limit, Compare compare) {
    auto less = [&](const E& a, const E& b) {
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

}  // namespace

int packedPlainCompare(const QString& a, const QString& b) { return plainCompare(pack(a), a, pack(b), b); }

// ---------------------------------------------------------------------------
// Key tables

namespace {
inline std::size_t hashIdentity(quintptr identity, int shift) {
    // Fibonacci hashing of the address (its low bits are alignment).
    return std::size_t((quint64(identity) * 0x9E3779B97F4A7C15ull) >> shift);
}
inline quintptr identityOf(const Skill& skill) {
    // The address of a field inside the record's shared storage: equal for
    // copies that share it, found without reading the storage.
    return reinterpret_cast<quintptr>(&skill.id());
}

constexpr ResultOrder kSortedOrders[] = {ResultOrder::Trending, ResultOrder::X,       ResultOrder::Installs,
                                        ResultOrder::Name,     ResultOrder::Updated, ResultOrder::Added};

int orderSlot(ResultOrder order) {
    switch (order) {
    case ResultOrder::Trending: return 0;
    case ResultOrder::X: return 1;
    case ResultOrder::Installs: return 2;
    case ResultOrder::Name: return 3;
    case ResultOrder::Updated: return 4;
    case ResultOrder::Added: return 5;
    case ResultOrder::Input: break;
    }
    return 0;
}

}  // namespace

std::shared_ptr<const SortKeyTable> SortKeyTable::build(const QList<Skill>& skills, const QLocale& locale) {
    std::shared_ptr<SortKeyTable> table(new SortKeyTable());
    table->m_skills = skills;
    table->m_localeName = locale.name();
    const qsizetype n = skills.size();

    // Places in each order: sort the whole list once, then number the runs of
    // records that compare equal.
    auto number = [&](std::vector<quint32>& places, const std::vector<quint32>& sorted, auto equal) {
        places.assign(std::size_t(n), 0);
        quint32 place = 0;
        for (std::size_t k = 0; k < sorted.size(); ++k) {
            if (k > 0 && !equal(sorted[k - 1], sorted[k])) ++place;
            places[sorted[k]] = place;
        }
    };
    std::vector<Entry> entries(static_cast<std::size_t>(n));
    for (ResultOrder order : kSortedOrders) {
        std::vector<quint32>& places = table->m_places[orderSlot(order)];
        if (order == ResultOrder::Name) {
            QCollator collator{locale};
            std::vector<QCollatorSortKey> keys;
            keys.reserve(std::size_t(n));
            for (const Skill& skill : skills) keys.push_back(collator.sortKey(skill.name()));
            std::vector<quint32> sorted(static_cast<std::size_t>(n));
            std::iota(sorted.begin(), sorted.end(), 0u);
            std::sort(sorted.begin(), sorted.end(), [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]) < 0; });
            number(places, sorted, [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]) == 0; });
            continue;
        }
        fillFromRecords(skills, order, entries);
        withRecordComparison(order, skills, [&](auto compare) {
            std::vector<Entry> sorted = entries;
            std::sort(sorted.begin(), sorted.end(), [&](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
            std::vector<quint32> positions(sorted.size());
            for (std::size_t k = 0; k < sorted.size(); ++k) positions[k] = sorted[k].position;
            number(places, positions, [&](quint32 a, quint32 b) {
                return compare(entries[a], entries[b]) == 0;
            });
            return 0;
        });
    }

    const std::size_t capacity = std::max<std::size_t>(16, std::bit_ceil(std::size_t(n) * 2));
    table->m_slotShift = 64 - std::countr_zero(capacity);
    table->m_slots.assign(capacity, Slot{});
    for (qsizetype i = 0; i < n; ++i) {
        const quintptr identity = identityOf(skills[i]);
        std::size_t slot = table->slotOf(identity);
        while (table->m_slots[slot].identity != 0 && table->m_slots[slot].identity != identity)
            slot = (slot + 1) & (capacity - 1);
        if (table->m_slots[slot].identity == 0)  // a record listed twice keeps its first position
            table->m_slots[slot] = Slot{identity, quint32(i)};
    }
    return table;
}

quint32 SortKeyTable::place(ResultOrder order, quint32 position) const {
    return m_places[orderSlot(order)][position];
}

std::size_t SortKeyTable::slotOf(quintptr identity) const { return hashIdentity(identity, m_slotShift); }

const void* SortKeyTable::slotAddress(const Skill& skill) const { return &m_slots[slotOf(identityOf(skill))]; }

std::optional<quint32> SortKeyTable::position(const Skill& skill) const {
    const quintptr identity = identityOf(skill);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = slotOf(identity);; slot = (slot + 1) & mask) {
        const Slot& found = m_slots[slot];
        if (found.identity == identity) return found.position;
        if (found.identity == 0) return std::nullopt;
    }
}

// ---------------------------------------------------------------------------

QList<Skill> sortedPrefix(const QList<Skill>& skills, ResultOrder order, qsizetype limit, const SortKeyTable* table) {
    const qsizetype n = skills.size();
    if (order == ResultOrder::Input) {
        if (limit < 0 || n <= limit) return skills;
        return skills.first(limit);
    }

    std::vector<quint32> positions;
    if (table != nullptr && lookUpAll(*table, skills, positions)) {
        std::vector<Placed> placed(static_cast<std::size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            placed[std::size_t(i)] = Placed{table->place(order, positions[std::size_t(i)]), quint32(i)};
        return selectFirst(skills, placed, limit, [](const Placed& a, const Placed& b) {
            return a.place < b.place ? -1 : (a.place > b.place ? 1 : 0);
        });
    }

    std::vector<Entry> entries(static_cast<std::size_t>(n));
    fillFromRecords(skills, order, entries);
    return withRecordComparison(order, skills,
                                [&](auto compare) { return selectFirst(skills, entries, limit, compare); });
}

QList<Skill> sortedPrefixOfMatches(const QList<Skill>& skills, const std::vector<SkillSearchIndex::RankedMatch>& matches,
                                   ResultOrder order, qsizetype limit, const SortKeyTable& table) {
    Q_ASSERT(order != ResultOrder::Input);
    struct Keyed {
        quint32 place;
        quint64 rank;
        quint32 searchOrder;
        quint32 position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(matches.size());
    for (const SkillSearchIndex::RankedMatch& m : matches)
        keyed.push_back(Keyed{table.place(order, m.position), m.rank, m.order, m.position});
    const std::size_t count = limit < 0 ? keyed.size() : std::min(keyed.size(), std::size_t(limit));
    std::partial_sort(keyed.begin(), keyed.begin() + std::ptrdiff_t(count), keyed.end(),
                      [](const Keyed& a, const Keyed& b) {
                          if (a.place != b.place) return a.place < b.place;
                          if (a.rank != b.rank) return a.rank < b.rank;
                          return a.searchOrder < b.searchOrder;
                      });
    QList<Skill> result;
    result.reserve(qsizetype(count));
    for (std::size_t k = 0; k < count; ++k) result.append(skills[qsizetype(keyed[k].position)]);
    return result;
}

}  // namespace velmora
