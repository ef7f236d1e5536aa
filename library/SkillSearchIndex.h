#pragma once

// Ranks the skills of one catalog list against a typed query.
//
// Every indexed field and the query are normalised (default lower-casing, "app"
// and "store" in any spacing become one word, everything but ASCII letters and
// digits separates words). A query word scores in each field by the table below,
// as a whole word or, from three characters on, as part of a word; its score is
// its best field's. Skills that match every query word come first; stars add a
// logarithmic bonus and skills with three stars or fewer pay a fixed penalty.
//
// The index is immutable once built, so it may be built on one thread and read
// on another. Searching answers from an inverted index over the distinct words
// of the list (a query word that is part of a word is looked up in the word
// list, never in each document), so a keystroke costs time in proportion to the
// matches, not to the catalog.

#include "Expected.h"
#include "Skill.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class SkillSearchIndex {
public:
    struct SearchField {
        QString normalized;
        QSet<QString> tokens;
        explicit SearchField(const QString& text);
    };

    struct SearchDocument {
        Skill skill;
        SearchField name;
        SearchField tags;
        SearchField author;
        SearchField description;
    };

    struct Rank {
        double score = 0;
        bool matchedAll = false;
        bool operator==(const Rank&) const = default;
    };

    // Points a query word earns in a field: as a whole word, and as part of a word
    // (three characters or more).
    static constexpr int kNameWord = 100, kNamePart = 75;
    static constexpr int kTagsWord = 60, kTagsPart = 45;
    static constexpr int kAuthorWord = 30, kAuthorPart = 20;
    static constexpr int kDescriptionWord = 25, kDescriptionPart = 12;
    static constexpr int kAllMatchedBonus = 1000;
    static constexpr int kUnmatchedPenalty = 50;
    static constexpr int kFewStarsPenalty = 150;

    // Builds the index of a list. Fails, naming the id, when an id occurs twice.
    static Expected<std::shared_ptr<const SkillSearchIndex>> build(const QList<Skill>& skills);

    // The matching skills of `skills` (records of the given list, not the indexed
    // copies), best first. A query without words gives the list unchanged. Skills
    // whose id the index does not know are left out.
    QList<Skill> search(const QString& query, const QList<Skill>& skills) const;
    // The first `limit` records of search(query, skills), found without ordering
    // or copying the rest. A query without words gives the first `limit` records
    // of the list.
    QList<Skill> search(const QString& query, const QList<Skill>& skills, qsizetype limit) const;

    // A match of a search over the indexed list itself, with its place in the
    // search's order: matches sort by (rank, order) ascending, best first.
    struct RankedMatch {
        quint32 position;  // in the indexed list
        quint64 rank;
        quint32 order;
    };
    // Every match of the query, unordered, each with its place key; for callers
    // that order the matches by other keys and keep the search's order only
    // among equals. None when `skills` is not the indexed list or the query has
    // no words.
    std::optional<std::vector<RankedMatch>> rankedMatches(const QString& query, const QList<Skill>& skills) const;

    qsizetype size() const { return m_skills.size(); }
    bool contains(const QString& id) const;
    // The indexed form of the skill with this id, built on request.
    std::optional<SearchDocument> document(const QString& id) const;

    // The building blocks, without state.
    static QString normalize(const QString& text);
    static QStringList tokenize(const QString& text);
    static QStringList queryTokens(const QString& query);
    static const QSet<QString>& stopWords();
    static SearchDocument makeDocument(const Skill& skill);
    static Rank rank(const SearchDocument& document, const QStringList& tokens);
    // The rank's score from the points of the matched words and the stars: the
    // same arithmetic wherever a rank is computed.
    static double finalScore(qint64 base, qint64 stars);

    // Normalises into ASCII bytes (the normalised text holds only a-z, 0-9 and
    // single blanks).
    static std::string normalizeToAscii(const QString& text);

private:
    SkillSearchIndex() = default;

    struct Candidate;
    std::vector<Candidate> collect(const std::vector<std::string>& words) const;
    int wordId(std::string_view word) const;
    void wordsContaining(std::string_view part, std::vector<int>& out) const;

    QList<Skill> m_skills;                 // the indexed list, in its order
    // id -> position in m_skills: open addressing over (hash, position).
    struct IdSlot {
        size_t hash = 0;
        qint32 position = -1;
    };
    std::vector<IdSlot> m_idSlots;
    int documentOf(const QString& id) const;
    std::vector<qint64> m_stars;           // stars of each indexed skill
    std::vector<double> m_starBonus;       // 20 log10(stars + 1) of each indexed skill
    std::vector<quint32> m_nameOrder;      // rank of each name in the locale's order (equal names, equal rank)
    std::vector<quint32> m_byOrder;        // documents by stars (descending), name rank, position
    std::vector<quint32> m_orderOf;        // place of each document in m_byOrder

    // Vocabulary: every distinct word, as "\nword\nword\n..." with the offset of
    // each word's first letter, plus a hash from word to its number.
    std::string m_vocabulary;
    std::vector<quint32> m_wordStart;
    std::vector<qint32> m_wordSlots;       // open-addressing table of word numbers, -1 empty

    // Postings in compressed rows: for word w, the entries
    // m_postings[m_postingStart[w] .. m_postingStart[w + 1]), each
    // (document << 4) | field bits.
    std::vector<quint32> m_postingStart;
    std::vector<quint32> m_postings;
};

using SkillSearchIndexPtr = std::shared_ptr<const SkillSearchIndex>;

}  // namespace velmora
