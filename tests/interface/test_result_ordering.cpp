// The result orders: which order a sort key gives on each source, each order's
// keys, stability, the cap, and the fast paths (packed text prefixes, name
// ranks) checked against plain reference sorts.

#include "ResultOrdering.h"
#include "SkillSearchIndex.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

using namespace velmora;

namespace {

// One record's sort inputs in positional order (id, name, stars, installs, rank, likes,
// lastUpdated, firstSeen); later members default to empty text, zero stars and absent counts, so
// {"r3", "r3", 0, std::nullopt, 3} sets only a trending rank of 3.
struct Fields {
    const char* id;
    const char* name = "";
    qint64 stars = 0;
    std::optional<qint64> installs = std::nullopt;
    std::optional<qint64> rank = std::nullopt;
    std::optional<qint64> likes = std::nullopt;
    const char* lastUpdated = "";
    const char* firstSeen = "";
};

// Copies every field into a Skill through its setters, decoding the texts as UTF-8; absent
// optionals are passed on as absent, so each order sees "no value" and not an explicit 0.
Skill makeSkill(const Fields& f) {
    Skill s;
    s.setId(QString::fromUtf8(f.id));
    s.setName(QString::fromUtf8(f.name));
    s.setStars(f.stars);
    s.setInstalls(f.installs);
    s.setTrendingRank(f.rank);
    s.setTweetLikes(f.likes);
    s.setLastUpdated(QString::fromUtf8(f.lastUpdated));
    s.setFirstSeen(QString::fromUtf8(f.firstSeen));
    return s;
}

// Appends in the listed order, and that order is the one ties must keep.
QList<Skill> makeList(std::initializer_list<Fields> fields) {
    QList<Skill> list;
    for (const Fields& f : fields) list.append(makeSkill(f));
    return list;
}

// Reduces a result to its ids, so a comparison checks order alone and a failure prints readable
// ids.
QStringList ids(const QList<Skill>& skills) {
    QStringList out;
    for (const Skill& s : skills) out.append(s.id());
    return out;
}

class ResultOrderingTest : public ::testing::Test {
protected:
    // Sets the default locale once for the whole suite, because the Name order and every key table
    // built with QLocale() compare names by locale, and the expected name orders below assume
    // English rules.
    static void SetUpTestSuite() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Puts the C locale back so that suites run later in the same process do not inherit the
    // English default.
    static void TearDownTestSuite() { QLocale::setDefault(QLocale::c()); }
};

}  // namespace

// Whichever sort key is given, the chosen order only depends on the source and query when the key
// is Stars.
TEST_F(ResultOrderingTest, SortKeyAndSourceChooseTheOrder) {
    using O = ResultOrder;
    struct Case {
        SortKey key;
        Source source;
        const char* query;
        ResultOrder expected;
    };
    // With Stars, Installed gives Name, Available gives Input, and an empty query gives Installs
    // on Trending and X on Twitter; any non-empty query, including a lone space or newline, gives
    // Input. Trending, LastUpdated, FirstSeen and Name map to one order on every source shown.
    const Case cases[] = {
        {SortKey::Trending, Source::Installed, "", O::Trending},
        {SortKey::Trending, Source::Available, "pdf", O::Trending},
        {SortKey::Trending, Source::Twitter, "", O::Trending},
        {SortKey::Stars, Source::Installed, "", O::Name},
        {SortKey::Stars, Source::Installed, "pdf", O::Name},
        {SortKey::Stars, Source::Available, "", O::Input},
        {SortKey::Stars, Source::Available, "pdf", O::Input},
        {SortKey::Stars, Source::Trending, "", O::Installs},
        {SortKey::Stars, Source::Trending, "pdf", O::Input},
        {SortKey::Stars, Source::Trending, " ", O::Input},  // blanks are not empty here
        {SortKey::Stars, Source::Twitter, "", O::X},
        {SortKey::Stars, Source::Twitter, "pdf", O::Input},
        {SortKey::Stars, Source::Twitter, "\n", O::Input},
        {SortKey::LastUpdated, Source::Trending, "", O::Updated},
        {SortKey::LastUpdated, Source::Available, "pdf", O::Updated},
        {SortKey::FirstSeen, Source::Installed, "", O::Added},
        {SortKey::FirstSeen, Source::Twitter, "x", O::Added},
        {SortKey::Name, Source::Available, "pdf", O::Name},
        {SortKey::Name, Source::Twitter, "", O::Name},
    };
    // The failure message names the key, the source and the query, so a failing row can be found
    // in the table.
    for (const Case& c : cases) {
        EXPECT_EQ(resultOrderFor(c.key, c.source, QString::fromUtf8(c.query)), c.expected)
            << qPrintable(toText(c.key)) << " on " << qPrintable(toText(c.source)) << " with '" << c.query << "'";
    }
}

