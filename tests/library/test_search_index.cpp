// The ranked search index: normalising, query words, ranking, the four-key
// sort, and a randomized comparison with a plain reading of the algorithm.

#include "SkillSearchIndex.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace velmora;

namespace {

// Checks the ranked skill search index against fixed examples and against an independent reading
// of the algorithm kept in the reference namespace. The reference normalises text, drops stop
// words from a query unless only stop words remain, and scores each query word by its best match
// over name, tags, author and description. It then sorts with four keys: all words matched, score,
// stars, then collated name. The randomized tests build the real index and reference::Index from
// the same catalog and require the same id order, with and without a limit, and for filtered,
// reordered given lists that hold unknown or changed records.
Skill makeSkill(const QString& id, const QString& name, qint64 stars = 10, const QString& description = {},
                const QStringList& tags = {}, const QString& author = {}) {
    Skill s;
    s.setId(id);
    s.setName(name);
    s.setStars(stars);
    s.setDescription(description);
    s.setTags(tags);
    s.setAuthorHandle(author);
    return s;
}

QStringList ids(const QList<Skill>& skills) {
    QStringList out;
    for (const Skill& s : skills) out.append(s.id());
    return out;
}

// Records a test failure with the build's error text and returns nullptr when the build fails, so
// a caller that dereferences the result must first assert it is non-null, as the randomized tests
// do.
SkillSearchIndexPtr buildIndex(const QList<Skill>& skills) {
    auto built = SkillSearchIndex::build(skills);
    EXPECT_TRUE(built.ok()) << built.error().toStdString();
    return built.ok() ? built.value() : nullptr;
}

// --- A plain reading of the algorithm, kept independent of the index -------

namespace reference {

// The order of steps matters: lower-casing first lets "APP STORE" meet the lower-case pattern, and
// joining app-store runs before other characters become blanks, so "app_store" stays two words
// ("app store") while "app-store" becomes "appstore". UseUnicodePropertiesOption makes \s cover
// spaces such as U+00A0 and U+2028, which the examples expect to join. Every character outside
// a-z0-9, including accented letters and emoji, becomes a blank: "Crème" gives "cr me". The
// pattern has no word boundary, so "happ store" gives "happstore".
QString normalize(QString s) {
    static const QRegularExpression appStore(QStringLiteral("app[\\s-]*store"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression nonWord(QStringLiteral("[^a-z0-9]+"));
    s = s.toLower();
    s.replace(appStore, QStringLiteral("appstore"));
    s.replace(nonWord, QStringLiteral(" "));
    return s.trimmed();
}

// normalize already collapses runs of blanks and trims, so SkipEmptyParts only matters for an
// empty result, which gives an empty list.
QStringList words(const QString& s) { return normalize(s).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Repeated words are kept and each counts again in rank. If every word is a stop word, the full
// list is returned, so "Claude code" still searches both words. A query that normalises to nothing
// gives an empty list.
QStringList queryWords(const QString& q) {
    const QSet<QString> stop = {"skill", "skills", "claude", "agent", "agents", "code"};
    const QStringList all = words(q);
    QStringList kept;
    for (const QString& w : all)
        if (!stop.contains(w)) kept.append(w);
    return kept.isEmpty() ? all : kept;
}

// Keeps the normalised text for substring matches and its set of blank-separated tokens for
// whole-word matches.
struct Field {
    QString normalized;
    QSet<QString> tokens;
    explicit Field(const QString& text) : normalized(normalize(text)) {
        for (const QString& w : normalized.split(' ', Qt::SkipEmptyParts)) tokens.insert(w);
    }
};

// Tags are joined with blanks before they are normalised, so two neighbouring tags "app" and
// "store" form the single token "appstore".
struct Document {
    Skill skill;
    Field name, tags, author, description;
};

struct Rank {
    double score;
    bool all;
};

// Each query word takes its best points over the four fields. A whole-token match scores the first
// number of the pair, and for words of three or more characters a substring match scores the
// second. If no word matches, the score is 0 and search drops the skill. If all words match, the
// score is sum + 1000, otherwise sum − 50 per unmatched word. Then 20·log10(stars + 1) is added,
// and 150 is taken off at 3 stars or fewer. Example: "PDF Tools" with 9 stars and the word pdf
// gives 100 + 1000 + 20 = 1120.
Rank rank(const Document& d, const QStringList& words) {
    if (words.isEmpty()) return {0, false};
    const std::pair<const Field*, std::pair<int, int>> fields[] = {
        {&d.name, {100, 75}}, {&d.tags, {60, 45}}, {&d.author, {30, 20}}, {&d.description, {25, 12}}};
    qint64 sum = 0, unmatched = 0, matched = 0;
    for (const QString& w : words) {
        int best = 0;
        for (const auto& [field, points] : fields) {
            int s = field->tokens.contains(w) ? points.first
                                              : (w.size() >= 3 && field->normalized.contains(w) ? points.second : 0);
            best = std::max(best, s);
        }
        if (best > 0) {
            sum += best;
            ++matched;
        } else {
            ++unmatched;
        }
    }
    if (matched == 0) return {0, false};
    const bool all = unmatched == 0;
    // Partial example: name "pdf", 0 stars, words pdf and merge give 100 − 50 = 50, then 50 + 0 −
    // 150 = −100.
    const qint64 base = all ? sum + 1000 : sum - 50 * unmatched;
    const qint64 stars = d.skill.stars();
    // Adding one to the largest qint64 would overflow, so it saturates there and the logarithm
    // stays finite.
    const qint64 plusOne = stars == std::numeric_limits<qint64>::max() ? stars : stars + 1;
    double score = double(base);
    // Negative star counts make this non-finite: −1 gives log10(0), minus infinity, and lower
    // counts give NaN. Neither passes the score > 0 test in search, so such skills are never
    // returned.
    score += 20.0 * std::log10(double(plusOne));
    if (stars <= 3) score -= 150;
    return {score, all};
}

struct Index {
    QHash<QString, Document> docs;
    explicit Index(const QList<Skill>& indexed) {
        for (const Skill& s : indexed)
            docs.insert(s.id(), Document{s, Field(s.name()), Field(s.tags().join(' ')), Field(s.authorHandle()),
                                         Field(s.description())});
    }
};

// An empty word list returns the given list unchanged, unknown ids included. Otherwise only given
// skills whose id is indexed are ranked, always against the indexed document (indexed text and
// stars). The given record is what is returned, and its own stars break score ties. Only positive
// scores are kept.
QList<Skill> search(const QString& query, const Index& index, const QList<Skill>& given) {
    const QStringList words = queryWords(query);
    if (words.isEmpty()) return given;
    const QHash<QString, Document>& docs = index.docs;
    struct Kept {
        Skill skill;
        Rank rank;
    };
    QList<Kept> kept;
    for (const Skill& s : given) {
        auto it = docs.constFind(s.id());
        if (it == docs.constEnd()) continue;
        const Rank r = rank(*it, words);
        if (r.score > 0) kept.append({s, r});
    }
    // Uses the default locale's collation, which is why the randomized test sets a real default
    // locale before comparing name ties.
    QCollator collator{QLocale()};
    // stable_sort keeps given-list order for records equal on all four keys. Matched-all records
    // come first even when a partial match scores higher.
    std::stable_sort(kept.begin(), kept.end(), [&](const Kept& a, const Kept& b) {
        if (a.rank.all != b.rank.all) return a.rank.all;
        if (a.rank.score != b.rank.score) return a.rank.score > b.rank.score;
        if (a.skill.stars() != b.skill.stars()) return a.skill.stars() > b.skill.stars();
        return collator.compare(a.skill.name(), b.skill.name()) < 0;
    });
    QList<Skill> out;
    for (const Kept& k : kept) out.append(k.skill);
    return out;
}

}  // namespace reference

}  // namespace

// Each example is run through both the index and the reference, so the reference is known to read
// the rules the same way. The emoji's surrogate pair becomes blanks that collapse away.
TEST(SearchNormalizing, Examples) {
    const std::pair<const char*, const char*> cases[] = {
        {"App Store", "appstore"},
        {"app-store", "appstore"},
        {"APP  STORE", "appstore"},
        {"app_store", "app store"},
        {"happ store", "happstore"},
        {"  Hello,   World!! ", "hello world"},
        {"Crème brûlée", "cr me br l e"},
        {"\u212Aelvin", "kelvin"},  // KELVIN SIGN lower-cases to an ASCII k
        {"app\u00A0store", "appstore"},
        {"app\u2028store", "appstore"},
        {"emoji \U0001F600 ok", "emoji ok"},
        {"", ""},
        {"!!!", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(SkillSearchIndex::normalize(QString::fromUtf8(in)), QString(out)) << in;
        EXPECT_EQ(reference::normalize(QString::fromUtf8(in)), QString(out)) << "reference: " << in;
    }
}

// The text places each character both between "app" and "store" and alone, covering the joining
// pattern and the plain replacement. Lone surrogates are skipped because they are not characters.
// ASSERT stops at the first disagreement and prints the code point in hex.
TEST(SearchNormalizing, AgreesWithTheRegularExpressionsForEveryCharacter) {
    // Every BMP character between "app" and "store", and alone, normalises as the
    // two regular expressions say.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const QString ch = QString::fromUcs4(&c, 1);
        const QString text = QStringLiteral("app") + ch + QStringLiteral("store ") + ch;
        ASSERT_EQ(SkillSearchIndex::normalize(text), reference::normalize(text)) << "U+" << std::hex << unsigned(c);
    }
}

// "Claude code" holds only stop words and so is kept whole; "pdf pdf skills" keeps the repeated
// word; punctuation alone normalises to no words.
TEST(SearchQueryWords, StopWords) {
    EXPECT_EQ(SkillSearchIndex::queryTokens("Claude code"), QStringList({"claude", "code"}));
    EXPECT_EQ(SkillSearchIndex::queryTokens("claude pdf"), QStringList({"pdf"}));
    EXPECT_EQ(SkillSearchIndex::queryTokens("pdf pdf skills"), QStringList({"pdf", "pdf"}));
    EXPECT_TRUE(SkillSearchIndex::queryTokens("  ,;  ").isEmpty());
}

// Expected numbers, traced: "kit" is a substring of the name token "uikit", giving 75. "app store"
// becomes the token "appstore", a whole-token name match worth 100. A tag scores 60, and the
// author "pdfmaster" holds pdf as a substring, worth 20. With 9 stars, log10(10) adds 20. For 4
// stars there is no penalty and 20·log10(5) is added.
TEST(SearchRanking, ScoresOfTheExamples) {
    const QStringList pdf = {"pdf"};
    auto rankOf = [](const Skill& s, const QStringList& words) {
        return SkillSearchIndex::rank(SkillSearchIndex::makeDocument(s), words);
    };
    EXPECT_EQ(rankOf(makeSkill("1", "PDF Tools", 9), pdf), (SkillSearchIndex::Rank{1120, true}));
    EXPECT_EQ(rankOf(makeSkill("2", "Docs", 0, "Merge pdfs"), pdf), (SkillSearchIndex::Rank{862, true}));
    const auto partial = rankOf(makeSkill("3", "pdf", 0), {"pdf", "merge"});
    EXPECT_EQ(partial.score, -100);
    EXPECT_FALSE(partial.matchedAll);
    EXPECT_EQ(rankOf(makeSkill("4", "UIKit helpers", 9), {"ui"}).score, 0) << "two letters: whole words only";
    EXPECT_EQ(rankOf(makeSkill("5", "UIKit helpers", 9), {"kit"}).score, 75 + 1000 + 20);
    EXPECT_EQ(rankOf(makeSkill("6", "App-Store screenshots", 9), SkillSearchIndex::queryTokens("app store")).score,
              100 + 1000 + 20);
    EXPECT_EQ(rankOf(makeSkill("7", "Tool", 9, {}, {"pdf"}), pdf).score, 60 + 1000 + 20);
    EXPECT_EQ(rankOf(makeSkill("8", "Tool", 9, {}, {}, "pdfmaster"), pdf).score, 20 + 1000 + 20);
    EXPECT_EQ(rankOf(makeSkill("9", "PDF", 9), {"pdf", "pdf"}).score, 200 + 1000 + 20) << "a repeated word counts twice";
    EXPECT_EQ(rankOf(makeSkill("10", "PDF", 4), pdf).score, 1100 + 20 * std::log10(5.0)) << "no penalty from 4 stars";
}

// The saturated stars + 1 equals the largest qint64, so the expected score uses log10 of that same
// value.
TEST(SearchRanking, TheLargestStarCountSaturates) {
    const qint64 most = std::numeric_limits<qint64>::max();
    const auto r = SkillSearchIndex::rank(SkillSearchIndex::makeDocument(makeSkill("1", "pdf", most)), {"pdf"});
    EXPECT_TRUE(std::isfinite(r.score));
    EXPECT_DOUBLE_EQ(r.score, 1100 + 20 * std::log10(double(most)));
}

// The given list holds an id the index lacks and is in reversed order, and both survive untouched
// for queries that normalise to no words.
TEST(SearchIndex, EmptyQueriesReturnTheGivenListUnchanged) {
    const QList<Skill> indexed = {makeSkill("a", "Alpha"), makeSkill("b", "Beta")};
    auto index = buildIndex(indexed);
    const QList<Skill> given = {makeSkill("z", "Unknown"), indexed[1], indexed[0]};
    for (const char* q : {"", "   ", "?!.,", "\t\n"}) EXPECT_EQ(ids(index->search(q, given)), ids(given)) << q;
}

// With nothing indexed, a real query finds nothing, whether the given skills are unknown or absent
// and with or without a limit. An empty query still returns the given list.
TEST(SearchIndex, AnEmptyIndexFindsNothing) {
    auto index = buildIndex({});
    const QList<Skill> unknown = {makeSkill("a", "pdf")};
    for (const QList<Skill>& given : {QList<Skill>{}, unknown}) {
        EXPECT_TRUE(index->search("pdf", given).isEmpty());
        EXPECT_TRUE(index->search("pdf", given, 150).isEmpty());
    }
    EXPECT_EQ(ids(index->search("", unknown)), QStringList{"a"});
}

// Traced: best scores 200 + 1000 + 20 = 1220. tie-a, tie-a2 and tie-b match both words in the
// description, 50 + 1000 + 20·log10(51) ≈ 1084, and then order by collated name and list order.
// low scores 100 + 25 + 1000 − 150 = 975. partial is not all matched, so it comes last despite its
// stars. The two negative star counts give non-finite scores and are dropped, and none matches
// nothing.
TEST(SearchIndex, OrdersByMatchScoreStarsThenName) {
    const QList<Skill> skills = {
        makeSkill("low", "pdf helper", 0, "merge files"),              // all matched, penalty
        makeSkill("partial", "pdf pdf pdf", 5000),                     // merge missing: not all matched
        makeSkill("best", "PDF Merge", 9),                             // all matched in the name
        makeSkill("tie-b", "beta", 50, "pdf merge"),                   // equal rank and stars: by name
        makeSkill("tie-a", "Alpha", 50, "pdf merge"),
        makeSkill("tie-a2", "Alpha", 50, "pdf merge"),                 // equal name too: list order
        makeSkill("negative", "pdf merge", -1),
        makeSkill("very-negative", "pdf merge", -5),
        makeSkill("none", "Unrelated", 100),
    };
    auto index = buildIndex(skills);
    EXPECT_EQ(ids(index->search("pdf merge", skills)),
              QStringList({"best", "tie-a", "tie-a2", "tie-b", "low", "partial"}));
}

// Ranks use the indexed records: a scores 1100 + 20·log10(11) and b 1100 + 20·log10(21), so b
// leads. The returned b is the given copy with its new name, and d, unknown to the index, is left
// out.
TEST(SearchIndex, GivenListMayBeFilteredOrNewerThanTheIndex) {
    const QList<Skill> indexed = {makeSkill("a", "pdf one", 10), makeSkill("b", "pdf two", 20),
                                  makeSkill("c", "pdf three", 30)};
    auto index = buildIndex(indexed);
    // A filtered list keeps only its own skills; an unknown id is left out; the
    // given record (not the indexed copy) is returned and its stars sort.
    Skill newerB = indexed[1];
    newerB.setStars(1000);
    newerB.setName("renamed");
    const QList<Skill> given = {indexed[0], newerB, makeSkill("d", "pdf four", 40)};
    const QList<Skill> found = index->search("pdf", given);
    ASSERT_EQ(ids(found), QStringList({"b", "a"})) << "ranks use the indexed stars: b's 20 beat a's 10";
    EXPECT_EQ(found[0].name(), "renamed");
}

// A repeated id makes the build fail, and the error text quotes the id.
TEST(SearchIndex, RepeatedIdFailsTheBuild) {
    auto built = SkillSearchIndex::build({makeSkill("x", "one"), makeSkill("y", "two"), makeSkill("x", "three")});
    ASSERT_FALSE(built.ok());
    EXPECT_TRUE(built.error().contains("\"x\"")) << built.error().toStdString();
}

// "app store" finds the name token appstore (100) before the joined-tags token (60). "ui" needs a
// whole token, so it finds "UI polish" but not "UIKit", while the three-letter "kit" matches
// inside uikit.
TEST(SearchIndex, AppStoreAndShortWords) {
    const QList<Skill> skills = {makeSkill("store", "App-Store screenshots", 9), makeSkill("kit", "UIKit", 9),
                                 makeSkill("ui", "UI polish", 9),
                                 makeSkill("tags", "Listing", 9, {}, {"app", "store"})};
    auto index = buildIndex(skills);
    // Tags are joined before they are normalised, so "app" and "store" in two
    // tags make the one word appstore.
    EXPECT_EQ(ids(index->search("app store", skills)), QStringList({"store", "tags"}));
    EXPECT_EQ(ids(index->search("ui", skills)), QStringList({"ui"}));
    EXPECT_EQ(ids(index->search("kit", skills)), QStringList({"kit"}));
}

// The index answers from an inverted word index; it must agree with the plain
// reading on random catalogs, random queries and filtered lists.
TEST(SearchIndex, AgreesWithThePlainAlgorithmOnRandomCatalogs) {
    // A real collation (not the C locale's code point order) for the name ties.
    const QLocale previous;
    // Sets the default locale for the collator, and the scope guard restores the previous one even
    // when an ASSERT returns early.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    // A fixed seed makes every failing case reproducible.
    std::mt19937_64 random(12345);
    auto pick = [&](const QStringList& from) { return from[int(random() % std::uint64_t(from.size()))]; };
    // The words cover stop words, every app-store spelling, accented and non-Latin letters, the
    // Kelvin sign, an emoji, one- and two-letter words, punctuation and case variants that tie on
    // normalised names.
    const QStringList vocabulary = {
        "pdf",   "pdfs",  "merge", "app",     "store",  "App Store", "app-store", "app_store", "ui",    "uikit",
        "kit",   "react", "tool",  "tools",   "skill",  "claude",    "code",      "agent",     "data",  "database",
        "base",  "test",  "tests", "testing", "crème",  "Ärger",     "İstanbul",  "\u212Aey",  "x",     "go",
        "gopher", "db",   "api",   "apis",    "rapid",  "é",         "naïve",     "a-b",       "C++",   "42",
        "v2",    "alpha", "Alpha", "beta",    "Beta",   "ALPHA",     "zeta",      "\U0001F600"};
    // Star counts cover the negatives that give non-finite scores, 3 and 4 on either side of the
    // penalty, and the saturating maximum.
    const QList<qint64> starChoices = {-5, -1, 0, 1, 3, 4, 9, 10, 100, 12345, std::numeric_limits<qint64>::max()};
    // Builds zero to maxWords words. A separator of "-" between "app" and "store" joins them into
    // appstore, and zero words give an empty phrase.
    auto phrase = [&](int maxWords) {
        QStringList words;
        const int n = int(random() % std::uint64_t(maxWords + 1));
        for (int i = 0; i < n; ++i) words.append(pick(vocabulary));
        const QString separators[] = {" ", "  ", "-", ", ", "\t", "/"};
        QString out;
        for (int i = 0; i < words.size(); ++i) {
            if (i) out += separators[random() % 6];
            out += words[i];
        }
        return out;
    };

    for (int round = 0; round < 40; ++round) {
        QList<Skill> skills;
        // Mostly small lists, and a few large enough for both ways of ordering
        // results (small result sets are sorted, large ones merged by group).
        const int count = round % 10 == 9 ? 3000 : 5 + int(random() % 120);
        for (int i = 0; i < count; ++i) {
            QStringList tags;
            for (int t = 0, n = int(random() % 4); t < n; ++t) tags.append(phrase(2));
            // Ids are unique, so the real build succeeds; one skill in three has no author.
            skills.append(makeSkill(QStringLiteral("id-%1").arg(i), phrase(3), starChoices[int(random() % starChoices.size())],
                                    phrase(8), tags, random() % 3 ? pick(vocabulary) : QString()));
        }
        auto index = buildIndex(skills);
        ASSERT_TRUE(index);
        const reference::Index plain(skills);

        // A filtered, reordered list with an unknown skill and a changed copy.
        QList<Skill> filtered;
        // The filtered list keeps about half the skills in shuffled order, adds an id the index
        // lacks, and appends a second record with the first one's id but other stars and name.
        // Both copies rank on the indexed document and tie-break on their own stars and names.
        for (const Skill& s : skills)
            if (random() % 2) filtered.append(s);
        std::shuffle(filtered.begin(), filtered.end(), random);
        filtered.append(makeSkill("unknown", "pdf", 100));
        if (!filtered.isEmpty()) {
            Skill changed = filtered.front();
            // Adding 7 to the largest star count would overflow, so counts of 1000 and above are
            // replaced by 7.
            changed.setStars(changed.stars() < 1000 ? changed.stars() + 7 : 7);
            changed.setName(pick(vocabulary));
            filtered.append(changed);
        }

        for (int q = 0; q < 60; ++q) {
            QString query = phrase(4);
            // Prefixes of zero to three code points exercise empty queries, one- and two-letter
            // words, and the three-letter substring threshold. Cutting by code points keeps the
            // emoji whole.
            if (q % 10 == 0) {
                // A prefix, cut between characters (never inside a surrogate pair).
                const QList<uint> codePoints = pick(vocabulary).toUcs4();
                query = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                                          std::min<qsizetype>(codePoints.size(), qsizetype(random() % 4)));
            }
            const QList<Skill> expected = reference::search(query, plain, skills);
            ASSERT_EQ(ids(index->search(query, skills)), ids(expected)) << "query: " << query.toStdString();
            // Asking for the best few gives the same first records.
            const qsizetype limit = qsizetype(random() % 8);
            ASSERT_EQ(ids(index->search(query, skills, limit)), ids(expected.first(std::min(limit, expected.size()))))
                << "limit " << limit << ", query: " << query.toStdString();
            const QList<Skill> expectedFiltered = reference::search(query, plain, filtered);
            ASSERT_EQ(ids(index->search(query, filtered)), ids(expectedFiltered))
                << "filtered, query: " << query.toStdString();
        }
    }
}

// Large lists are indexed in parts on several threads and joined; the joined
// index must answer exactly as the plain reading does.
TEST(SearchIndex, LargeListsIndexedInPartsAgreeWithThePlainAlgorithm) {
    // 20000 skills with stars from 0 to 5, around the penalty edge. The queries include the
    // two-letter "cr", which needs a whole token, "x", which is a token of "x ray", and "zzz",
    // which matches nothing.
    std::mt19937_64 random(777);
    const QStringList vocabulary = {"pdf",  "merge", "App Store", "app", "store", "ui",    "kit",  "react",
                                    "Test", "data",  "crème",     "ALPHA", "beta", "gamma", "x-ray", "go"};
    auto pick = [&] { return vocabulary[int(random() % std::uint64_t(vocabulary.size()))]; };
    auto phrase = [&](int words) {
        QStringList out;
        for (int i = 0; i < words; ++i) out.append(pick());
        return out.join(' ');
    };
    QList<Skill> skills;
    for (int i = 0; i < 20000; ++i) {
        skills.append(makeSkill(QStringLiteral("id-%1").arg(i), phrase(1 + int(random() % 3)), qint64(random() % 6),
                                phrase(int(random() % 6)), {pick()}, i % 7 ? pick() : QString()));
    }
    auto index = buildIndex(skills);
    ASSERT_TRUE(index);
    const reference::Index plain(skills);
    for (const char* query : {"pdf", "app store", "merge data", "cr", "kit", "alpha beta gamma", "x", "zzz"}) {
        const QList<Skill> expected = reference::search(query, plain, skills);
        ASSERT_EQ(ids(index->search(query, skills)), ids(expected)) << query;
        ASSERT_EQ(ids(index->search(query, skills, 150)), ids(expected.first(std::min<qsizetype>(150, expected.size()))))
            << query;
    }
}
