// Skill records, the catalog key conversion, strict decoding and the
// attribution text.

#include "CatalogDecoder.h"
#include "Skill.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <limits>

using namespace velmora;

namespace {

QByteArray skillJson(const QByteArray& extra = {}, const QByteArray& without = {}) {
    QList<std::pair<QByteArray, QByteArray>> fields = {
        {"id", "\"a/b/c\""},          {"name", "\"PDF Tools\""},       {"description", "\"Work with PDFs\""},
        {"github_url", "\"https://github.com/a/b\""}, {"install_cmd", "\"git clone x\""},
        {"author_handle", "\"alice\""}, {"tags", "[\"pdf\", \"docs\"]"}, {"stars", "9"},
        {"last_updated", "\"2026-01-02T03:04:05Z\""}, {"first_seen", "\"2025-01-02T03:04:05Z\""},
    };
    QByteArray body;
    for (const auto& [key, value] : fields) {
        if (key == without) continue;
        if (!body.isEmpty()) body += ",";
        body += "\"" + key + "\":" + value;
    }
    if (!extra.isEmpty()) body += "," + extra;
    return "{" + body + "}";
}

QByteArray list(const QByteArray& element) { return "[" + element + "]"; }

}  // namespace

TEST(CatalogDecoding, DecodesEveryFieldInFileOrder) {
    const QByteArray bytes = "[" + skillJson() + "," +
                             skillJson("\"readme_snippet\":\"hi\",\"skill_md_sha\":\"abc\",\"installs\":5,"
                                       "\"trending_rank\":2,\"trending_source\":\"dir\",\"origin\":\"Claude\","
                                       "\"is_symlink\":true,\"is_local_only\":false,\"publisher_handle\":\"p\","
                                       "\"publisher_repo\":\"r\",\"provenance_type\":\"catalog\","
                                       "\"author_confidence\":\"high\",\"source_tag\":\"t\",\"source_url\":\"u\","
                                       "\"tweet_url\":\"tw\",\"tweet_likes\":10,\"tweet_retweets\":11,"
                                       "\"tweet_replies\":12,\"tweet_views\":13,\"tweet_author_handle\":\"h\","
                                       "\"tweet_author_name\":\"n\",\"tweet_posted_at\":\"d\",\"tweet_text\":\"x\"")
                                 .replace("\"a/b/c\"", "\"second\"") +
                             "]";
    auto decoded = catalog::decodeSkills(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    ASSERT_EQ(decoded->size(), 2);
    const Skill& first = decoded->at(0);
    EXPECT_EQ(first.id(), "a/b/c");
    EXPECT_EQ(first.githubUrl(), "https://github.com/a/b");
    EXPECT_EQ(first.tags(), QStringList({"pdf", "docs"}));
    EXPECT_EQ(first.stars(), 9);
    EXPECT_FALSE(first.readmeSnippet().has_value());
    EXPECT_FALSE(first.installs().has_value());

    const Skill& second = decoded->at(1);
    EXPECT_EQ(second.id(), "second");
    EXPECT_EQ(second.readmeSnippet(), QString("hi"));
    EXPECT_EQ(second.installs(), 5);
    EXPECT_EQ(second.trendingRank(), 2);
    EXPECT_EQ(second.isSymlink(), true);
    EXPECT_EQ(second.isLocalOnly(), false);
    EXPECT_EQ(second.tweetLikes(), 10);
    EXPECT_EQ(second.tweetViews(), 13);
    EXPECT_EQ(second.tweetText(), QString("x"));
    EXPECT_EQ(second.provenanceType(), QString("catalog"));
}

TEST(CatalogDecoding, AcceptsWhatTheRulesAllow) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty array", "[]"},
        {"unknown key ignored", list(skillJson("\"colour\":{\"deep\":[1,2,null]}"))},
        {"optional null", list(skillJson("\"readme_snippet\":null"))},
        {"empty tags", list(skillJson().replace("[\"pdf\", \"docs\"]", "[]"))},
        {"camel-case keys", list(skillJson().replace("github_url", "githubUrl"))},
        {"mixed-case key", list(skillJson().replace("github_url", "GitHub_URL"))},
        {"whole number written with a fraction", list(skillJson().replace("\"stars\":9", "\"stars\":9.0"))},
        {"largest 64-bit stars", list(skillJson().replace("\"stars\":9", "\"stars\":9223372036854775807"))},
        {"smallest 64-bit stars", list(skillJson().replace("\"stars\":9", "\"stars\":-9223372036854775808"))},
    };
    for (const Case& c : cases) {
        auto decoded = catalog::decodeSkills(c.bytes);
        EXPECT_TRUE(decoded.ok()) << c.what << ": " << decoded.error().toStdString();
    }
    auto camel = catalog::decodeSkills(list(skillJson().replace("github_url", "GitHub_URL")));
    ASSERT_TRUE(camel.ok());
    EXPECT_EQ(camel->at(0).githubUrl(), "https://github.com/a/b");
    auto largest = catalog::decodeSkills(list(skillJson().replace("\"stars\":9", "\"stars\":9223372036854775807")));
    ASSERT_TRUE(largest.ok());
    EXPECT_EQ(largest->at(0).stars(), std::numeric_limits<qint64>::max());
}