// Every case is small enough that the cap of 150 never cuts, so only the comparison and the
// stability are being checked.
TEST_F(ResultOrderingTest, EachOrderSortsByItsKeysAndKeepsTiesInInputOrder) {
    struct Case {
        const char* title;
        ResultOrder order;
        QList<Skill> input;
        QStringList expected;
    };
    // Trace of the first case: ranks 1, 2 and 3 lead, then the unranked sort by installs
    // descending (10, 10, 10, absent as 0, -5). Among the 10s, 7 stars beat 5, and alpha precedes
    // beta by name. none-low (9 stars, 0 installs) still precedes none-neg, because installs are
    // compared before stars.
    const Case cases[] = {
        {"trending: ranks first, then installs (absent 0), stars, name",
         ResultOrder::Trending,
         makeList({{"none-b", "beta", 5, 10},
                   {"r3", "r3", 0, std::nullopt, 3},
                   {"none-a", "alpha", 5, 10},
                   {"none-low", "zeta", 9},
                   {"r1", "r1", 0, std::nullopt, 1},
                   {"none-stars", "omega", 7, 10},
                   {"r2", "r2", 0, std::nullopt, 2},
                   {"none-neg", "neg", 0, -5}}),
         {"r1", "r2", "r3", "none-stars", "none-a", "none-b", "none-low", "none-neg"}},
        {"trending: a rank of the largest integer ties with no rank",
         ResultOrder::Trending,
         makeList({{"absent", "b"}, {"max", "a", 0, std::nullopt, std::numeric_limits<qint64>::max()}}),
         {"max", "absent"}},
        {"X: likes (absent 0), stars, then name from Z to A",
         ResultOrder::X,
         makeList({{"alpha", "alpha", 3, std::nullopt, std::nullopt, 10},
                   {"nolikes", "zzz", 100},
                   {"beta", "beta", 3, std::nullopt, std::nullopt, 10},
                   {"top", "a", 0, std::nullopt, std::nullopt, 11},
                   {"more-stars", "a", 4, std::nullopt, std::nullopt, 10}}),
         {"top", "more-stars", "beta", "alpha", "nolikes"}},
        {"installs: installs (absent 0), stars, equals keep input order",
         ResultOrder::Installs,
         makeList({{"a", "z", 1, 5}, {"b", "y", 1, 5}, {"c", "x", 2, 5}, {"d", "w", 50}, {"e", "v", 0, 6}}),
         {"e", "c", "a", "b", "d"}},
        {"updated: newest text first, equal texts keep input order",
         ResultOrder::Updated,
         makeList({{"old", "", 0, {}, {}, {}, "2024-01-01T00:00:00Z"},
                   {"new1", "", 0, {}, {}, {}, "2025-06-01T00:00:00Z"},
                   {"new2", "", 0, {}, {}, {}, "2025-06-01T00:00:00Z"},
                   {"empty", "", 0, {}, {}, {}, ""},
                   {"mid", "", 0, {}, {}, {}, "2024-12-31T23:59:59Z"}}),
         {"new1", "new2", "mid", "old", "empty"}},
        {"added: firstSeen text, not parsed",
         ResultOrder::Added,
         makeList({{"a", "", 0, {}, {}, {}, "", "2024-01-01T00:00:00Z"},
                   {"b", "", 0, {}, {}, {}, "", "2024-01-01T00:00:00+05:00"},
                   {"c", "", 0, {}, {}, {}, "", "2024-01-01"}}),
         {"a", "b", "c"}},
        {"name: locale order, not code points",
         ResultOrder::Name,
         makeList({{"c", "cherry"}, {"B", "Banana"}, {"a", "apple"}, {"e", "\xc3\xa9" "clair"}, {"z", "zebra"}}),
         {"a", "B", "c", "e", "z"}},
        {"input: unchanged",
         ResultOrder::Input,
         makeList({{"z", "z", 1}, {"a", "a", 100}}),
         {"z", "a"}},
    };
    // Each case runs twice, once with no key table and once with a table built from the same
    // records under the suite's locale; both paths must give the same ids.
    for (const Case& c : cases) {
        EXPECT_EQ(ids(sortedPrefix(c.input, c.order, 150)), c.expected) << c.title;
        const SortKeyTablePtr keys = SortKeyTable::build(c.input, QLocale());
        EXPECT_EQ(ids(sortedPrefix(c.input, c.order, 150, keys.get())), c.expected) << c.title << " (key table)";
    }
}

