#include "SkillSearchIndex.h"

#include "Text.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string_view>

namespace velmora {

namespace {

enum FieldBit : quint8 { kName = 1, kTags = 2, kAuthor = 4, kDescription = 8 };

// White space as the pattern "app[\s-]*store" sees it with Unicode properties:
// tab, line feed, vertical tab, form feed, carriage return, next line and the
// separator categories.
inline bool isPatternSpace(char16_t c) {
    if (c >= 9 && c <= 13) return true;
    if (c == 0x20 || c == 0x85 || c == 0x180E) return true;  // 0x180E: still white space to the regex engine
    if (c < 0x80) return false;
    const auto category = QChar::category(char32_t(c));
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

inline bool isWordChar(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

// Normalises lower-cased code units into ASCII words joined by single blanks.
template <typename Unit>
std::string normalizeLowered(const Unit* s, qsizetype n) {
    std::string out;
    out.reserve(std::size_t(n));
    bool pendingBlank = false;
    auto emit = [&](char c) {
        if (pendingBlank) {
            if (!out.empty()) out.push_back(' ');
            pendingBlank = false;
        }
        out.push_back(c);
    };
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = char16_t(s[i]);
        if (c == u'a' && i + 2 < n && char16_t(s[i + 1]) == u'p' && char16_t(s[i + 2]) == u'p') {
            qsizetype j = i + 3;
            while (j < n && (char16_t(s[j]) == u'-' || isPatternSpace(char16_t(s[j])))) ++j;
            if (j + 5 <= n && char16_t(s[j]) == u's' && char16_t(s[j + 1]) == u't' &&
                char16_t(s[j + 2]) == u'o' && char16_t(s[j + 3]) == u'r' && char16_t(s[j + 4]) == u'e') {
                for (char ch : std::string_view("appstore")) emit(ch);
                i = j + 5;
                continue;
            }
        }
        if (isWordChar(c)) {
            emit(char(c));
        } else {
            pendingBlank = true;
        }
        ++i;
    }
    return out;
}

// 16 x 16 table: a word's score from the fields where it is a whole word (low
// index) and the fields where it is part of a word (high index).
constexpr std::array<std::array<int, 16>, 16> makeScoreTable() {
    std::array<std::array<int, 16>, 16> table{};
    constexpr int word[4] = {SkillSearchIndex::kNameWord, SkillSearchIndex::kTagsWord, SkillSearchIndex::kAuthorWord,
                             SkillSearchIndex::kDescriptionWord};
    constexpr int part[4] = {SkillSearchIndex::kNamePart, SkillSearchIndex::kTagsPart, SkillSearchIndex::kAuthorPart,
                             SkillSearchIndex::kDescriptionPart};
    for (int exact = 0; exact < 16; ++exact) {
        for (int sub = 0; sub < 16; ++sub) {
            int best = 0;
            for (int f = 0; f < 4; ++f) {
                int score = (exact & (1 << f)) ? word[f] : ((sub & (1 << f)) ? part[f] : 0);
                best = std::max(best, score);
            }
            table[std::size_t(exact)][std::size_t(sub)] = best;
        }
    }
    return table;
}

constexpr auto kScoreTable = makeScoreTable();

inline std::size_t hashWord(std::string_view s) {
    // FNV-1a: short ASCII words, no need for more.
    std::size_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::vector<std::string_view> splitWords(std::string_view normalized) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < normalized.size()) {
        std::size_t end = normalized.find(' ', start);
        if (end == std::string_view::npos) end = normalized.size();
        if (end > start) words.push_back(normalized.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

QString joinedTags(const Skill& skill) { return skill.tags().join(QLatin1Char(' ')); }

}  // namespace

// ---------------------------------------------------------------------------
// Normalising and words

std::string SkillSearchIndex::normalizeToAscii(const QString& text) {
    if (text::isAscii(text)) {
        // ASCII lower-casing is the default mapping for ASCII.
        std::string lowered;
        lowered.resize(std::size_t(text.size()));
        const QChar* data = text.constData();
        for (qsizetype i = 0; i < text.size(); ++i) {
            char c = char(data[i].unicode());
            lowered[std::size_t(i)] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
        return normalizeLowered(lowered.data(), qsizetype(lowered.size()));
    }
    const QString lowered = text::lowered(text);
    return normalizeLowered(reinterpret_cast<const char16_t*>(lowered.utf16()), lowered.size());
}

QString SkillSearchIndex::normalize(const QString& text) { return QString::fromLatin1(normalizeToAscii(text)); }

QStringList SkillSearchIndex::tokenize(const QString& text) {
    return normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

const QSet<QString>& SkillSearchIndex::stopWords() {
    static const QSet<QString> words = {QStringLiteral("skill"),  QStringLiteral("skills"), QStringLiteral("claude"),
                                        QStringLiteral("agent"),  QStringLiteral("agents"), QStringLiteral("code")};
    return words;
}

QStringList SkillSearchIndex::queryTokens(const QString& query) {
    const QStringList words = tokenize(query);
    QStringList kept;
    for (const QString& w : words)
        if (!stopWords().contains(w)) kept.append(w);
    return kept.isEmpty() ? words : kept;
}

SkillSearchIndex::SearchField::SearchField(const QString& text) : normalized(SkillSearchIndex::normalize(text)) {
    for (const QString& w : normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts)) tokens.insert(w);
}

SkillSearchIndex::SearchDocument SkillSearchIndex::makeDocument(const Skill& skill) {
    return SearchDocument{skill, SearchField(skill.name()), SearchField(joinedTags(skill)),
                          SearchField(skill.authorHandle()), SearchField(skill.description())};
}

double SkillSearchIndex::finalScore(qint64 base, qint64 stars) {
    // stars + 1 saturates at the largest 64-bit value instead of overflowing, so
    // a skill with the most stars representable still gets (nearly) the largest
    // bonus.
    const qint64 plusOne = stars == std::numeric_limits<qint64>::max() ? stars : stars + 1;
    double score = double(base);
    score += 20.0 * std::log10(double(plusOne));
    if (stars <= 3) score -= kFewStarsPenalty;
    return score;
}

SkillSearchIndex::Rank SkillSearchIndex::rank(const SearchDocument& document, const QStringList& tokens) {
    if (tokens.isEmpty()) return Rank{0, false};
    struct FieldRef {
        const SearchField* field;
        int word;
        int part;
    };
    const FieldRef fields[4] = {{&document.name, kNameWord, kNamePart},
                                {&document.tags, kTagsWord, kTagsPart},
                                {&document.author, kAuthorWord, kAuthorPart},
                                {&document.description, kDescriptionWord, kDescriptionPart}};
    qint64 sum = 0;
    qint64 matched = 0, unmatched = 0;
    for (const QString& token : tokens) {
        int best = 0;
        for (const FieldRef& f : fields) {
            int score = 0;
            if (f.field->tokens.contains(token))
                score = f.word;
            else if (token.size() >= 3 && f.field->normalized.contains(token))
                score = f.part;
            best = std::max(best, score);
        }
        if (best > 0) {
            ++matched;
            sum += best;
        } else {
            ++unmatched;
        }
    }
    if (matched == 0) return Rank{0, false};
    const bool all = unmatched == 0;
    const qint64 base = all ? sum + kAllMatchedBonus : sum - kUnmatchedPenalty * unmatched;
    return Rank{finalScore(base, document.skill.stars()), all};
}

// ---------------------------------------------------------------------------
// Building

Expected<std::shared_ptr<const SkillSearchIndex>> SkillSearchIndex::build(const QList<Skill>& skills) {
    using Result = Expected<std::shared_ptr<const SkillSearchIndex>>;
    std::shared_ptr<SkillSearchIndex> index(new SkillSearchIndex);
    index->m_skills = skills;
    const qsizetype n = skills.size();
    if (n >= (qsizetype(1) << 28)) return Result::failure(QStringLiteral("The list is too large to index"));

    index->m_documentById.reserve(n);
    index->m_stars.resize(std::size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const Skill& skill = skills[i];
        const qsizetype before = index->m_documentById.size();
        index->m_documentById.insert(skill.id(), int(i));
        if (index->m_documentById.size() == before) return Result::failure(QStringLiteral("Duplicate skill id \"%1\" in the list").arg(skill.id()));
        index->m_stars[std::size_t(i)] = skill.stars();
    }

    // Intern every word, collecting (word, document and field bits) pairs.
    std::vector<std::string> words;
    std::vector<qint32> slots(1024, -1);
    std::size_t slotMask = slots.size() - 1;
    auto intern = [&](std::string_view w) -> quint32 {
        std::size_t h = hashWord(w) & slotMask;
        while (slots[h] >= 0) {
            if (words[std::size_t(slots[h])] == w) return quint32(slots[h]);
            h = (h + 1) & slotMask;
        }
        const quint32 id = quint32(words.size());
        words.emplace_back(w);
        slots[h] = qint32(id);
        if (words.size() * 2 > slots.size()) {
            std::vector<qint32> bigger(slots.size() * 2, -1);
            const std::size_t mask = bigger.size() - 1;
            for (std::size_t k = 0; k < words.size(); ++k) {
                std::size_t p = hashWord(words[k]) & mask;
                while (bigger[p] >= 0) p = (p + 1) & mask;
                bigger[p] = qint32(k);
            }
            slots.swap(bigger);
            slotMask = mask;
        }
        return id;
    };

    std::vector<std::pair<quint32, quint32>> pairs;  // (word, document << 4 | bits)
    pairs.reserve(std::size_t(n) * 24);
    std::vector<std::pair<quint32, quint8>> docWords;
    for (qsizetype i = 0; i < n; ++i) {
        const Skill& skill = skills[i];
        docWords.clear();
        auto addField = [&](const QString& text, quint8 bit) {
            const std::string normalized = normalizeToAscii(text);
            for (std::string_view w : splitWords(normalized)) docWords.emplace_back(intern(w), bit);
        };
        addField(skill.name(), kName);
        addField(joinedTags(skill), kTags);
        addField(skill.authorHandle(), kAuthor);
        addField(skill.description(), kDescription);
        std::sort(docWords.begin(), docWords.end());
        for (std::size_t k = 0; k < docWords.size();) {
            const quint32 word = docWords[k].first;
            quint8 bits = 0;
            while (k < docWords.size() && docWords[k].first == word) bits |= docWords[k++].second;
            pairs.emplace_back(word, (quint32(i) << 4) | bits);
        }
    }

    // Compressed rows: documents within a word stay in list order.
    const std::size_t wordCount = words.size();
    index->m_postingStart.assign(wordCount + 1, 0);
    for (const auto& p : pairs) ++index->m_postingStart[p.first + 1];
    std::partial_sum(index->m_postingStart.begin(), index->m_postingStart.end(), index->m_postingStart.begin());
    index->m_postings.resize(pairs.size());
    {
        std::vector<quint32> fill(index->m_postingStart.begin(), index->m_postingStart.end() - 1);
        for (const auto& p : pairs) index->m_postings[fill[p.first]++] = p.second;
    }
    std::vector<std::pair<quint32, quint32>>().swap(pairs);

    // The vocabulary as one text, for finding the words that hold a given part.
    std::size_t total = 1;
    for (const auto& w : words) total += w.size() + 1;
    index->m_vocabulary.reserve(total);
    index->m_vocabulary.push_back('\n');
    index->m_wordStart.reserve(wordCount + 1);
    for (const auto& w : words) {
        index->m_wordStart.push_back(quint32(index->m_vocabulary.size()));
        index->m_vocabulary += w;
        index->m_vocabulary.push_back('\n');
    }
    index->m_wordStart.push_back(quint32(index->m_vocabulary.size()));
    index->m_wordSlots = std::move(slots);

    // Rank of each name in the locale's order, so that ties on score and stars
    // are broken by one integer comparison.
    {
        QCollator collator{QLocale()};
        std::vector<QCollatorSortKey> keys;
        keys.reserve(std::size_t(n));
        for (qsizetype i = 0; i < n; ++i) keys.push_back(collator.sortKey(skills[i].name()));
        std::vector<quint32> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]) < 0; });
        index->m_nameOrder.assign(std::size_t(n), 0);
        quint32 rankValue = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k > 0 && keys[order[k - 1]].compare(keys[order[k]]) != 0) ++rankValue;
            index->m_nameOrder[order[k]] = rankValue;
        }
    }
    return std::shared_ptr<const SkillSearchIndex>(std::move(index));
}

