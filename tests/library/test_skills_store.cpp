// The skills store against real files: built-in catalog files in a folder of the
// test's own, data-folder copies in a temporary data folder, the real decoder,
// index builds on the real thread pools.

#include "SkillsStore.h"

#include "Async.h"
#include "DataFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <condition_variable>
#include <map>
#include <set>
#include <memory>
#include <mutex>

using namespace velmora;
using velmora::test::TempEnvironment;

namespace {

// Drives SkillsStore against real files. The fixture points the built-in folder at a temporary
// directory, and each test's environment supplies a home and a data folder whose copies the store
// prefers over built-in ones. One load publishes the catalog, the trending join and the X list
// with their error texts. It then builds three search indexes on the pools and raises
// searchIndexVersion once for each index published. Helpers write JSON records, count change
// signals, run the pools and event loop until work is applied, and hold the store's work hook by
// load generation to force overlapping loads. kNoMatch is the trending error text expected when no
// feed row names a catalog id.
const QString kNoMatch = QStringLiteral("No trending ids matched the local library");

// The name defaults to the id, so name tie-breaks can be set apart from ids when needed.
QJsonObject skill(const QString& id, qint64 stars, const QString& name = QString()) {
    return QJsonObject{
        {"id", id},
        {"name", name.isEmpty() ? id : name},
        {"description", QStringLiteral("About ") + id},
        {"github_url", QStringLiteral("https://github.com/owner/") + id},
        {"install_cmd", QStringLiteral("git clone x")},
        {"author_handle", QStringLiteral("owner")},
        {"tags", QJsonArray{}},
        {"stars", stars},
        {"last_updated", QStringLiteral("2025-01-01T00:00:00Z")},
        {"first_seen", QStringLiteral("2025-01-01T00:00:00Z")},
    };
}

// The tweet_likes key is left out entirely when likes is nullopt.
QJsonObject tweet(const QString& id, std::optional<qint64> likes, qint64 stars, const QString& name) {
    QJsonObject o = skill(id, stars, name);
    if (likes) o.insert("tweet_likes", *likes);
    return o;
}

// The store joins each row to a catalog record by id, in feed order.
QJsonObject row(const QString& id, qint64 installs, qint64 rank) {
    return QJsonObject{{"id", id}, {"installs", installs}, {"trending_rank", rank}, {"trending_source", "feed"}};
}

QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

QStringList ids(const QList<Skill>& skills) {
    QStringList out;
    for (const Skill& s : skills) out.append(s.id());
    return out;
}

// Counts every change signal of a store.
struct Signals {
    std::map<std::string, int> count;
    explicit Signals(SkillsStore& s) {
        auto track = [&](auto signal, const char* name) {
            count[name] = 0;
            QObject::connect(&s, signal, &s, [this, name] { ++count[name]; });
        };
        track(&SkillsStore::availableSkillsChanged, "availableSkills");
        track(&SkillsStore::trendingSkillsChanged, "trendingSkills");
        track(&SkillsStore::twitterSkillsChanged, "twitterSkills");
        track(&SkillsStore::loadErrorChanged, "loadError");
        track(&SkillsStore::trendingLoadErrorChanged, "trendingLoadError");
        track(&SkillsStore::twitterLoadErrorChanged, "twitterLoadError");
        track(&SkillsStore::availableSearchIndexChanged, "availableSearchIndex");
        track(&SkillsStore::trendingSearchIndexChanged, "trendingSearchIndex");
        track(&SkillsStore::twitterSearchIndexChanged, "twitterSearchIndex");
        track(&SkillsStore::searchIndexVersionChanged, "searchIndexVersion");
    }
};

// Runs the pools and the event loop until every load and index build that was
// started has been applied.
void settle() {
    for (int i = 0; i < 6; ++i) {
        async::blockingPool()->waitForDone();
        async::computePool()->waitForDone();
        test::processEventsFor(5);
    }
}

// A gate that holds the work hook for chosen load numbers until opened.
class Gate {
public:
    // Holds the store's work through a new gate until the returned guard ends:
    // then the hook is removed and the gate opened, so that no load waits on
    // it, or reaches it, after the test.
    static auto install(std::shared_ptr<Gate> gate) {
        SkillsStore::setWorkHookForTesting([gate](qint64 g, const QString& what) { gate->hold(g, what); });
        return qScopeGuard([gate] {
            SkillsStore::setWorkHookForTesting({});
            gate->open();
        });
    }

public:
    // Returns at once unless this generation is held for this work name or for all work (an empty
    // name). A held call raises the waiting count and notifies, so tests can poll waiting(). It
    // then blocks until open(), or until a scaled timeout so a forgotten gate cannot hang the run.
    // Once opened, m_open stays true, so later held calls pass straight through.
    void hold(qint64 generation, const QString& what) {
        std::unique_lock lock(m_mutex);
        if (!m_held.contains({generation, what}) && !m_held.contains({generation, QString()})) return;
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::milliseconds(test::scaled(20000)), [&] { return m_open; });
    }
    // An empty name holds every step of that generation.
    void holdGeneration(qint64 generation, const QString& what = QString()) {
        std::lock_guard lock(m_mutex);
        m_held.insert({generation, what});
    }
    int waiting() {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::pair<qint64, QString>> m_held;
    int m_waiting = 0;
    bool m_open = false;
};

class SkillsStoreTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(builtIn.isValid());
        // The override must be set before any store is created, because construction starts the
        // first load.
        builtin::setOverrideDirectoryForTesting(builtIn.path());
        writeDefaultBuiltIns();
    }
    void writeDefaultBuiltIns() {
        // Removes the directory that the "catalog unreadable" case creates in place of
        // skills.json, so the file can be written again. There is nothing to remove otherwise.
        QDir(builtIn.path()).rmdir("skills.json");
        // A catalog of three (b has the most stars; a and c tie and keep file order),
        // trending rows for b and a, and two X records.
        writeBuiltIn("skills.json", json({skill("a", 5), skill("b", 10), skill("c", 5)}));
        writeBuiltIn("trending.json", json({row("b", 300, 1), row("a", 200, 2)}));
        // x2 has 10 likes and x1 none, so x2 is listed first.
        writeBuiltIn("x-trending.json", json({tweet("x1", std::nullopt, 50, "one"), tweet("x2", 10, 0, "two")}));
    }
    // Clears the hook and the override, then settles, so no pending load runs against this
    // fixture's folders after it ends.
    void TearDown() override {
        SkillsStore::setWorkHookForTesting({});
        builtin::setOverrideDirectoryForTesting(QString());
        settle();
    }

    void writeBuiltIn(const QString& name, const QByteArray& bytes) { test::writeFile(builtIn.path() + "/" + name, bytes); }
    void removeBuiltIn(const QString& name) { QFile::remove(builtIn.path() + "/" + name); }
    void writeData(const QString& name, const QByteArray& bytes) { test::writeFile(env.dataFolder() + "/" + name, bytes); }

    // A store whose first load and index builds have all been applied.
    std::unique_ptr<SkillsStore> loadedStore() {
        auto store = std::make_unique<SkillsStore>();
        settle();
        return store;
    }

    TempEnvironment env;
    QTemporaryDir builtIn;
};