// Installs 0 to 150 are all distinct, so the sorted order is fully fixed and the cap's cut point
// is exact.
TEST_F(ResultOrderingTest, CapKeepsTheFirstRecordsAfterSorting) {
    QList<Skill> list;
    for (int i = 0; i < 151; ++i) {
        Skill s;
        s.setId(QStringLiteral("s%1").arg(i));
        s.setName(QStringLiteral("n%1").arg(i));
        s.setInstalls(i);  // Installs order puts s150 first and s0 last
        list.append(s);
    }
    // 151 records and a cap of 150: exactly one record, the one with the fewest installs, is
    // dropped.
    const QList<Skill> capped = sortedPrefix(list, ResultOrder::Installs, 150);
    ASSERT_EQ(capped.size(), 150);
    EXPECT_EQ(capped.first().id(), QStringLiteral("s150"));
    EXPECT_EQ(capped.last().id(), QStringLiteral("s1"));  // s0, last in the order, is dropped

    // The Input order only truncates, so s0 through s149 stay and s150, the last appended, is cut.
    const QList<Skill> input = sortedPrefix(list, ResultOrder::Input, 150);
    ASSERT_EQ(input.size(), 150);
    EXPECT_EQ(input.last().id(), QStringLiteral("s149"));

    // A list of exactly the cap's size loses nothing in either order, and an empty list gives an
    // empty result.
    const QList<Skill> exactly150 = list.first(150);
    EXPECT_EQ(sortedPrefix(exactly150, ResultOrder::Installs, 150).size(), 150);
    EXPECT_EQ(sortedPrefix(exactly150, ResultOrder::Input, 150).size(), 150);
    EXPECT_TRUE(sortedPrefix({}, ResultOrder::Name, 150).isEmpty());
}

// Reference: a full stable sort with comparators written straight from the
// order's definition, then the first 150. Random records with few distinct key
// values give many ties, and names and dates mix ASCII, composed and decomposed
// forms, so the partial sort, the packed prefixes and the key tables are all
// checked against it.
// Random values for the keys of every order (stars up to `maxStars`).
static void setRandomOrderKeys(Skill& s, QRandomGenerator& random, const QStringList& dates, int maxStars) {
    // Stars fall in 0 to maxStars - 1, so with the small bounds used here many records tie on
    // stars.
    s.setStars(random.bounded(maxStars));
    // Installs are present about half the time with values 0 to 2, so a present 0 must tie with an
    // absent one.
    if (random.bounded(2)) s.setInstalls(random.bounded(3));
    // About a third of the records get a rank of 0 to 3, so most fall back to the keys after the
    // rank.
    if (random.bounded(3) == 0) s.setTrendingRank(random.bounded(4));
    // Likes behave like installs: present half the time, 0 to 2, and an absent value counts as 0.
    if (random.bounded(2)) s.setTweetLikes(random.bounded(3));
    // The two dates are drawn independently from the same list, so Updated and Added give
    // different orders.
    s.setLastUpdated(dates[random.bounded(dates.size())]);
    s.setFirstSeen(dates[random.bounded(dates.size())]);
}

