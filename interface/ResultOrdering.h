#pragma once

// The orders of the popover's result list and the sort that applies them.
//
// A list is sorted stably and then cut to its first records. Since only the
// first `limit` records are kept, the sort is a partial sort over compact keys
// (integers and a packed prefix of the compared text) with the input position as
// the last key, which gives exactly the first records of a stable sort of the
// whole list at a fraction of its cost.
//
// Text comparisons are plain (code points after canonical normalisation) except
// in the Name order, which uses the locale's collation. Collating thousands of
// names on every keystroke is too slow with live comparisons, and reading a key
// from each of tens of thousands of records costs a cache miss or two per
// record, so a SortKeyTable built once per list holds every record's place in
// each order in compact arrays; records it does not know make the sort read the
// records (packed text prefixes keep that path quick) and compare names live.

#include "PopoverTypes.h"
#include "Skill.h"
#include "SkillSearchIndex.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

enum class ResultOrder {
    Input,     // no sorting
    Trending,  // trendingRank ascending (absent last), installs desc, stars desc, name ascending (plain)
    X,         // tweetLikes desc, stars desc, name descending (plain)
    Installs,  // installs desc, stars desc
    Name,      // name ascending (locale)
    Updated,   // lastUpdated descending (plain)
    Added,     // firstSeen descending (plain)
};

// The order that a sort key gives on a source. The star key keeps the search's
// order, except that with an empty debounced query (no characters at all) it
// sorts the Trending list by installs, the X list by likes and the installed list
// by name.
ResultOrder resultOrderFor(SortKey key, Source source, const QString& debouncedQuery);

// The orders of one list, worked out once: for each order, every record's place
// in the whole list sorted by it (records that compare equal share a place).
// Sorting the results of a search over that list then compares these places,
// read from compact arrays, instead of reading keys from records that are spread
// over memory and collating names. A record is found by the identity of its
// storage, so only the list's records (and unchanged copies of them) are known;
// the table keeps the list alive, so no other record can take over a known
// storage address.
class SortKeyTable {
public:
    static std::shared_ptr<const SortKeyTable> build(const QList<Skill>& skills, const QLocale& locale);

    // Position of the record in the table's list; none for a record of another
    // list or a changed copy.
    std::optional<quint32> position(const Skill& skill) const;
    // Where a record's identity would be looked up, for touching it ahead.
    const void* slotAddress(const Skill& skill) const;
    // The place of the record at `position` in `order` (not Input).
    quint32 place(ResultOrder order, quint32 position) const;

    const QList<Skill>& skills() const { return m_skills; }
    const QString& localeName() const { return m_localeName; }

private:
    SortKeyTable() = default;
    std::size_t slotOf(quintptr identity) const;

    struct Slot {
        quintptr identity = 0;  // 0: empty
        quint32 position = 0;
    };

    QList<Skill> m_skills;
    QString m_localeName;
    std::vector<quint32> m_places[6];  // by order, Input excluded
    std::vector<Slot> m_slots;         // open addressing, at most half full
    int m_slotShift = 63;
};

using SortKeyTablePtr = std::shared_ptr<const SortKeyTable>;

// The first `limit` records (all when limit < 0) of a stable sort of `skills` by
// `order`. When `table` knows every record, the places come from it; otherwise
// the keys are read from the records, and the Name order compares names live.
QList<Skill> sortedPrefix(const QList<Skill>& skills, ResultOrder order, qsizetype limit,
                          const SortKeyTable* table = nullptr);

// The first `limit` matches of a search over the table's own list, sorted
// stably by `order` with the search's order among equals, as sortedPrefix()
// would give for the search's results, without ordering or copying the rest.
// `skills` must be the table's list.
QList<Skill> sortedPrefixOfMatches(const QList<Skill>& skills, const std::vector<SkillSearchIndex::RankedMatch>& matches,
                                   ResultOrder order, qsizetype limit, const SortKeyTable& table);

// Plain order of two texts through their packed prefixes, exposed for tests: the
// same sign as text::codePointCompare.
int packedPlainCompare(const QString& a, const QString& b);

}  // namespace velmora
