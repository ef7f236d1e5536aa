#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <QMetaType>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace velmora {

// The fields of a skill record in declaration order, which is also the order of
// equality and hashing. Columns: number, kind, name, setter, storage.
// Kinds: Text and Tags and Int are required in a file; Opt* may be absent.
// Storage: Inline fields live in the record itself, as QString, for the fields
// that searches, sorts and filters read often. Cold fields (long texts read only
// for display and installing) share one UTF-8 block per record and are returned
// by value. Extra fields (trending, X, installed and attribution data) live in a
// block that exists only when one of them is present. A catalog of 100,000
// skills so stays within a few times the size of its file.
#define VELMORA_SKILL_FIELDS(X)                                      \
    X(1, Text, id, setId, Inline)                                    \
    X(2, Text, name, setName, Inline)                                \
    X(3, Text, description, setDescription, Cold)                  \
    X(4, Text, githubUrl, setGithubUrl, Cold)                      \
    X(5, Text, installCmd, setInstallCmd, Cold)                    \
    X(6, Text, authorHandle, setAuthorHandle, Inline)                \
    X(7, Tags, tags, setTags, Inline)                                \
    X(8, OptText, readmeSnippet, setReadmeSnippet, Cold)           \
    X(9, Int, stars, setStars, Inline)                               \
    X(10, Text, lastUpdated, setLastUpdated, Inline)                 \
    X(11, Text, firstSeen, setFirstSeen, Inline)                     \
    X(12, OptText, skillMdSha, setSkillMdSha, Cold)                \
    X(13, OptInt, installs, setInstalls, Extra)                      \
    X(14, OptInt, trendingRank, setTrendingRank, Extra)              \
    X(15, OptText, trendingSource, setTrendingSource, Extra)         \
    X(16, OptText, origin, setOrigin, Extra)                         \
    X(17, OptBool, isSymlink, setIsSymlink, Extra)                   \
    X(18, OptBool, isLocalOnly, setIsLocalOnly, Extra)               \
    X(19, OptText, publisherHandle, setPublisherHandle, Extra)       \
    X(20, OptText, publisherRepo, setPublisherRepo, Extra)           \
    X(21, OptText, provenanceType, setProvenanceType, Extra)         \
    X(22, OptText, authorConfidence, setAuthorConfidence, Extra)     \
    X(23, OptText, sourceTag, setSourceTag, Extra)                   \
    X(24, OptText, sourceUrl, setSourceUrl, Extra)                   \
    X(25, OptText, tweetUrl, setTweetUrl, Extra)                     \
    X(26, OptInt, tweetLikes, setTweetLikes, Extra)                  \
    X(27, OptInt, tweetRetweets, setTweetRetweets, Extra)            \
    X(28, OptInt, tweetReplies, setTweetReplies, Extra)              \
    X(29, OptInt, tweetViews, setTweetViews, Extra)                  \
    X(30, OptText, tweetAuthorHandle, setTweetAuthorHandle, Extra)   \
    X(31, OptText, tweetAuthorName, setTweetAuthorName, Extra)       \
    X(32, OptText, tweetPostedAt, setTweetPostedAt, Extra)           \
    X(33, OptText, tweetText, setTweetText, Extra)

namespace skillfield {
using Text = QString;
using Tags = QStringList;
using Int = qint64;
using OptText = std::optional<QString>;
using OptInt = std::optional<qint64>;
using OptBool = std::optional<bool>;
}  // namespace skillfield

class SkillData;

// The one record in which every list carries a skill (catalog, trending, X,
// installed, pasted). A value type: copies share their data until one of them is
// changed, so lists of records copy cheaply.
class Skill {
public:
    Skill();
    Skill(const Skill&);
    Skill(Skill&&) noexcept;
    Skill& operator=(const Skill&);
    Skill& operator=(Skill&&) noexcept;
    ~Skill();

#define VELMORA_DECLARE_ACCESSORS(num, kind, name, setter, storage) VELMORA_DECLARE_ACCESSORS_##storage(kind, name, setter)
#define VELMORA_DECLARE_ACCESSORS_Inline(kind, name, setter) \
    const skillfield::kind& name() const;                   \
    void setter(skillfield::kind value);
#define VELMORA_DECLARE_ACCESSORS_Extra(kind, name, setter) VELMORA_DECLARE_ACCESSORS_Inline(kind, name, setter)
#define VELMORA_DECLARE_ACCESSORS_Cold(kind, name, setter) \
    skillfield::kind name() const;                        \
    void setter(const skillfield::kind& value);
    VELMORA_SKILL_FIELDS(VELMORA_DECLARE_ACCESSORS)
#undef VELMORA_DECLARE_ACCESSORS_Cold
#undef VELMORA_DECLARE_ACCESSORS_Extra
#undef VELMORA_DECLARE_ACCESSORS_Inline
#undef VELMORA_DECLARE_ACCESSORS

    // All 33 fields equal: texts as texts, tags element by element in order, an
    // optional equal when both are absent or both present and equal.
    bool operator==(const Skill& other) const;
    bool operator!=(const Skill& other) const { return !(*this == other); }

    // "by @handle" for a non-empty author handle; otherwise "via @publisher" for a
    // non-empty publisher handle whose provenance is exactly "catalog" or
    // "repackaged"; otherwise none.
    std::optional<QString> discoverAttributionText() const;

    // Sets the five long text fields (description, githubUrl, installCmd,
    // readmeSnippet, skillMdSha) from valid UTF-8 in one step; for decoders. An
    // absent optional stays absent; an absent required text is empty.
    struct ColdFieldsUtf8 {
        std::string_view description, githubUrl, installCmd;
        std::optional<std::string_view> readmeSnippet, skillMdSha;
    };
    void setColdFieldsUtf8(const ColdFieldsUtf8& fields);
    // The description's UTF-8 bytes, without a conversion; valid while the
    // record is unchanged.
    QByteArrayView descriptionUtf8() const;
    // The same for the repository address.
    QByteArrayView githubUrlUtf8() const;

    // True when both records share the same storage (a cheap identity test).
    bool sharesDataWith(const Skill& other) const { return d == other.d; }

private:
    QSharedDataPointer<SkillData> d;
};

size_t qHash(const Skill& skill, size_t seed = 0) noexcept;

// One row of the trending feed.
struct TrendingEntry {
    QString id;
    qint64 installs = 0;
    qint64 trendingRank = 0;
    QString trendingSource;

    bool operator==(const TrendingEntry&) const = default;
};

size_t qHash(const TrendingEntry& entry, size_t seed = 0) noexcept;

// Converts a catalog file's object key to the field name it fills: leading and
// trailing underscores kept, inner underscore runs split words, the first word
// lower-cased and each further word capitalised ("github_url" -> "githubUrl",
// "GitHub_URL" -> "githubUrl"). A key without inner underscores is unchanged.
QString convertKeyFromSnakeCase(const QString& key);

}  // namespace velmora

Q_DECLARE_METATYPE(velmora::Skill)