TEST_F(ResultOrderingTest, MatchesAFullStableSortOnRandomLists) {
    // A fixed seed makes the random list, and any failure, the same on every run.
    QRandomGenerator random(7);
    // Names include ones that differ only in case, an empty QString, long names sharing a long
    // common start, and several non-ASCII forms, so locale and code-point order differ and the
    // prefix fast paths must look past their start.
    const QStringList names = {QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("beta"),
                               QString::fromUtf8("\xc3\xa9t\xc3\xa9"), QString::fromUtf8("e\xcc\x81t\xc3\xa9"),
                               QStringLiteral("etude"), QStringLiteral("a-very-long-skill-name-one"),
                               QStringLiteral("a-very-long-skill-name-two"), QString(), QStringLiteral("Zulu"),
                               QString::fromUtf8("\xf0\x9f\x98\x80 smile"), QString::fromUtf8("\xef\xbf\xbd")};
    // As text these do not sort by time: ".5Z" comes before "Z" because '.' is below 'Z', so the
    // half-second stamp sorts below the whole-second one. The date-only text is a prefix of
    // nothing here, the empty text is the smallest, and the trailing space makes the last text
    // sort above its twin.
    const QStringList dates = {QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("2025-01-01T00:00:01Z"),
                               QStringLiteral("2025-01-01T00:00:00.5Z"), QStringLiteral("2024-12-31"),
                               QString(), QStringLiteral("2025-01-01T00:00:00Z ")};
    QList<Skill> list;
    for (int i = 0; i < 600; ++i) {
        Skill s;
        s.setId(QStringLiteral("id%1").arg(i));
        const QString name = names[random.bounded(names.size())];
        // Every third record gets a new string with the same characters, so equal names are not
        // always one shared string and a lookup must match on content.
        s.setName(i % 3 == 0 ? QString(name.constData(), name.size()) : name);
        setRandomOrderKeys(s, random, dates, 3);
        list.append(s);
    }

    // Three-way compare that returns -1 when a is larger, so comparators built from it put larger
    // values first and return 0 on a tie.
    auto desc = [](qint64 a, qint64 b) { return a > b ? -1 : (a < b ? 1 : 0); };
    using Cmp = std::function<int(const Skill&, const Skill&)>;
    // Comparators written straight from each order's definition and returning negative, zero or
    // positive; none breaks a full tie, so the stable sort leaves tied records in list order.
    const std::pair<ResultOrder, Cmp> orders[] = {
        {ResultOrder::Trending,
         [&](const Skill& a, const Skill& b) {
             // An absent rank is read as the largest integer, so a record ranked at that value
             // ties with an unranked one, as the earlier case expects.
             const qint64 ra = a.trendingRank().value_or(std::numeric_limits<qint64>::max());
             const qint64 rb = b.trendingRank().value_or(std::numeric_limits<qint64>::max());
             if (ra != rb) return ra < rb ? -1 : 1;
             if (int c = desc(a.installs().value_or(0), b.installs().value_or(0))) return c;
             if (int c = desc(a.stars(), b.stars())) return c;
             // Trending ends with names ascending by code point, while X ends with them
             // descending.
             return text::codePointCompare(a.name(), b.name());
         }},
        {ResultOrder::X,
         [&](const Skill& a, const Skill& b) {
             if (int c = desc(a.tweetLikes().value_or(0), b.tweetLikes().value_or(0))) return c;
             if (int c = desc(a.stars(), b.stars())) return c;
             return -text::codePointCompare(a.name(), b.name());
         }},
        {ResultOrder::Installs,
         [&](const Skill& a, const Skill& b) {
             // Installs has no name step: records equal on installs and stars keep their input
             // position.
             if (int c = desc(a.installs().value_or(0), b.installs().value_or(0))) return c;
             return desc(a.stars(), b.stars());
         }},
        {ResultOrder::Updated,
         [](const Skill& a, const Skill& b) { return -text::codePointCompare(a.lastUpdated(), b.lastUpdated()); }},
        {ResultOrder::Added,
         [](const Skill& a, const Skill& b) { return -text::codePointCompare(a.firstSeen(), b.firstSeen()); }},
        {ResultOrder::Name, [](const Skill& a, const Skill& b) { return text::localeCompare(a.name(), b.name()); }},
    };
    // A key table of the list itself (searched results are subsets of it in
    // another order), and one of changed copies, which knows none of the records
    // so that the sort reads them and compares names live.
    const SortKeyTablePtr ownKeys = SortKeyTable::build(list, QLocale());
    QList<Skill> copies;
    for (const Skill& s : list) {
        Skill copy = s;
        // Only the snippet changes, so ids and every sort key stay equal and the expected order is
        // the same as for the originals.
        copy.setReadmeSnippet(QStringLiteral("changed"));
        copies.append(copy);
    }
    const SortKeyTablePtr otherKeys = SortKeyTable::build(copies, QLocale());
    // A fixed-seed shuffle and its first 400 records give a subset in an order unlike the table's
    // own, which is how searched results reach the sort.
    QList<Skill> shuffled = list;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    const QList<Skill> subset = shuffled.first(400);

    // Each order is checked five ways against one reference: capped, uncapped, with the list's own
    // table, with the changed copies' table, and on the subset.
    for (const auto& [order, compare] : orders) {
        QList<Skill> reference = list;
        // compare(a, b) < 0 turns the three-way result into the strict less-than that
        // std::stable_sort needs; ties keep list order.
        std::stable_sort(reference.begin(), reference.end(),
                         [&](const Skill& a, const Skill& b) { return compare(a, b) < 0; });
        const QStringList expected = ids(reference.first(150));
        EXPECT_EQ(ids(sortedPrefix(list, order, 150)), expected) << int(order);
        // A cap of -1 must give the whole list, in the same order as the full reference sort.
        EXPECT_EQ(ids(sortedPrefix(list, order, -1)), ids(reference)) << int(order);
        EXPECT_EQ(ids(sortedPrefix(list, order, 150, ownKeys.get())), expected) << int(order) << " own keys";
        EXPECT_EQ(ids(sortedPrefix(list, order, 150, otherKeys.get())), expected) << int(order) << " other keys";

        QList<Skill> subsetReference = subset;
        std::stable_sort(subsetReference.begin(), subsetReference.end(),
                         [&](const Skill& a, const Skill& b) { return compare(a, b) < 0; });
        EXPECT_EQ(ids(sortedPrefix(subset, order, 150, ownKeys.get())), ids(subsetReference.first(150)))
            << int(order) << " subset";
    }
}

