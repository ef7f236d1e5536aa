#include "SkillSearchIndex.h"

#include "Async.h"
#include "Text.h"

#include <QtConcurrent/QtConcurrentMap>

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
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

// ASCII lower-casing, and the ASCII characters that are part of words.
constexpr std::array<char, 128> makeAsciiLower() {
    std::array<char, 128> t{};
    for (int c = 0; c < 128; ++c) t[std::size_t(c)] = char((c >= 'A' && c <= 'Z') ? c + 32 : c);
    return t;
}
constexpr auto kAsciiLower = makeAsciiLower();

inline bool isWordChar(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

// Splits code units into normalised words and hands each to `onWord` as it ends
// (a view valid only during the call). With LowerAscii the units are ASCII and
// are lower-cased here; otherwise they are already lower-cased. The words are
// those of the normalised text: "app", white space or hyphens, "store" become
// "appstore", and every run of characters other than a-z and 0-9 separates.
template <bool LowerAscii, typename Unit, typename OnWord>
void forEachWord(const Unit* s, qsizetype n, std::string& word, OnWord&& onWord) {
    auto at = [s](qsizetype k) -> char16_t {
        if constexpr (LowerAscii)
            return char16_t(kAsciiLower[std::size_t(static_cast<unsigned char>(s[k]))]);
        else
            return char16_t(s[k]);
    };
    word.clear();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = at(i);
        if (isWordChar(c)) {
            if (c == u'a' && i + 2 < n && at(i + 1) == u'p' && at(i + 2) == u'p') {
                qsizetype j = i + 3;
                while (j < n && (at(j) == u'-' || isPatternSpace(at(j)))) ++j;
                if (j + 5 <= n && at(j) == u's' && at(j + 1) == u't' && at(j + 2) == u'o' && at(j + 3) == u'r' &&
                    at(j + 4) == u'e') {
                    word += "appstore";
                    i = j + 5;
                    continue;
                }
            }
            word.push_back(char(c));
        } else if (!word.empty()) {
            onWord(std::string_view(word));
            word.clear();
        }
        ++i;
    }
    if (!word.empty()) {
        onWord(std::string_view(word));
        word.clear();
    }
}

