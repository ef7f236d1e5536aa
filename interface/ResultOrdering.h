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
// names on every keystroke is too slow with live comparisons, so the Name order
// reads the rank of each name from a NameRankTable built once per list; names it
// does not know make the sort fall back to live comparisons.

#include "PopoverTypes.h"
#include "Skill.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>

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

// Collation ranks of the names of one list: equal ranks for names that collate
// equal. A name is found by its text storage, so only the records of the ranked
// list (and copies of them) are known; the table keeps that list alive, so no
// other text can take over a known storage address.
class NameRankTable {
public:
    static std::shared_ptr<const NameRankTable> build(const QList<Skill>& skills, const QLocale& locale);

    std::optional<quint32> rank(const QString& name) const;
    const QList<Skill>& skills() const { return m_skills; }
    const QString& localeName() const { return m_localeName; }

private:
    NameRankTable() = default;
    QList<Skill> m_skills;
    QString m_localeName;
    QHash<const void*, quint32> m_rankByStorage;
};

using NameRankTablePtr = std::shared_ptr<const NameRankTable>;

// The first `limit` records (all when limit < 0) of a stable sort of `skills` by
// `order`. The Name order uses `ranks` when it knows every name, live locale
// comparisons otherwise.
QList<Skill> sortedPrefix(const QList<Skill>& skills, ResultOrder order, qsizetype limit,
                          const NameRankTable* ranks = nullptr);

// Plain order of two texts through their packed prefixes, exposed for tests: the
// same sign as text::codePointCompare.
int packedPlainCompare(const QString& a, const QString& b);

}  // namespace velmora