// Ordering a search's matches straight from their places and search keys gives
// the same first records as sorting the search's ordered results.
TEST_F(ResultOrderingTest, MatchesOrderedByPlaceAgreeWithSortedSearchResults) {
    // A fixed seed makes the 3000 records, and so the matches of every query, the same on every
    // run.
    QRandomGenerator random(19);
    const QStringList words = {QStringLiteral("pdf"),   QStringLiteral("merge"), QStringLiteral("react"),
                               QStringLiteral("Alpha"), QStringLiteral("beta"),  QStringLiteral("tools"),
                               QString::fromUtf8("\xc3\xa9t\xc3\xa9")};
    const QStringList dates = {QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("2025-02-01T00:00:00Z"),
                               QStringLiteral("2024-12-31T00:00:00Z")};
    // Joins n random words with single spaces; when n is 0 the text is empty, which happens for
    // some descriptions.
    auto phrase = [&](int n) {
        QStringList out;
        for (int i = 0; i < n; ++i) out.append(words[random.bounded(words.size())]);
        return out.join(QLatin1Char(' '));
    };
    QList<Skill> list;
    for (int i = 0; i < 3000; ++i) {
        Skill s;
        s.setId(QStringLiteral("id%1").arg(i));
        // Names are one or two words and descriptions zero to four, so a query can match either
        // field or both.
        s.setName(phrase(1 + random.bounded(2)));
        s.setDescription(phrase(random.bounded(5)));
        setRandomOrderKeys(s, random, dates, 5);
        list.append(s);
    }
    // value() assumes the index builds; the list is fixed and holds nothing unusual.
    const auto index = SkillSearchIndex::build(list).value();
    const SortKeyTablePtr keys = SortKeyTable::build(list, QLocale());
    // Input is left out; the six orders here are the ones that actually reorder the matches.
    for (const ResultOrder order : {ResultOrder::Trending, ResultOrder::X, ResultOrder::Installs, ResultOrder::Name,
                                    ResultOrder::Updated, ResultOrder::Added}) {
        // Queries with one word, two words, a mixed-case word, a short fragment, and "zzz", which
        // matches no record, so the empty result is covered too.
        for (const char* query : {"pdf", "merge tools", "alpha", "et", "zzz"}) {
            // The matches must exist for the list the index was built from.
            const auto matches = index->rankedMatches(QString::fromUtf8(query), list);
            ASSERT_TRUE(matches.has_value());
            // The reference path runs the search first and then sorts its ordered results with the
            // same key table and cap.
            const QList<Skill> expected = sortedPrefix(index->search(QString::fromUtf8(query), list), order, 150, keys.get());
            EXPECT_EQ(ids(sortedPrefixOfMatches(list, *matches, order, 150, *keys)), ids(expected))
                << int(order) << " " << query;
        }
    }
    // A list other than the one the index was built from gives no matches, even though it is the
    // indexed list's first 10 records.
    EXPECT_FALSE(index->rankedMatches(QStringLiteral("pdf"), list.first(10)).has_value()) << "another list";
    // A query of blanks only has no words and gives no matches.
    EXPECT_FALSE(index->rankedMatches(QStringLiteral("  "), list).has_value()) << "no words";
}