TEST(CatalogDecoding, FailsTheWholeFileAndSaysWhere) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* mentions;  // part of the description
    };
    const QByteArray good = skillJson();
    const Case cases[] = {
        {"not JSON", "[{\"id\":", "not valid JSON"},
        {"trailing garbage", "[] x", "not valid JSON"},
        {"top level object", "{}", "array"},
        {"element not an object", "[" + good + ", 5]", "element 1"},
        {"missing tags", list(skillJson({}, "tags")), "tags"},
        {"null tags", list(skillJson().replace("[\"pdf\", \"docs\"]", "null")), "tags"},
        {"missing stars", list(skillJson({}, "stars")), "stars"},
        {"missing last_updated", list(skillJson({}, "last_updated")), "last_updated"},
        {"missing first_seen", list(skillJson({}, "first_seen")), "first_seen"},
        {"fractional stars", list(skillJson().replace("\"stars\":9", "\"stars\":9.5")), "stars"},
        {"stars as a string", list(skillJson().replace("\"stars\":9", "\"stars\":\"9\"")), "stars"},
        {"stars beyond 64 bits", list(skillJson().replace("\"stars\":9", "\"stars\":9223372036854775808")), "stars"},
        {"stars as a huge float", list(skillJson().replace("\"stars\":9", "\"stars\":1e19")), "stars"},
        {"is_symlink as 1", list(skillJson("\"is_symlink\":1")), "is_symlink"},
        {"is_symlink as a string", list(skillJson("\"is_symlink\":\"true\"")), "is_symlink"},
        {"tag that is a number", list(skillJson().replace("[\"pdf\", \"docs\"]", "[\"pdf\", 3]")), "tags"},
        {"name as a number", list(skillJson().replace("\"PDF Tools\"", "7")), "name"},
        {"ID key does not fill id", list(skillJson().replace("\"id\":", "\"ID\":")), "\"id\""},
    };
    for (const Case& c : cases) {
        auto decoded = catalog::decodeSkills(c.bytes);
        ASSERT_FALSE(decoded.ok()) << c.what;
        EXPECT_TRUE(decoded.error().contains(QLatin1String(c.mentions))) << c.what << ": " << decoded.error().toStdString();
    }
    // The description points at the element and the key.
    auto bad = catalog::decodeSkills("[" + good + "," + good + "," + skillJson().replace("\"stars\":9", "\"stars\":true") + "]");
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().contains("element 2")) << bad.error().toStdString();
    EXPECT_TRUE(bad.error().contains("\"stars\"")) << bad.error().toStdString();
}