bool SkillSearchIndex::contains(const QString& id) const { return m_documentById.contains(id); }

std::optional<SkillSearchIndex::SearchDocument> SkillSearchIndex::document(const QString& id) const {
    auto it = m_documentById.constFind(id);
    if (it == m_documentById.constEnd()) return std::nullopt;
    return makeDocument(m_skills[*it]);
}

int SkillSearchIndex::wordId(std::string_view word) const {
    if (m_wordSlots.empty()) return -1;
    const std::size_t mask = m_wordSlots.size() - 1;
    std::size_t h = hashWord(word) & mask;
    while (m_wordSlots[h] >= 0) {
        const auto id = std::size_t(m_wordSlots[h]);
        const std::size_t start = m_wordStart[id];
        const std::size_t length = m_wordStart[id + 1] - 1 - start;
        if (length == word.size() && std::memcmp(m_vocabulary.data() + start, word.data(), length) == 0)
            return int(id);
        h = (h + 1) & mask;
    }
    return -1;
}

void SkillSearchIndex::wordsContaining(std::string_view part, std::vector<int>& out) const {
    out.clear();
    const char* base = m_vocabulary.data();
    const std::size_t size = m_vocabulary.size();
    std::size_t from = 0;
    while (from < size) {
        const void* hit = memmem(base + from, size - from, part.data(), part.size());
        if (!hit) break;
        const auto offset = std::size_t(static_cast<const char*>(hit) - base);
        // The word holding the hit: the last word starting at or before it.
        auto it = std::upper_bound(m_wordStart.begin(), m_wordStart.end() - 1, quint32(offset));
        const auto id = std::size_t(it - m_wordStart.begin()) - 1;
        out.push_back(int(id));
        from = m_wordStart[id + 1];  // next word
    }
}