// The packed compare must give the same value as the plain code-point compare for every pair, in
// both directions and against itself.
TEST_F(ResultOrderingTest, PackedPrefixesAgreeWithCodePointOrder) {
    // The texts straddle the 16th character, so some pairs agree on their first 16 characters and
    // differ only after them. A real U+0000 must sort after the shorter "a", so it cannot count as
    // padding. The surrogate pair must sort above U+FFFD by code point, although its first UTF-16
    // unit is lower.
    const QStringList texts = {
        QString(),
        QStringLiteral("a"),
        QString(QStringLiteral("a")) + QChar(0),  // a real U+0000 after the text
        QStringLiteral("abc"),
        QStringLiteral("abd"),
        QStringLiteral("ABC"),
        QStringLiteral("0123456789abcdef"),        // exactly 16
        QStringLiteral("0123456789abcdefg"),       // 17
        QStringLiteral("0123456789abcdefh"),
        QStringLiteral("0123456789abcdeg"),
        QString::fromUtf8("e\xcc\x81"),            // e + combining acute
        QString::fromUtf8("\xc3\xa9"),             // precomposed, canonically equal
        QStringLiteral("f"),
        QStringLiteral("ex"),
        QString::fromUtf8("abcdefghijklmnoe\xcc\x81"),  // composes at position 16
        QStringLiteral("abcdefghijklmnoz"),
        QString::fromUtf8("ab\xe4\xb8\xad"),       // CJK after ASCII
        QStringLiteral("ab"),
        QStringLiteral("abz"),
        QString::fromUtf8("\xf0\x9f\x98\x80"),     // U+1F600 (surrogate pair)
        QString::fromUtf8("\xef\xbf\xbd"),         // U+FFFD, above the surrogates in UTF-16
        QString::fromUtf8("\xc2\x80"),
        QStringLiteral("\x7f"),
    };
    // Every ordered pair, including each text with itself, so equal texts must give 0; a failure
    // prints both texts as UTF-8 hex.
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            EXPECT_EQ(packedPlainCompare(a, b), text::codePointCompare(a, b))
                << qPrintable(a.toUtf8().toHex()) << " vs " << qPrintable(b.toUtf8().toHex());
        }
    }
}