TEST(CatalogDecoding, TrendingRows) {
    auto decoded = catalog::decodeTrendingEntries(
        R"([{"id":"a","installs":5,"trending_rank":1,"trending_source":"dir"},
            {"id":"b","installs":7,"trendingRank":2,"trendingSource":"dir"}])");
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    ASSERT_EQ(decoded->size(), 2);
    EXPECT_EQ(decoded->at(0), (TrendingEntry{"a", 5, 1, "dir"}));
    EXPECT_EQ(decoded->at(1).trendingRank, 2);

    auto missingSource = catalog::decodeTrendingEntries(R"([{"id":"a","installs":5,"trending_rank":1}])");
    ASSERT_FALSE(missingSource.ok());
    EXPECT_TRUE(missingSource.error().contains("trending_source")) << missingSource.error().toStdString();
    EXPECT_FALSE(catalog::decodeTrendingEntries(R"([{"id":"a","installs":"5","trending_rank":1,"trending_source":"d"}])").ok());
}

TEST(CatalogDecoding, TheBuiltInCatalogDecodes) {
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR) + "/resources/catalog/skills.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto decoded = catalog::decodeSkills(file.readAll());
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_GT(decoded->size(), 300);
    QSet<QString> ids;
    for (const Skill& s : decoded.value()) ids.insert(s.id());
    EXPECT_EQ(ids.size(), decoded->size());
}

TEST(SkillRecord, EqualityAndHashCoverEveryField) {
    Skill a;
    a.setId("x");
    a.setTags({"one", "two"});
    Skill b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    b.setTags({"two", "one"});
    EXPECT_NE(a, b) << "tag order matters";

    // Absent and present-but-empty optionals differ; so do values of late fields.
    Skill c = a;
    c.setTweetText(QString());
    EXPECT_NE(a, c);
    EXPECT_NE(qHash(a), qHash(c));
    Skill d = a;
    d.setTweetText(std::nullopt);
    EXPECT_EQ(a, d) << "setting an absent value keeps the record equal";
    EXPECT_EQ(qHash(a), qHash(d));

    Skill e = a;
    e.setInstalls(0);
    EXPECT_NE(a, e);
    Skill f = e;
    f.setInstalls(std::nullopt);
    EXPECT_EQ(a, f) << "an extras block whose fields are all absent equals no block";
    EXPECT_EQ(qHash(a), qHash(f));

    // Copies are independent values.
    Skill g = a;
    g.setName("changed");
    EXPECT_EQ(a.name(), "");
}

TEST(SkillRecord, KeyConversion) {
    const std::pair<const char*, const char*> cases[] = {
        {"github_url", "githubUrl"},
        {"tweet_author_handle", "tweetAuthorHandle"},
        {"githubUrl", "githubUrl"},
        {"GitHub_URL", "githubUrl"},
        {"ID", "ID"},
        {"_private_key_", "_privateKey_"},
        {"__", "__"},
        {"a__b", "aB"},
        {"name", "name"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(convertKeyFromSnakeCase(in), QString(out)) << in;
}

TEST(SkillRecord, DiscoverAttributionText) {
    struct Case {
        QString author;
        std::optional<QString> publisher;
        std::optional<QString> provenance;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"alice", QString("pub"), QString("catalog"), QString("by @alice")},
        {" ", std::nullopt, std::nullopt, QString("by @ ")},
        {"", QString("pub"), QString("repackaged"), QString("via @pub")},
        {"", QString("pub"), QString("catalog"), QString("via @pub")},
        {"", QString("pub"), QString("Catalog"), std::nullopt},
        {"", QString("pub"), std::nullopt, std::nullopt},
        {"", QString(""), QString("catalog"), std::nullopt},
        {"", std::nullopt, QString("catalog"), std::nullopt},
    };
    for (const Case& c : cases) {
        Skill s;
        s.setAuthorHandle(c.author);
        s.setPublisherHandle(c.publisher);
        s.setProvenanceType(c.provenance);
        EXPECT_EQ(s.discoverAttributionText(), c.expected) << c.author.toStdString();
    }
}