// ASCII letters and digits, which make up words (upper-case ones lower-cased).
constexpr std::array<bool, 256> makeAlnumBytes() {
    std::array<bool, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[std::size_t(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[std::size_t(c)] = true;
    for (int c = '0'; c <= '9'; ++c) t[std::size_t(c)] = true;
    return t;
}
constexpr auto kAlnumByte = makeAlnumBytes();

inline bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The same words for ASCII text, without a pass per character where it can be
// helped: a run of lower-case letters and digits is handed out as a view into
// the text itself; only runs with upper-case letters are copied, and a run
// ending in "app" is checked for white space or hyphens and "store" after it,
// which join into one word.
template <typename OnWord>
void forEachWordOfAscii(const char* s, qsizetype n, std::string& word, OnWord&& onWord) {
    qsizetype i = 0;
    while (i < n) {
        while (i < n && !kAlnumByte[static_cast<unsigned char>(s[i])]) ++i;
        if (i >= n) break;
        const qsizetype start = i;
        bool upper = false;
        while (i < n && kAlnumByte[static_cast<unsigned char>(s[i])]) {
            upper |= isAsciiUpper(s[i]);
            ++i;
        }
        auto endsWithApp = [&](qsizetype from, qsizetype to) {
            return to - from >= 3 && kAsciiLower[std::size_t(s[to - 3])] == 'a' &&
                   kAsciiLower[std::size_t(s[to - 2])] == 'p' && kAsciiLower[std::size_t(s[to - 1])] == 'p';
        };
        if (!upper && !endsWithApp(start, i)) {
            onWord(std::string_view(s + start, std::size_t(i - start)));
            continue;
        }
        word.clear();
        for (qsizetype k = start; k < i; ++k) word.push_back(kAsciiLower[std::size_t(s[k])]);
        // "app", white space or hyphens, "store": one word that runs on.
        qsizetype runStart = start;
        while (endsWithApp(runStart, i)) {
            qsizetype j = i;
            while (j < n && (s[j] == '-' || s[j] == ' ' || (s[j] >= 9 && s[j] <= 13))) ++j;
            if (!(j + 5 <= n && kAsciiLower[std::size_t(s[j])] == 's' && kAsciiLower[std::size_t(s[j + 1])] == 't' &&
                  kAsciiLower[std::size_t(s[j + 2])] == 'o' && kAsciiLower[std::size_t(s[j + 3])] == 'r' &&
                  kAsciiLower[std::size_t(s[j + 4])] == 'e'))
                break;
            word += "store";
            i = j + 5;
            runStart = i;
            while (i < n && kAlnumByte[static_cast<unsigned char>(s[i])]) word.push_back(kAsciiLower[std::size_t(s[i++])]);
            if (i == runStart) break;
        }
        onWord(std::string_view(word));
    }
}

bool isAsciiBytes(QByteArrayView bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

template <typename OnWord>
void forEachWordOfText(const QString& text, std::string& word, OnWord&& onWord) {
    if (text::isAscii(text)) {
        // Narrow to bytes on the stack for short texts.
        char buffer[256];
        if (text.size() <= qsizetype(sizeof buffer)) {
            const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
            for (qsizetype k = 0; k < text.size(); ++k) buffer[k] = char(units[k]);
            forEachWordOfAscii(buffer, text.size(), word, onWord);
        } else {
            forEachWord<true>(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), word, onWord);
        }
        return;
    }
    const QString lowered = text::lowered(text);
    forEachWord<false>(reinterpret_cast<const char16_t*>(lowered.utf16()), lowered.size(), word, onWord);
}

template <typename OnWord>
void forEachWordOfUtf8(QByteArrayView utf8, std::string& word, OnWord&& onWord) {
    if (isAsciiBytes(utf8)) {
        forEachWordOfAscii(utf8.data(), utf8.size(), word, onWord);
        return;
    }
    forEachWordOfText(QString::fromUtf8(utf8), word, onWord);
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

inline quint64 load64(const char* p) {
    quint64 v;
    std::memcpy(&v, p, 8);
    return v;
}
inline quint64 load32(const char* p) {
    quint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::size_t hashWord(std::string_view s) {
    // Words are short ASCII texts: mix eight bytes at a time; the last, partial
    // group is read with overlapping loads, never byte by byte.
    constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15ull;
    const char* p = s.data();
    const std::size_t n = s.size();
    quint64 h = quint64(n) * kMultiplier;
    auto mix = [&](quint64 chunk) {
        h = (h ^ chunk) * kMultiplier;
        h ^= h >> 29;
    };
    if (n >= 8) {
        std::size_t k = 0;
        for (; k + 8 <= n; k += 8) mix(load64(p + k));
        if (k < n) mix(load64(p + n - 8));
    } else if (n >= 4) {
        mix((load32(p) << 32) | load32(p + n - 4));
    } else if (n > 0) {
        mix((quint64(quint8(p[0])) << 16) | (quint64(quint8(p[n / 2])) << 8) | quint64(quint8(p[n - 1])));
    }
    h *= kMultiplier;
    return std::size_t(h ^ (h >> 32));
}

QString joinedTags(const Skill& skill) { return skill.tags().join(QLatin1Char(' ')); }

}  // namespace

// ---------------------------------------------------------------------------
// Normalising and words

std::string SkillSearchIndex::normalizeToAscii(const QString& text) {
    std::string out;
    std::string word;
    forEachWordOfText(text, word, [&](std::string_view w) {
        if (!out.empty()) out.push_back(' ');
        out += w;
    });
    return out;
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

static double starBonus(qint64 stars) {
    // stars + 1 saturates at the largest 64-bit value instead of overflowing, so
    // a skill with the most stars representable still gets (nearly) the largest
    // bonus. Below -1 the logarithm is not a number, and at -1 it is minus
    // infinity: such a skill never scores above 0.
    const qint64 plusOne = stars == std::numeric_limits<qint64>::max() ? stars : stars + 1;
    return 20.0 * std::log10(double(plusOne));
}

double SkillSearchIndex::finalScore(qint64 base, qint64 stars) {
    double score = double(base);
    score += starBonus(stars);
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

namespace {

// Distinct words, numbered in the order they are first met. The words live back
// to back in one arena, so that comparing a candidate touches little memory;
// the open-addressing slots hold the high half of each word's hash.
class WordTable {
public:
    struct Slot {
        quint32 hash = 0;
        qint32 id = -1;
    };

    WordTable() : m_slots(1024), m_mask(m_slots.size() - 1) {}

    std::size_t size() const { return m_offset.size() - 1; }
    std::string_view word(std::size_t id) const {
        return std::string_view(m_arena.data() + m_offset[id], m_offset[id + 1] - m_offset[id]);
    }
    std::size_t arenaSize() const { return m_arena.size(); }
    const std::vector<Slot>& slots() const { return m_slots; }

    quint32 intern(std::string_view w) {
        const std::size_t h = hashWord(w);
        const auto high = quint32(h >> 32);
        std::size_t p = h & m_mask;
        while (m_slots[p].id >= 0) {
            if (m_slots[p].hash == high && word(std::size_t(m_slots[p].id)) == w) return quint32(m_slots[p].id);
            p = (p + 1) & m_mask;
        }
        const auto id = quint32(size());
        m_arena += w;
        m_offset.push_back(quint32(m_arena.size()));
        m_slots[p] = Slot{high, qint32(id)};
        if (size() * 2 > m_slots.size()) grow();
        return id;
    }

private:
    void grow() {
        std::vector<Slot> bigger(m_slots.size() * 2);
        const std::size_t mask = bigger.size() - 1;
        for (const Slot& old : m_slots) {
            if (old.id < 0) continue;
            std::size_t q = hashWord(word(std::size_t(old.id))) & mask;
            while (bigger[q].id >= 0) q = (q + 1) & mask;
            bigger[q] = old;
        }
        m_slots.swap(bigger);
        m_mask = mask;
    }

    std::string m_arena;
    std::vector<quint32> m_offset = {0};  // word k is m_arena[m_offset[k] .. m_offset[k + 1])
    std::vector<Slot> m_slots;
    std::size_t m_mask;
};

// The words of a range of documents: one (word, document << 4 | field bits)
// pair per distinct word of each document, with words numbered in the range's
// own table.
struct WordRange {
    qsizetype begin = 0, end = 0;
    WordTable words;
    std::vector<std::pair<quint32, quint32>> pairs;

    void collect(const QList<Skill>& skills) {
        std::vector<quint32> lastDocument;  // per word: document number + 1 of its last pair
        std::vector<quint32> lastPair;      // per word: index of that pair
        pairs.reserve(std::size_t(end - begin) * 32);
        std::string scratch;
        for (qsizetype i = begin; i < end; ++i) {
            const Skill& skill = skills[i];
            const auto document = quint32(i);
            quint8 bit = 0;
            auto addWord = [&](std::string_view w) {
                const quint32 word = words.intern(w);
                if (word >= lastDocument.size()) {
                    lastDocument.resize(word + 1, 0);
                    lastPair.resize(word + 1, 0);
                }
                if (lastDocument[word] == document + 1) {
                    pairs[lastPair[word]].second |= bit;
                } else {
                    lastDocument[word] = document + 1;
                    lastPair[word] = quint32(pairs.size());
                    pairs.emplace_back(word, (document << 4) | bit);
                }
            };
            bit = kName;
            forEachWordOfText(skill.name(), scratch, addWord);
            bit = kTags;
            // Joined, not one by one: "app" and "store" in neighbouring tags make one word.
            if (!skill.tags().isEmpty()) forEachWordOfText(joinedTags(skill), scratch, addWord);
            bit = kAuthor;
            forEachWordOfText(skill.authorHandle(), scratch, addWord);
            bit = kDescription;
            forEachWordOfUtf8(skill.descriptionUtf8(), scratch, addWord);
        }
    }
};

// Collation keys of the names of a range of documents.
struct NameKeyRange {
    qsizetype begin = 0, end = 0;
    std::vector<QCollatorSortKey> keys;

    void collect(const QList<Skill>& skills, const QLocale& locale) {
        QCollator collator{locale};
        keys.reserve(std::size_t(end - begin));
        for (qsizetype i = begin; i < end; ++i) keys.push_back(collator.sortKey(skills[i].name()));
    }
};

}  // namespace

Expected<std::shared_ptr<const SkillSearchIndex>> SkillSearchIndex::build(const QList<Skill>& skills) {
    using Result = Expected<std::shared_ptr<const SkillSearchIndex>>;
    std::shared_ptr<SkillSearchIndex> index(new SkillSearchIndex);
    SkillSearchIndex& idx = *index;
    idx.m_skills = skills;
    const qsizetype n = skills.size();
    if (n >= (qsizetype(1) << 28)) return Result::failure(QStringLiteral("The list is too large to index"));

    // The work falls in independent parts that run on the compute pool: the
    // words of each range of documents, the collation keys of each range of
    // names, and the id table. The calling thread takes part, so a build never
    // waits on a busy pool. The parts are then joined in list order.
    constexpr qsizetype kRange = 8192;
    std::vector<WordRange> wordRanges;
    std::vector<NameKeyRange> nameRanges;
    for (qsizetype begin = 0; begin < n; begin += kRange) {
        const qsizetype end = std::min(n, begin + kRange);
        wordRanges.emplace_back();
        wordRanges.back().begin = begin;
        wordRanges.back().end = end;
        nameRanges.push_back(NameKeyRange{begin, end, {}});
    }
    std::optional<QString> duplicate;
    const QLocale locale;  // the caller's current locale, for every part
    std::vector<std::function<void()>> parts;
    parts.emplace_back([&] {
        std::size_t capacity = 16;
        while (capacity < std::size_t(n) * 2) capacity *= 2;
        idx.m_idSlots.assign(capacity, IdSlot{});
        const std::size_t mask = capacity - 1;
        idx.m_stars.resize(std::size_t(n));
        idx.m_starBonus.resize(std::size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            const Skill& skill = skills[i];
            const size_t h = qHash(QStringView(skill.id()));
            std::size_t p = h & mask;
            while (idx.m_idSlots[p].position >= 0) {
                const IdSlot& slot = idx.m_idSlots[p];
                if (slot.hash == h && skills[slot.position].id() == skill.id()) {
                    duplicate = QStringLiteral("Duplicate skill id \"%1\" in the list").arg(skill.id());
                    return;
                }
                p = (p + 1) & mask;
            }
            idx.m_idSlots[p] = IdSlot{h, qint32(i)};
            idx.m_stars[std::size_t(i)] = skill.stars();
            idx.m_starBonus[std::size_t(i)] = starBonus(skill.stars());
        }
    });
    for (WordRange& range : wordRanges) parts.emplace_back([&range, &skills] { range.collect(skills); });
    for (NameKeyRange& range : nameRanges)
        parts.emplace_back([&range, &skills, &locale] { range.collect(skills, locale); });
    if (parts.size() <= 3) {
        for (auto& part : parts) part();
    } else {
        QtConcurrent::blockingMap(async::computePool(), parts, [](const std::function<void()>& part) { part(); });
    }
    if (duplicate) return Result::failure(*duplicate);

    // One table of every word; each range's words mapped to it, in list order.
    WordTable vocabulary;
    std::size_t pairCount = 0;
    std::vector<std::vector<quint32>> globalIds(wordRanges.size());
    for (std::size_t r = 0; r < wordRanges.size(); ++r) {
        const WordTable& local = wordRanges[r].words;
        globalIds[r].resize(local.size());
        for (std::size_t w = 0; w < local.size(); ++w) globalIds[r][w] = vocabulary.intern(local.word(w));
        pairCount += wordRanges[r].pairs.size();
    }

    // Compressed rows: documents within a word stay in list order.
    const std::size_t wordCount = vocabulary.size();
    idx.m_postingStart.assign(wordCount + 1, 0);
    for (std::size_t r = 0; r < wordRanges.size(); ++r)
        for (const auto& p : wordRanges[r].pairs) ++idx.m_postingStart[globalIds[r][p.first] + 1];
    std::partial_sum(idx.m_postingStart.begin(), idx.m_postingStart.end(), idx.m_postingStart.begin());
    idx.m_postings.resize(pairCount);
    {
        std::vector<quint32> fill(idx.m_postingStart.begin(), idx.m_postingStart.end() - 1);
        for (std::size_t r = 0; r < wordRanges.size(); ++r) {
            for (const auto& p : wordRanges[r].pairs) idx.m_postings[fill[globalIds[r][p.first]]++] = p.second;
            std::vector<std::pair<quint32, quint32>>().swap(wordRanges[r].pairs);
        }
    }

    // The vocabulary as one text, for finding the words that hold a given part:
    // "\nword\nword\n...", with the offset of each word's first letter.
    idx.m_vocabulary.reserve(vocabulary.arenaSize() + wordCount + 1);
    idx.m_vocabulary.push_back('\n');
    idx.m_wordStart.reserve(wordCount + 1);
    for (std::size_t k = 0; k < wordCount; ++k) {
        idx.m_wordStart.push_back(quint32(idx.m_vocabulary.size()));
        idx.m_vocabulary += vocabulary.word(k);
        idx.m_vocabulary.push_back('\n');
    }
    idx.m_wordStart.push_back(quint32(idx.m_vocabulary.size()));
    idx.m_wordSlots.assign(vocabulary.slots().size(), -1);
    for (std::size_t k = 0; k < vocabulary.slots().size(); ++k) idx.m_wordSlots[k] = vocabulary.slots()[k].id;

    // Rank of each name in the locale's order (equal names, equal rank), so that
    // ties on score and stars are broken by one integer comparison.
    {
        auto keyOf = [&](quint32 i) -> const QCollatorSortKey& {
            return nameRanges[i / kRange].keys[i % kRange];
        };
        std::vector<quint32> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            const int c = keyOf(a).compare(keyOf(b));
            return c != 0 ? c < 0 : a < b;
        });
        idx.m_nameOrder.assign(std::size_t(n), 0);
        quint32 rankValue = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k > 0 && keyOf(order[k - 1]).compare(keyOf(order[k])) != 0) ++rankValue;
            idx.m_nameOrder[order[k]] = rankValue;
        }
        std::vector<NameKeyRange>().swap(nameRanges);
    }
    // The order of the skills by stars (descending), name and list position:
    // how skills of equal points rank against each other.
    idx.m_byOrder.resize(std::size_t(n));
    std::iota(idx.m_byOrder.begin(), idx.m_byOrder.end(), 0u);
    std::sort(idx.m_byOrder.begin(), idx.m_byOrder.end(), [&](quint32 a, quint32 b) {
        if (idx.m_stars[a] != idx.m_stars[b]) return idx.m_stars[a] > idx.m_stars[b];
        if (idx.m_nameOrder[a] != idx.m_nameOrder[b]) return idx.m_nameOrder[a] < idx.m_nameOrder[b];
        return a < b;
    });
    idx.m_orderOf.resize(std::size_t(n));
    for (std::size_t k = 0; k < idx.m_byOrder.size(); ++k) idx.m_orderOf[idx.m_byOrder[k]] = quint32(k);
    return std::shared_ptr<const SkillSearchIndex>(std::move(index));
}

int SkillSearchIndex::documentOf(const QString& id) const {
    if (m_idSlots.empty()) return -1;
    const size_t h = qHash(QStringView(id));
    const std::size_t mask = m_idSlots.size() - 1;
    for (std::size_t p = h & mask; m_idSlots[p].position >= 0; p = (p + 1) & mask) {
        const IdSlot& slot = m_idSlots[p];
        if (slot.hash == h && m_skills[slot.position].id() == id) return slot.position;
    }
    return -1;
}

bool SkillSearchIndex::contains(const QString& id) const { return documentOf(id) >= 0; }

std::optional<SkillSearchIndex::SearchDocument> SkillSearchIndex::document(const QString& id) const {
    const int document = documentOf(id);
    if (document < 0) return std::nullopt;
    return makeDocument(m_skills[document]);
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
    qint64 base;  // points before the star bonus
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
    // Per-document scratch, kept between searches and reset as it is used.
    struct Scratch {
        qint64 sum = 0;
        qint32 matched = 0;
        quint8 mask = 0;  // low bits: whole-word fields; high bits: part-of-word fields
    };
    thread_local std::vector<Scratch> scratch;
    thread_local std::vector<quint32> touched;
    thread_local std::vector<quint32> candidates;
    thread_local std::vector<int> parts;
    if (scratch.size() < n) scratch.assign(n, Scratch{});
    candidates.clear();

    for (const auto& [word, multiplicity] : distinct) {
        touched.clear();
        auto visit = [&](int w, int shift) {
            const quint32* p = m_postings.data() + m_postingStart[std::size_t(w)];
            const quint32* end = m_postings.data() + m_postingStart[std::size_t(w) + 1];
            for (; p != end; ++p) {
                const quint32 d = *p >> 4;
                Scratch& sc = scratch[d];
                if (sc.mask == 0) touched.push_back(d);
                sc.mask |= quint8((*p & 15) << shift);
            }
        };
        const int exact = wordId(word);
        if (exact >= 0) visit(exact, 0);
        if (word.size() >= 3) {
            wordsContaining(word, parts);
            for (int w : parts) visit(w, 4);
        }
        for (quint32 d : touched) {
            Scratch& sc = scratch[d];
            const int score = kScoreTable[sc.mask & 15][sc.mask >> 4];
            sc.mask = 0;
            if (score <= 0) continue;
            if (sc.matched == 0) candidates.push_back(d);
            sc.sum += qint64(score) * multiplicity;
            sc.matched += multiplicity;
        }
    }

    const qint64 wordCount = qint64(tokens.size());
    std::vector<Candidate> out;
    out.reserve(candidates.size());
    for (quint32 d : candidates) {
        Scratch& sc = scratch[d];
        const bool all = sc.matched == wordCount;
        const qint64 base = all ? sc.sum + kAllMatchedBonus : sc.sum - kUnmatchedPenalty * (wordCount - sc.matched);
        sc = Scratch{};
        // The same arithmetic as finalScore(), with the star bonus computed once
        // per skill when the index was built.
        double score = double(base);
        score += m_starBonus[d];
        if (m_stars[d] <= 3) score -= kFewStarsPenalty;
        // Only a score above 0 is kept; NaN fails this test too.
        if (score > 0) out.push_back(Candidate{d, Rank{score, all}, base});
    }
    return out;
}

// The records at `positions` of `skills`, in that order. Copying a record
// touches its shared block; for large results the copies are made in list order,
// which follows memory order, and dropped into their places.
static QList<Skill> gather(const QList<Skill>& skills, const std::vector<qsizetype>& positions) {
    QList<Skill> result;
    if (positions.size() * 16 < std::size_t(skills.size())) {
        result.reserve(qsizetype(positions.size()));
        for (qsizetype p : positions) result.append(skills[p]);
        return result;
    }
    std::vector<qint32> placeOf(std::size_t(skills.size()), -1);
    for (std::size_t k = 0; k < positions.size(); ++k) placeOf[std::size_t(positions[k])] = qint32(k);
    result.resize(qsizetype(positions.size()));
    Skill* out = result.data();
    const Skill* in = skills.constData();
    for (std::size_t p = 0; p < placeOf.size(); ++p) {
        if (placeOf[p] >= 0) out[placeOf[p]] = in[p];
    }
    return result;
}

// Place key of a match of the indexed list: "matched every word" in the top
// bit, then descending score (kept scores are positive, so their bit patterns
// order like the numbers and the sign bit is free), then the document's order.
static SkillSearchIndex::RankedMatch rankedMatchOf(quint32 document, const SkillSearchIndex::Rank& rank,
                                                   quint32 order) {
    constexpr quint64 kTopBit = quint64(1) << 63;
    const quint64 scoreBits = std::bit_cast<quint64>(rank.score);
    return SkillSearchIndex::RankedMatch{document, (rank.matchedAll ? 0 : kTopBit) | (~scoreBits & ~kTopBit), order};
}

std::optional<std::vector<SkillSearchIndex::RankedMatch>> SkillSearchIndex::rankedMatches(
    const QString& query, const QList<Skill>& skills) const {
    if (skills.constData() != m_skills.constData() || skills.size() != m_skills.size()) return std::nullopt;
    const QStringList tokens = queryTokens(query);
    if (tokens.isEmpty()) return std::nullopt;
    std::vector<std::string> words;
    words.reserve(std::size_t(tokens.size()));
    for (const QString& t : tokens) words.push_back(t.toStdString());
    const std::vector<Candidate> found = collect(words);
    std::vector<RankedMatch> matches;
    matches.reserve(found.size());
    for (const Candidate& c : found) matches.push_back(rankedMatchOf(c.document, c.rank, m_orderOf[c.document]));
    return matches;
}

QList<Skill> SkillSearchIndex::search(const QString& query, const QList<Skill>& skills) const {
    return search(query, skills, -1);
}

QList<Skill> SkillSearchIndex::search(const QString& query, const QList<Skill>& skills, qsizetype limit) const {
    const QStringList tokens = queryTokens(query);
    if (tokens.isEmpty()) return limit < 0 || limit >= skills.size() ? skills : skills.first(limit);
    // How many of the best are wanted.
    auto wanted = [limit](std::size_t available) {
        return limit < 0 ? available : std::min(available, std::size_t(limit));
    };
    std::vector<std::string> words;
    words.reserve(std::size_t(tokens.size()));
    for (const QString& t : tokens) words.push_back(t.toStdString());

    std::vector<Candidate> found = collect(words);
    // Nothing matched (an empty index included, whose bucket range below would
    // have no bounds).
    if (found.empty()) return {};

    struct Entry {
        qsizetype position;  // in the given list
        Rank rank;
        qint64 stars;        // of the given skill
        quint32 nameRank;
    };
    std::vector<Entry> entries;
    bool namesMatchIndex = true;

    const bool sameList = skills.constData() == m_skills.constData() && skills.size() == m_skills.size();
    if (!sameList) {
        // Another list (filtered, or newer than the index): walk it in order and
        // look each skill up by id.
        std::vector<qint32> rankSlot(std::size_t(m_skills.size()), -1);
        for (std::size_t k = 0; k < found.size(); ++k) rankSlot[found[k].document] = qint32(k);
        for (qsizetype i = 0; i < skills.size(); ++i) {
            const Skill& skill = skills[i];
            const int document = documentOf(skill.id());
            if (document < 0) continue;
            const qint32 slot = rankSlot[std::size_t(document)];
            if (slot < 0) continue;
            if (skill.name() != m_skills[document].name()) namesMatchIndex = false;
            entries.push_back(Entry{i, found[std::size_t(slot)].rank, skill.stars(), m_nameOrder[std::size_t(document)]});
        }
    }

    // Order: skills that matched every word first; then score and stars, both
    // descending; then name in the locale's order; then position in the given
    // list.
    std::vector<qsizetype> ordered;  // positions in the given list, best first
    ordered.reserve(sameList ? found.size() : entries.size());
    if (sameList) {
        // Here position is the document, so stars, name and position together are
        // the document's precomputed order, and the order is (matched every word,
        // score, document order).
        //
        // Within one group of equal points (same base, same "matched every word")
        // the score only grows with the stars, so the group is already in order
        // when it is taken in document order. Large result sets are therefore
        // bucketed by group in one pass over the documents in order, and the few
        // groups merged; small ones are simply sorted.
        struct Key {
            quint64 rank;   // "matched every word" in the top bit, then descending score
            quint32 order;  // document order
            bool operator<(const Key& o) const { return rank != o.rank ? rank < o.rank : order < o.order; }
        };
        auto keyOf = [&](quint32 document, const Rank& rank) {
            const RankedMatch m = rankedMatchOf(document, rank, m_orderOf[document]);
            return Key{m.rank, m.order};
        };
        if (found.size() * 16 < m_byOrder.size()) {
            std::vector<Key> keys;
            keys.reserve(found.size());
            for (const Candidate& c : found) keys.push_back(keyOf(c.document, c.rank));
            const auto best = keys.begin() + std::ptrdiff_t(wanted(keys.size()));
            std::partial_sort(keys.begin(), best, keys.end());
            for (auto it = keys.begin(); it != best; ++it) ordered.push_back(qsizetype(m_byOrder[it->order]));
        } else {
            // Group number of each candidate by (matched every word, base).
            qint64 minBase = std::numeric_limits<qint64>::max(), maxBase = std::numeric_limits<qint64>::min();
            for (const Candidate& c : found) {
                minBase = std::min(minBase, c.base);
                maxBase = std::max(maxBase, c.base);
            }
            const auto span = std::size_t(maxBase - minBase + 1);
            thread_local std::vector<qint32> groupOf;  // per document, -1 when not found
            thread_local std::vector<Rank> ranks;      // per found document
            if (groupOf.size() < m_byOrder.size()) {
                groupOf.assign(m_byOrder.size(), -1);
                ranks.resize(m_byOrder.size());
            }
            std::vector<qint32> groupIndex(span * 2, -1);
            std::vector<std::vector<quint32>> groups;
            for (const Candidate& c : found) {
                qint32& g = groupIndex[std::size_t(c.base - minBase) * 2 + (c.rank.matchedAll ? 1 : 0)];
                if (g < 0) {
                    g = qint32(groups.size());
                    groups.emplace_back();
                }
                groupOf[c.document] = g;
                ranks[c.document] = c.rank;
            }
            for (quint32 d : m_byOrder) {
                const qint32 g = groupOf[d];
                if (g < 0) continue;
                groups[std::size_t(g)].push_back(d);
                groupOf[d] = -1;
            }
            // Merge the groups by their heads.
            struct Head {
                Key key;
                std::size_t group, next;
            };
            auto later = [](const Head& a, const Head& b) { return b.key < a.key; };
            auto headOf = [&](std::size_t g, std::size_t at) {
                const quint32 d = groups[g][at];
                return Head{keyOf(d, ranks[d]), g, at + 1};
            };
            std::vector<Head> heap;
            for (std::size_t g = 0; g < groups.size(); ++g) heap.push_back(headOf(g, 0));
            std::make_heap(heap.begin(), heap.end(), later);
            const std::size_t count = wanted(found.size());
            while (!heap.empty() && ordered.size() < count) {
                std::pop_heap(heap.begin(), heap.end(), later);
                Head& h = heap.back();
                ordered.push_back(qsizetype(m_byOrder[h.key.order]));
                if (h.next < groups[h.group].size()) {
                    h = headOf(h.group, h.next);
                    std::push_heap(heap.begin(), heap.end(), later);
                } else {
                    heap.pop_back();
                }
            }
        }
    } else if (namesMatchIndex && skills.size() < (qsizetype(1) << 32)) {
        // Another list: the same keys, with stars and position of the given list.
        struct Key {
            quint64 score, stars, rest;
            bool operator<(const Key& o) const {
                if (score != o.score) return score < o.score;
                if (stars != o.stars) return stars < o.stars;
                return rest < o.rest;
            }
        };
        constexpr quint64 kTopBit = quint64(1) << 63;
        std::vector<Key> keys;
        keys.reserve(entries.size());
        for (const Entry& e : entries) {
            const quint64 scoreBits = std::bit_cast<quint64>(e.rank.score);
            keys.push_back(Key{(e.rank.matchedAll ? 0 : kTopBit) | (~scoreBits & ~kTopBit),
                               ~(quint64(e.stars) ^ kTopBit),
                               (quint64(e.nameRank) << 32) | quint64(e.position)});
        }
        const auto best = keys.begin() + std::ptrdiff_t(wanted(keys.size()));
        std::partial_sort(keys.begin(), best, keys.end());
        for (auto it = keys.begin(); it != best; ++it) ordered.push_back(qsizetype(it->rest & 0xFFFFFFFFu));
    } else {
        const auto best = entries.begin() + std::ptrdiff_t(wanted(entries.size()));
        std::partial_sort(entries.begin(), best, entries.end(), [&](const Entry& a, const Entry& b) {
            if (a.rank.matchedAll != b.rank.matchedAll) return a.rank.matchedAll;
            if (a.rank.score != b.rank.score) return a.rank.score > b.rank.score;
            if (a.stars != b.stars) return a.stars > b.stars;
            if (int c = text::localeCompare(skills[a.position].name(), skills[b.position].name())) return c < 0;
            return a.position < b.position;
        });
        for (auto it = entries.begin(); it != best; ++it) ordered.push_back(it->position);
    }
    return gather(skills, ordered);
}

}  // namespace velmora