// ---------------------------------------------------------------------------
// Searching

struct SkillSearchIndex::Candidate {
    quint32 document;
    Rank rank;
};

std::vector<SkillSearchIndex::Candidate> SkillSearchIndex::collect(const std::vector<std::string>& tokens) const {
    // Each distinct word once, with how often it occurs in the query.
    std::vector<std::pair<std::string_view, int>> distinct;
    for (const std::string& t : tokens) {
        auto it = std::find_if(distinct.begin(), distinct.end(), [&](const auto& d) { return d.first == t; });
        if (it == distinct.end())
            distinct.emplace_back(t, 1);
        else
            ++it->second;
    }

    const std::size_t n = std::size_t(m_skills.size());
    thread_local std::vector<quint8> masks;
    thread_local std::vector<qint64> sums;
    thread_local std::vector<qint64> matched;
    thread_local std::vector<quint32> touched;
    thread_local std::vector<quint32> candidates;
    thread_local std::vector<int> parts;
    if (masks.size() < n) {
        masks.assign(n, 0);
        sums.assign(n, 0);
        matched.assign(n, 0);
    }
    candidates.clear();

    for (const auto& [word, multiplicity] : distinct) {
        touched.clear();
        const int exact = wordId(word);
        if (exact >= 0) {
            for (quint32 k = m_postingStart[std::size_t(exact)]; k < m_postingStart[std::size_t(exact) + 1]; ++k) {
                const quint32 p = m_postings[k];
                const quint32 d = p >> 4;
                if (masks[d] == 0) touched.push_back(d);
                masks[d] |= quint8(p & 15);
            }
        }
        if (word.size() >= 3) {
            wordsContaining(word, parts);
            for (int w : parts) {
                for (quint32 k = m_postingStart[std::size_t(w)]; k < m_postingStart[std::size_t(w) + 1]; ++k) {
                    const quint32 p = m_postings[k];
                    const quint32 d = p >> 4;
                    if (masks[d] == 0) touched.push_back(d);
                    masks[d] |= quint8((p & 15) << 4);
                }
            }
        }
        for (quint32 d : touched) {
            const int score = kScoreTable[masks[d] & 15][masks[d] >> 4];
            masks[d] = 0;
            if (score <= 0) continue;
            if (matched[d] == 0) candidates.push_back(d);
            sums[d] += qint64(score) * multiplicity;
            matched[d] += multiplicity;
        }
    }

    const qint64 wordCount = qint64(tokens.size());
    std::vector<Candidate> out;
    out.reserve(candidates.size());
    for (quint32 d : candidates) {
        const bool all = matched[d] == wordCount;
        const qint64 base = all ? sums[d] + kAllMatchedBonus : sums[d] - kUnmatchedPenalty * (wordCount - matched[d]);
        const double score = finalScore(base, m_stars[d]);
        sums[d] = 0;
        matched[d] = 0;
        // Only a score above 0 is kept; NaN fails this test too.
        if (score > 0) out.push_back(Candidate{d, Rank{score, all}});
    }
    return out;
}