// Attaching Signals after creation still counts three version bumps, one per index, because the
// library load and its index builds all run later. The version after one full load is 3.
TEST_F(SkillsStoreTest, FirstStartPublishesBuiltInListsWithoutErrors) {
    // An installed skill: published synchronously by creation, before any library load.
    test::writeFile(env.home() + "/.claude/skills/local/SKILL.md", "---\nname: local\ndescription: mine\n---\n");
    auto store = std::make_unique<SkillsStore>();
    EXPECT_EQ(ids(store->installedSkills()), QStringList{"installed:" + env.home() + "/.claude/skills/local"});
    EXPECT_EQ(store->installedSummary().claudeCount, 1);
    EXPECT_TRUE(store->availableSkills().isEmpty()) << "the library load runs after creation";

    Signals counts(*store);
    settle();
    EXPECT_EQ(ids(store->availableSkills()), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(ids(store->trendingSkills()), (QStringList{"b", "a"}));
    EXPECT_EQ(store->trendingSkills()[0].installs(), 300);
    EXPECT_EQ(store->trendingSkills()[1].trendingRank(), 2);
    EXPECT_EQ(store->trendingSkills()[1].trendingSource(), QStringLiteral("feed"));
    EXPECT_EQ(ids(store->twitterSkills()), (QStringList{"x2", "x1"}));
    EXPECT_EQ(store->loadError(), std::nullopt);
    EXPECT_EQ(store->trendingLoadError(), std::nullopt);
    EXPECT_EQ(store->twitterLoadError(), std::nullopt);
    ASSERT_TRUE(store->availableSearchIndex() && store->trendingSearchIndex() && store->twitterSearchIndex());
    EXPECT_EQ(store->availableSearchIndex()->size(), 3);
    EXPECT_EQ(store->searchIndexVersion(), 3);
    EXPECT_EQ(counts.count["searchIndexVersion"], 3);
    // Reading the data folder creates it, and nothing is written into it.
    EXPECT_TRUE(QDir(env.dataFolder()).entryList(QDir::Files).isEmpty());
}

// Every list and error signal fires once per load even when nothing changed. Three more index
// bumps bring the version to 6, and the catalog index is a new object.
TEST_F(SkillsStoreTest, EveryLoadPublishesEveryListAndRaisesIndexVersionByThree) {
    auto store = loadedStore();
    const SkillSearchIndexPtr firstIndex = store->availableSearchIndex();
    Signals counts(*store);
    auto done = store->loadLibraryData();
    ASSERT_TRUE(test::waitFor([&] { return done.isFinished(); }));
    // Lists and errors are published when the future finishes, even though unchanged.
    for (const char* name : {"availableSkills", "trendingSkills", "twitterSkills", "loadError", "twitterLoadError"})
        EXPECT_EQ(counts.count[name], 1) << name;
    settle();
    EXPECT_EQ(store->searchIndexVersion(), 6);
    EXPECT_EQ(counts.count["searchIndexVersion"], 3);
    EXPECT_NE(store->availableSearchIndex(), firstIndex) << "indexes are rebuilt from scratch";
}

// The data copy of skills.json fails to decode, so it is deleted and the built-in catalog is used
// without an error. The trending and X copies decode, so they are used and kept.
TEST_F(SkillsStoreTest, DataFolderCopyIsPreferredAndBrokenCopyIsDeleted) {
    writeData("skills.json", "{ not json");
    writeData("trending.json", json({row("c", 1, 1)}));
    writeData("x-trending.json", json({}));
    writeData("metadata.json", R"({"remoteXTrendingEnabled": false})");
    auto store = loadedStore();

    EXPECT_EQ(ids(store->availableSkills()), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(store->loadError(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(env.dataFolder() + "/skills.json"));
    EXPECT_EQ(ids(store->trendingSkills()), QStringList{"c"});
    EXPECT_TRUE(QFileInfo::exists(env.dataFolder() + "/trending.json"));
    // A data-folder X copy that decodes is used whatever metadata.json says.
    EXPECT_TRUE(store->twitterSkills().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(env.dataFolder() + "/x-trending.json"));
}

// A symbolic link to a device and a FIFO both count as absent, so the built-in files are used and
// no error appears. Unlike a broken copy, the link is not deleted.
TEST_F(SkillsStoreTest, DataFolderCopiesThatAreNotRegularFilesCountAsAbsent) {
    QDir().mkpath(env.dataFolder());
    ASSERT_TRUE(QFile::link("/dev/zero", env.dataFolder() + "/skills.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(env.dataFolder() + "/trending.json").constData(), 0600), 0);
    auto store = loadedStore();
    EXPECT_EQ(ids(store->availableSkills()), (QStringList{"b", "a", "c"}));  // the built-in catalog
    EXPECT_EQ(store->loadError(), std::nullopt);
    EXPECT_EQ(store->trendingLoadError(), std::nullopt);
    EXPECT_TRUE(QFileInfo(env.dataFolder() + "/skills.json").isSymLink());  // absent, not broken: kept
}

// Without a usable data copy, remoteXTrendingEnabled set to false gives an empty X list. True, an
// absent flag, or metadata that fails to read fall back to the built-in list. A missing built-in
// list gives an empty list with no error. In every case no data copy remains afterwards, and an X
// index exists even for an empty list.
TEST_F(SkillsStoreTest, XListSourceDependsOnMetadataOnlyWithoutUsableCopy) {
    struct Case {
        const char* what;
        std::optional<QByteArray> dataCopy;
        std::optional<QByteArray> metadata;
        bool builtInPresent;
        QStringList expected;
    };
    const Case cases[] = {
        {"withdrawn", std::nullopt, R"({"remoteXTrendingEnabled": false})", true, {}},
        {"broken copy, withdrawn", "[{]", R"({"remoteXTrendingEnabled": false})", true, {}},
        {"enabled", std::nullopt, R"({"remoteXTrendingEnabled": true})", true, {"x2", "x1"}},
        {"flag absent", std::nullopt, R"({"lastCheckedAt": 1})", true, {"x2", "x1"}},
        {"unreadable metadata", std::nullopt, R"({"remoteXTrendingEnabled": false, "lastCheckedAt": "x"})", true,
         {"x2", "x1"}},
        {"no built-in list", std::nullopt, std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the built-in files that the previous case removed or overwrote.
        writeDefaultBuiltIns();
        TempEnvironment local;
        if (!c.builtInPresent) removeBuiltIn("x-trending.json");
        if (c.dataCopy) test::writeFile(local.dataFolder() + "/x-trending.json", *c.dataCopy);
        if (c.metadata) test::writeFile(local.dataFolder() + "/metadata.json", *c.metadata);
        auto store = loadedStore();
        EXPECT_EQ(ids(store->twitterSkills()), c.expected);
        EXPECT_EQ(store->twitterLoadError(), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(local.dataFolder() + "/x-trending.json"));
        EXPECT_TRUE(store->twitterSearchIndex() != nullptr);
    }
}

// Error texts are checked by prefix. The expected version counts the indexes published by the
// first load: a catalog failure leaves no catalog index (2), a trending failure still gets a
// trending index (3), and an X decode failure leaves no X index (2).
TEST_F(SkillsStoreTest, BuiltInFileFailuresBecomeLoadErrors) {
    struct Case {
        const char* what;
        std::function<void(SkillsStoreTest&)> arrange;
        std::optional<QString> loadError, trendingLoadError, twitterLoadError;  // prefix match
        qint64 indexVersion;
    };
    const Case cases[] = {
        {"no catalog", [](SkillsStoreTest& t) { t.removeBuiltIn("skills.json"); },
         "skills.json not found in app bundle", std::nullopt, std::nullopt, 2},
        {"no trending", [](SkillsStoreTest& t) { t.removeBuiltIn("trending.json"); },
         std::nullopt, "trending.json not found in app bundle", std::nullopt, 3},
        {"catalog does not decode", [](SkillsStoreTest& t) { t.writeBuiltIn("skills.json", "[{\"id\": 1}]"); },
         "Failed to decode skills.json: ", std::nullopt, std::nullopt, 2},
        {"trending does not decode", [](SkillsStoreTest& t) { t.writeBuiltIn("trending.json", "{}"); },
         std::nullopt, "Failed to decode trending.json: ", std::nullopt, 3},
        {"X list does not decode", [](SkillsStoreTest& t) { t.writeBuiltIn("x-trending.json", "nope"); },
         std::nullopt, std::nullopt, "Failed to decode x-trending.json: ", 2},
        {"catalog unreadable",
         [](SkillsStoreTest& t) {
             t.removeBuiltIn("skills.json");
             QDir(t.builtIn.path()).mkdir("skills.json");
         },
         "Failed to load bundled skills.json: ", std::nullopt, std::nullopt, 2},
    };
    // A missing prefix means no error text may be set.
    auto matches = [](const std::optional<QString>& actual, const std::optional<QString>& prefix) {
        if (!prefix) return !actual.has_value();
        return actual.has_value() && actual->startsWith(*prefix) && actual->size() >= prefix->size();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeDefaultBuiltIns();
        TempEnvironment local;
        c.arrange(*this);
        auto store = loadedStore();
        EXPECT_TRUE(matches(store->loadError(), c.loadError)) << store->loadError().value_or("none").toStdString();
        EXPECT_TRUE(matches(store->trendingLoadError(), c.trendingLoadError))
            << store->trendingLoadError().value_or("none").toStdString();
        EXPECT_TRUE(matches(store->twitterLoadError(), c.twitterLoadError))
            << store->twitterLoadError().value_or("none").toStdString();
        EXPECT_EQ(store->searchIndexVersion(), c.indexVersion);
        if (c.loadError) {
            // First load: nothing to keep, and the join without a catalog is no mismatch.
            EXPECT_TRUE(store->availableSkills().isEmpty());
            EXPECT_EQ(store->availableSearchIndex(), nullptr);
            EXPECT_TRUE(store->trendingSkills().isEmpty());
        }
        if (c.trendingLoadError) { EXPECT_TRUE(store->trendingSkills().isEmpty()); }
        if (c.twitterLoadError) { EXPECT_TRUE(store->twitterSkills().isEmpty()); }
    }
}

// A catalog that fails on reload keeps the published catalog and the same index object. Only the
// trending and X indexes are rebuilt, giving 3 + 2 = 5. The trending join, lacking a catalog,
// reports kNoMatch.
TEST_F(SkillsStoreTest, ReloadWithFailingCatalogKeepsPreviousCatalogAndIndex) {
    auto store = loadedStore();
    const SkillSearchIndexPtr index = store->availableSearchIndex();

    writeBuiltIn("skills.json", "[");
    store->loadLibraryData();
    settle();
    EXPECT_TRUE(store->loadError()->startsWith("Failed to decode skills.json: "));
    EXPECT_EQ(ids(store->availableSkills()), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(store->availableSearchIndex(), index);
    // The join has no catalog while the published catalog is not empty.
    EXPECT_TRUE(store->trendingSkills().isEmpty());
    EXPECT_EQ(store->trendingLoadError(), kNoMatch);
    EXPECT_EQ(store->searchIndexVersion(), 5);

    // The next good load clears both texts.
    writeBuiltIn("skills.json", json({skill("a", 1)}));
    store->loadLibraryData();
    settle();
    EXPECT_EQ(store->loadError(), std::nullopt);
    EXPECT_EQ(store->trendingLoadError(), std::nullopt);
    EXPECT_EQ(ids(store->trendingSkills()), QStringList{"a"});
    EXPECT_NE(store->availableSearchIndex(), index);
}

// Rows with unknown ids are skipped and feed order is kept. A repeated row yields two records with
// one id, so the trending index build fails, stays null and prints its failure. Standard output is
// therefore empty exactly when an index was built.
TEST_F(SkillsStoreTest, TrendingJoin) {
    struct Case {
        const char* what;
        QByteArray trending;
        QStringList expected;
        std::optional<QString> error;
        bool indexed;
    };
    const Case cases[] = {
        {"feed order, unknown rows skipped", json({row("c", 1, 1), row("zz", 2, 2), row("a", 3, 3)}), {"c", "a"},
         std::nullopt, true},
        // A repeated row gives two records with one id, which no index takes.
        {"repeated row", json({row("c", 1, 1), row("c", 4, 4)}), {"c", "c"}, std::nullopt, false},
        {"no row matches", json({row("zz", 1, 1), row("yy", 2, 2)}), {}, kNoMatch, true},
        {"empty feed", "[]", {}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBuiltIn("trending.json", c.trending);
        testing::internal::CaptureStdout();
        auto store = loadedStore();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ids(store->trendingSkills()), c.expected);
        EXPECT_EQ(store->trendingLoadError(), c.error);
        EXPECT_EQ(store->trendingSearchIndex() != nullptr, c.indexed);
        EXPECT_EQ(printed.empty(), c.indexed) << printed;
    }

    // The no-match text is cleared by the next join that matches; a load failure
    // text is never cleared by the join.
    writeBuiltIn("trending.json", json({row("zz", 1, 1)}));
    auto store = loadedStore();
    EXPECT_EQ(store->trendingLoadError(), kNoMatch);
    writeBuiltIn("trending.json", json({row("b", 1, 1)}));
    store->loadLibraryData();
    settle();
    EXPECT_EQ(store->trendingLoadError(), std::nullopt);
    writeBuiltIn("trending.json", "[1]");
    store->loadLibraryData();
    settle();
    EXPECT_TRUE(store->trendingLoadError()->startsWith("Failed to decode trending.json: "));
    EXPECT_TRUE(store->trendingSkills().isEmpty());
}

// Catalog order is by stars descending, with equal stars keeping file order: s2 and s4 (7), s5
// (3), then s1 and s3 (1). The X list orders by likes, then stars, then name in descending
// code-point order.
TEST_F(SkillsStoreTest, SortsCatalogByStarsAndXListByLikesStarsThenNameDescending) {
    writeBuiltIn("skills.json", json({skill("s1", 1), skill("s2", 7), skill("s3", 1), skill("s4", 7), skill("s5", 3)}));
    writeBuiltIn("x-trending.json",
                 json({tweet("none", std::nullopt, 99, "n"), tweet("ten", 10, 0, "t"),
                       tweet("alpha", 5, 2, "alpha"), tweet("beta", 5, 2, "beta"), tweet("zero", 0, 50, "z"),
                       tweet("precomposed", 5, 2, QString::fromUtf8("\xc3\xa9")),  // é
                       tweet("upper", 5, 2, "Zed")}));
    auto store = loadedStore();
    EXPECT_EQ(ids(store->availableSkills()), (QStringList{"s2", "s4", "s5", "s1", "s3"}));
    // Equal likes and stars: names in descending code-point order ("é" > "beta" > "alpha" > "Zed").
    EXPECT_EQ(ids(store->twitterSkills()),
              (QStringList{"ten", "precomposed", "beta", "alpha", "upper", "none", "zero"}));
}

// Repeated catalog ids make the catalog index build fail with exactly one printed line. The
// catalog is still published with all three records. Only the trending and X indexes count, giving
// version 2.
TEST_F(SkillsStoreTest, IndexBuildFailureIsPrintedAndNothingPublished) {
    writeBuiltIn("skills.json", json({skill("a", 1), skill("dup", 5, "first"), skill("dup", 9, "second")}));
    writeBuiltIn("trending.json", json({row("dup", 1, 1)}));
    testing::internal::CaptureStdout();
    auto store = loadedStore();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("[SkillsStore] FTS index build failed: ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_EQ(store->availableSkills().size(), 3);
    EXPECT_EQ(store->availableSearchIndex(), nullptr);
    EXPECT_EQ(store->searchIndexVersion(), 2);
    // The join takes the first catalog record of a repeated id.
    ASSERT_EQ(store->trendingSkills().size(), 1);
    EXPECT_EQ(store->trendingSkills()[0].name(), QStringLiteral("first"));
}

// Two loads one after the other: only the second publishes, whichever of them
// finishes decoding its files first.
TEST_F(SkillsStoreTest, OverlappingLoadsPublishOnlyTheNewest) {
    // Holding generation 2 makes the older load finish last; holding 3 makes it finish first, and
    // it must then publish nothing. waitFor on waiting() == 3 waits until three calls of the held
    // load are blocked in the gate.
    for (const qint64 held : {2, 3}) {
        SCOPED_TRACE(held == 2 ? "older load finishes last" : "older load finishes first");
        auto store = loadedStore();  // load 1
        auto gate = std::make_shared<Gate>();
        gate->holdGeneration(held);
        const auto release = Gate::install(gate);
        Signals counts(*store);

        auto older = store->loadLibraryData();  // load 2
        auto newer = store->loadLibraryData();  // load 3
        ASSERT_TRUE(test::waitFor([&] { return gate->waiting() == 3; }));
        auto& running = held == 2 ? newer : older;
        ASSERT_TRUE(test::waitFor([&] { return running.isFinished(); }));
        if (held == 3) { EXPECT_EQ(counts.count["availableSkills"], 0) << "the older load published"; }
        gate->open();
        ASSERT_TRUE(test::waitFor([&] { return older.isFinished() && newer.isFinished(); }));
        settle();
        // The hook is removed here so that the next pass's loads run unheld.
        SkillsStore::setWorkHookForTesting({});

        // Only the newest load publishes, once per list. Three index bumps on top of load 1's
        // three give 6.
        for (const char* name : {"availableSkills", "trendingSkills", "twitterSkills", "loadError"})
            EXPECT_EQ(counts.count[name], 1) << name;
        EXPECT_EQ(counts.count["searchIndexVersion"], 3);
        EXPECT_EQ(store->searchIndexVersion(), 6);
    }
}

// Only load 2's catalog index is held, so its trending and X indexes publish and the version
// reaches 5. Load 3 then publishes a one-skill catalog index, and when load 2's stale index is
// released it is dropped without a bump: 5 + 3 = 8.
TEST_F(SkillsStoreTest, IndexOfOvertakenLoadIsDropped) {
    auto store = loadedStore();
    auto gate = std::make_shared<Gate>();
    gate->holdGeneration(2, "index:available");
    const auto release = Gate::install(gate);

    auto second = store->loadLibraryData();
    // Load 2 publishes its trending and X indexes; its catalog index is held.
    ASSERT_TRUE(test::waitFor([&] { return gate->waiting() == 1 && store->searchIndexVersion() == 5; }));
    writeBuiltIn("skills.json", json({skill("only", 1)}));
    auto third = store->loadLibraryData();
    ASSERT_TRUE(test::waitFor([&] { return third.isFinished(); }));
    ASSERT_TRUE(test::waitFor([&] { return store->availableSearchIndex()->size() == 1; }));
    gate->open();
    settle();
    EXPECT_EQ(store->availableSearchIndex()->size(), 1) << "the overtaken index replaced the current one";
    EXPECT_EQ(store->searchIndexVersion(), 8);
}

// The future of a load still finishes after its store is destroyed.
TEST_F(SkillsStoreTest, DestroyedWhileLoadingDropsResults) {
    auto store = std::make_unique<SkillsStore>();
    auto pending = store->loadLibraryData();
    store.reset();
    settle();
    EXPECT_TRUE(pending.isFinished());
}

// Every query word must appear as a substring of the name, description, author or blank-joined
// tags, and different words may match different fields. Matching ignores case and treats
// precomposed and decomposed é alike. Only spaces split the query, so a tab stays inside a word.
// Results keep the given order, and a blank query returns the whole list.
TEST(SkillsStoreLinearSearch, MatchesEveryWordAsSubstringInGivenOrder) {
    auto make = [](const char* id, const char* name, const char* description, const char* author,
                   QStringList tags) {
        Skill s;
        s.setId(id);
        s.setName(QString::fromUtf8(name));
        s.setDescription(QString::fromUtf8(description));
        s.setAuthorHandle(author);
        s.setTags(tags);
        return s;
    };
    const QList<Skill> list = {
        make("1", "PDF Toolset", "merge files", "ann", {}),
        make("2", "docs", "Tools for pdf export", "bob", {}),
        make("3", "pdf", "reader", "cy", {"viewer"}),
        make("4", "sheets", "spreadsheets", "pdftools", {}),
        make("5", "Caf\xc3\xa9", "menu", "dee", {"tab\there"}),  // precomposed é
        make("6", "name", "x", "eve", {"alpha", "beta"}),
    };
    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"PDF  Tools", {"1", "2", "4"}},
        {"tools pdf", {"1", "2", "4"}},
        {"   ", {"1", "2", "3", "4", "5", "6"}},
        {"", {"1", "2", "3", "4", "5", "6"}},
        {"cafe\xcc\x81", {"5"}},  // decomposed form of the same word
        {"CAF\xc3\x89", {"5"}},   // upper case
        {"tab\there", {"5"}},     // a tab stays inside its word
        {"alpha beta", {"6"}},    // tags joined with blanks
        {"a b", {"5", "6"}},
        {"viewer reader", {"3"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ids(SkillsStore::linearSearch(QString::fromUtf8(c.query), list)), c.expected);
    }
}

}  // namespace

namespace {

TEST(SkillsStoreBuiltInCatalog, ShippedCatalogLoadsWithoutErrors) {
    TempEnvironment env;
    // Clearing the override makes the store read the shipped built-in files. A version of 3 means
    // all three indexes were built.
    builtin::setOverrideDirectoryForTesting(QString());
    SkillsStore store;
    ASSERT_TRUE(test::waitFor([&] { return store.searchIndexVersion() == 3; }));
    EXPECT_GT(store.availableSkills().size(), 300);
    EXPECT_EQ(store.loadError(), std::nullopt);
    EXPECT_EQ(store.trendingLoadError(), std::nullopt);
    EXPECT_EQ(store.twitterLoadError(), std::nullopt);
    ASSERT_TRUE(store.availableSearchIndex());
    EXPECT_FALSE(store.availableSearchIndex()->search("pdf", store.availableSkills()).isEmpty());
}

}  // namespace
