// README loader against a real HTTP server on 127.0.0.1 standing in for the
// raw-file host, with the cache in a temporary data folder.

#include "ReadmeLoader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

using namespace velmora;
using velmora::test::LocalHttpServer;
using velmora::test::TempEnvironment;

namespace {

const QStringList kCandidatePaths = {
    "/owner/tools/main/README.md",   "/owner/tools/main/README.mdx",   "/owner/tools/main/README.txt",
    "/owner/tools/main/README",      "/owner/tools/master/README.md", "/owner/tools/master/README.mdx",
    "/owner/tools/master/README.txt", "/owner/tools/master/README",
};

Skill skillFor(const QString& githubUrl, const QString& id = QStringLiteral("owner/tools/pdf")) {
    Skill s;
    s.setId(id);
    s.setName(QStringLiteral("pdf"));
    s.setGithubUrl(githubUrl);
    return s;
}

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() >= 0) ++n;
    return n;
}

class ReadmeLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { env.set("VELMORA_RAW_HOST", server.baseUrl().toUtf8()); }

    Skill tools() const { return skillFor(QStringLiteral("https://github.com/owner/tools.git")); }

    LocalHttpServer server;
    TempEnvironment env;
};

TEST_F(ReadmeLoaderTest, CacheKeyIsSha256OfIdAndLivesInReadmesFolder) {
    const Skill s = tools();
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash("owner/tools/pdf", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(ReadmeLoader::cacheKey(s), expected);
    EXPECT_EQ(ReadmeLoader::cacheURL(s), env.dataFolder() + "/readmes/" + expected + ".md");
    // Computing the address creates nothing.
    EXPECT_FALSE(QFileInfo::exists(env.dataFolder()));
}

TEST_F(ReadmeLoaderTest, RepositoryBaseAddress) {
    const QString raw = server.baseUrl();
    struct Case {
        const char* githubUrl;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"https://github.com/owner/tools.git", raw + "/owner/tools"},
        {"https://github.com/owner/tools/tree/main/skills/pdf", raw + "/owner/tools"},
        // Only a trailing ".git" is the clone suffix.
        {"https://github.com/owner/name.github.io", raw + "/owner/name.github.io"},
        {"https://github.com/owner/name.github.io.git", raw + "/owner/name.github.io"},
        // Any host that holds the code host's name passes.
        {"https://gist.github.com/owner/tools", raw + "/owner/tools"},
        // Outside text stays inside its own path segment.
        {"https://github.com/own%20er/to%3Fols%23x", raw + "/own%20er/to%3Fols%23x"},
        {"https://github.com/owner/a%2Fb", raw + "/owner/a%2Fb"},
        {"https://github.com/owner", std::nullopt},
        {"https://github.com/", std::nullopt},
        {"owner/tools", std::nullopt},
        {"github.com/owner/tools", std::nullopt},
        {"https://gitlab.com/owner/tools", std::nullopt},
        {"", std::nullopt},
        {"https://github.com/owner/.git", std::nullopt},
        {"https://github.com/owner/%2E%2E", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> base = ReadmeLoader::rawBaseURL(skillFor(QString::fromUtf8(c.githubUrl)));
        SCOPED_TRACE(c.githubUrl);
        ASSERT_EQ(base.has_value(), c.expected.has_value());
        if (base) { EXPECT_EQ(QString::fromUtf8(base->toEncoded()), *c.expected); }
    }
}

TEST_F(ReadmeLoaderTest, TriesEightCandidatesInOrderThenCachesForGood) {
    server.setRoute("/owner/tools/master/README", 200, "# Tools\n\nOnly on master.\n");
    auto future = ReadmeLoader::load(tools());
    ASSERT_TRUE(test::waitFor([&] { return future.isFinished(); }));
    ASSERT_EQ(future.result(), std::optional<QString>("# Tools\n\nOnly on master.\n"));
    EXPECT_EQ(server.requests(), kCandidatePaths);
    EXPECT_EQ(test::readFile(ReadmeLoader::cacheURL(tools())), QByteArray("# Tools\n\nOnly on master.\n"));

    // The next load reads the cache and asks nothing, even after the server lost it.
    server.clearRequests();
    server.removeRoute("/owner/tools/master/README");
    EXPECT_EQ(ReadmeLoader::loadBlocking(tools()), std::optional<QString>("# Tools\n\nOnly on master.\n"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ReadmeLoaderTest, MissIsNotCachedAndAsksAgain) {
    EXPECT_EQ(ReadmeLoader::loadBlocking(tools()), std::nullopt);
    EXPECT_EQ(server.requests().size(), 8);
    EXPECT_FALSE(QFileInfo::exists(ReadmeLoader::cacheURL(tools())));
    EXPECT_EQ(ReadmeLoader::loadBlocking(tools()), std::nullopt);
    EXPECT_EQ(server.requests().size(), 16);
}

TEST_F(ReadmeLoaderTest, FirstCandidateThatCountsAsMissingFallsThroughToTheNext) {
    struct Case {
        const char* what;
        LocalHttpServer::Response first;
    };
    LocalHttpServer::Response big;
    big.body = QByteArray(5 * 1024 * 1024, 'a');
    const Case cases[] = {
        {"status 203", {203, "# Not quite 200\n"}},
        {"status 404", {404, "# Not found page\n"}},
        {"status 500", {500, "# Error page\n"}},
        {"blanks and line breaks", {200, "  \n\t\r\n \n"}},
        {"empty body", {200, ""}},
        {"not UTF-8", {200, QByteArray("# Caf\xe9\n")}},
        {"over the byte cap", big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempEnvironment local;
        local.set("VELMORA_RAW_HOST", server.baseUrl().toUtf8());
        server.clearRequests();
        server.setRoute("/owner/tools/main/README.md", c.first);
        server.setRoute("/owner/tools/main/README.mdx", 200, "second");
        EXPECT_EQ(ReadmeLoader::loadBlocking(tools()), std::optional<QString>("second"));
        EXPECT_EQ(server.requests(), kCandidatePaths.mid(0, 2));
    }
}

TEST_F(ReadmeLoaderTest, KeepsFirst20000CharactersAsReadersSeeThem) {
    // Leading blank lines stay (trimming only decides emptiness); each "e" plus a
    // combining accent and each family emoji is one character of several code points.
    const QString family = QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");
    const QString accented = QStringLiteral("e\u0301");
    QString body = QStringLiteral("\n\n");
    for (int i = 0; body.size() < 25000 * 6; ++i) body += (i % 2 ? family : accented);
    server.setRoute("/owner/tools/main/README.md", 200, body.toUtf8());

    const std::optional<QString> text = ReadmeLoader::loadBlocking(tools());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(graphemeCount(*text), 20000);
    EXPECT_TRUE(body.startsWith(*text));
    EXPECT_TRUE(text->startsWith(QStringLiteral("\n\n") + accented + family));
    // Two line breaks and 19998 alternating characters, the last a whole family.
    EXPECT_TRUE(text->endsWith(accented + family)) << "cut inside a character";
    EXPECT_EQ(QString::fromUtf8(test::readFile(ReadmeLoader::cacheURL(tools()))), *text);

    // A short text comes back whole.
    const Skill other = skillFor(QStringLiteral("https://github.com/owner/tools"), QStringLiteral("other"));
    server.setRoute("/owner/tools/main/README.md", 200, "short");
    test::writeFile(ReadmeLoader::cacheURL(other), QByteArray("\xff\xfe not UTF-8"));  // counts as missing
    EXPECT_EQ(ReadmeLoader::loadBlocking(other), std::optional<QString>("short"));
    EXPECT_EQ(test::readFile(ReadmeLoader::cacheURL(other)), QByteArray("short"));
}

TEST_F(ReadmeLoaderTest, CacheEntriesThatAreNotRegularFilesCountAsMissingAndAreReplacedNotFollowed) {
    server.setRoute("/owner/tools/main/README.md", 200, "fresh");
    const QString cache = ReadmeLoader::cacheURL(tools());
    QDir().mkpath(QFileInfo(cache).path());
    const QString fifo = env.root() + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString outside = env.root() + "/outside.txt";
    const std::function<void()> makers[] = {
        [&] { ::mkfifo(QFile::encodeName(cache).constData(), 0600); },
        [&] { QFile::link(fifo, cache); },
        [&] { test::writeFile(cache, QByteArray(2 * 1024 * 1024, 'a')); },
        // A link to a file of the user's that is too large to be a cached README.
        [&] {
            test::writeFile(outside, QByteArray(2 * 1024 * 1024, 'u'));
            QFile::link(outside, cache);
        },
    };
    for (const auto& make : makers) {
        QFile::remove(cache);
        make();
        EXPECT_EQ(ReadmeLoader::loadBlocking(tools()), std::optional<QString>("fresh"));
        EXPECT_FALSE(QFileInfo(cache).isSymLink());
        EXPECT_EQ(test::readFile(cache), QByteArray("fresh"));  // replaced by a plain file
    }
    EXPECT_EQ(test::readFile(outside), QByteArray(2 * 1024 * 1024, 'u'));
}

TEST_F(ReadmeLoaderTest, CancelledBeforeStartUsesOnlyTheCache) {
    server.setRoute("/owner/tools/main/README.md", 200, "fresh");
    CancelToken cancelled;
    cancelled.cancel();

    EXPECT_EQ(ReadmeLoader::loadBlocking(tools(), cancelled), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());

    test::writeFile(ReadmeLoader::cacheURL(tools()), "cached text");
    auto future = ReadmeLoader::load(tools(), cancelled);
    ASSERT_TRUE(test::waitFor([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result(), std::optional<QString>("cached text"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ReadmeLoaderTest, CancelDuringRequestsStopsBeforeTheNextCandidate) {
    LocalHttpServer::Response slow{404, "", 300};
    server.setRoute("/owner/tools/main/README.md", slow);
    server.setRoute("/owner/tools/main/README.mdx", 200, "never asked");
    CancelToken token;
    auto future = ReadmeLoader::load(tools(), token);
    ASSERT_TRUE(test::waitFor([&] { return server.requests().size() == 1; }));
    token.cancel();
    ASSERT_TRUE(test::waitFor([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result(), std::nullopt);
    EXPECT_EQ(server.requests(), kCandidatePaths.mid(0, 1));
}

TEST_F(ReadmeLoaderTest, CacheWriteFailureIsPrintedAndTextStillReturned) {
    // A plain file where the data folder should be: readmes/ cannot be created.
    test::writeFile(env.dataFolder(), "not a folder");
    server.setRoute("/owner/tools/main/README.md", 200, "# Tools\n");
    testing::internal::CaptureStdout();
    const std::optional<QString> text = ReadmeLoader::loadBlocking(tools());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, std::optional<QString>("# Tools\n"));
    EXPECT_EQ(printed.rfind("[ReadmeLoader] Cache write failed: ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

TEST_F(ReadmeLoaderTest, ToolPrintsReadmeByCatalogIdOrAddress) {
    test::writeFile(env.dataFolder() + "/skills.json", R"([{
        "id": "owner/tools/pdf", "name": "pdf", "description": "d",
        "github_url": "https://github.com/owner/tools", "install_cmd": "c", "author_handle": "owner",
        "tags": [], "stars": 1, "last_updated": "2025-01-01T00:00:00Z", "first_seen": "2025-01-01T00:00:00Z"}])");
    server.setRoute("/owner/tools/main/README.md", 200, "# From the catalog\n");
    server.setRoute("/someone/else/master/README.md", 200, "# By address");

    auto run = [](const QString& argument) {
        const test::ToolRun r = test::runTool({QStringLiteral("readme"), argument}, 30000);
        return std::make_pair(r.exitCode, r.out);
    };
    EXPECT_EQ(run("owner/tools/pdf"), std::make_pair(0, QStringLiteral("# From the catalog\n")));
    EXPECT_EQ(run("https://github.com/someone/else"), std::make_pair(0, QStringLiteral("# By address\n")));
    EXPECT_EQ(run("https://github.com/someone/missing").first, 1);
    EXPECT_EQ(run("no/such/id").first, 1);
}

}  // namespace