QList<Skill> SkillSearchIndex::search(const QString& query, const QList<Skill>& skills) const {
    const QStringList tokens = queryTokens(query);
    if (tokens.isEmpty()) return skills;
    std::vector<std::string> words;
    words.reserve(std::size_t(tokens.size()));
    for (const QString& t : tokens) words.push_back(t.toStdString());

    std::vector<Candidate> found = collect(words);

    struct Entry {
        qsizetype position;  // in the given list
        Rank rank;
        qint64 stars;        // of the given skill
        quint32 nameRank;
    };
    std::vector<Entry> entries;
    bool namesMatchIndex = true;

    const bool sameList = skills.constData() == m_skills.constData() && skills.size() == m_skills.size();
    if (sameList) {
        // The given list is the indexed one: documents are positions.
        entries.reserve(found.size());
        for (const Candidate& c : found)
            entries.push_back(Entry{qsizetype(c.document), c.rank, m_stars[c.document], m_nameOrder[c.document]});
    } else {
        // Another list (filtered, or newer than the index): walk it in order and
        // look each skill up by id.
        std::vector<qint32> rankSlot(std::size_t(m_skills.size()), -1);
        for (std::size_t k = 0; k < found.size(); ++k) rankSlot[found[k].document] = qint32(k);
        for (qsizetype i = 0; i < skills.size(); ++i) {
            const Skill& skill = skills[i];
            auto it = m_documentById.constFind(skill.id());
            if (it == m_documentById.constEnd()) continue;
            const qint32 slot = rankSlot[std::size_t(*it)];
            if (slot < 0) continue;
            if (skill.name() != m_skills[*it].name()) namesMatchIndex = false;
            entries.push_back(Entry{i, found[std::size_t(slot)].rank, skill.stars(), m_nameOrder[std::size_t(*it)]});
        }
    }

    auto firstKeys = [](const Entry& a, const Entry& b) -> int {
        if (a.rank.matchedAll != b.rank.matchedAll) return a.rank.matchedAll ? -1 : 1;
        if (a.rank.score != b.rank.score) return a.rank.score > b.rank.score ? -1 : 1;
        if (a.stars != b.stars) return a.stars > b.stars ? -1 : 1;
        return 0;
    };
    if (namesMatchIndex) {
        std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            if (int c = firstKeys(a, b)) return c < 0;
            if (a.nameRank != b.nameRank) return a.nameRank < b.nameRank;
            return a.position < b.position;
        });
    } else {
        std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            if (int c = firstKeys(a, b)) return c < 0;
            if (int c = text::localeCompare(skills[a.position].name(), skills[b.position].name())) return c < 0;
            return a.position < b.position;
        });
    }

    QList<Skill> result;
    result.reserve(qsizetype(entries.size()));
    for (const Entry& e : entries) result.append(skills[e.position]);
    return result;
}

}  // namespace velmora
