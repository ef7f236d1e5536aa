// The popover's state and result pipeline against a real store: catalog files
// written by the test as the built-in resources, installed skills as real
// folders and links under a temporary home, README texts from a server on
// 127.0.0.1.

#include "ContentView.h"

#include "DataFolder.h"
#include "ReadmeLoader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

#include <memory>

using namespace velmora;
using velmora::test::LocalHttpServer;
using velmora::test::TempEnvironment;
using velmora::test::waitFor;
using velmora::test::writeFile;

namespace {

QJsonObject catalogSkill(const QString& id, const QString& name, const QString& author, qint64 stars,
                         const QString& description, const QStringList& tags) {
    const QString repo = id.section(QLatin1Char('/'), 1);
    return QJsonObject{
        {"id", id},
        {"name", name},
        {"description", description},
        {"github_url", QStringLiteral("https://github.com/") + id},
        {"install_cmd", QStringLiteral("git clone https://github.com/%1 /tmp/%2 && cp -r /tmp/%2 ~/.claude/skills/%2")
                            .arg(id, repo)},
        {"author_handle", author},
        {"tags", QJsonArray::fromStringList(tags)},
        {"stars", stars},
        {"last_updated", QStringLiteral("2025-01-01T00:00:00Z")},
        {"first_seen", QStringLiteral("2025-01-01T00:00:00Z")},
    };
}

QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

// Published by the store sorted by stars: review, pdf-merge, pdf-tools, slides, pdf-ocr.
QByteArray skillsJson() {
    return json({
        catalogSkill("alice/pdf-tools", "PDF Tools", "alice", 50, "Read and fill PDF forms", {"pdf", "forms"}),
        catalogSkill("bob/pdf-merge", "pdf merge", "Bob", 400, "Merge PDF files into one", {"pdf"}),
        catalogSkill("alice/slides", "Slides", " @Alice ", 10, "Slide decks from markdown", {"slides"}),
        catalogSkill("carol/review", "Code Review", "carol", 900, "Review pull requests", {"review"}),
        catalogSkill("dave/pdf-ocr", "OCR scanner", "", 5, "Text from scanned PDF pages", {"ocr"}),
    });
}

QByteArray trendingJson() {
    auto row = [](const char* id, qint64 installs, qint64 rank) {
        return QJsonObject{{"id", id}, {"installs", installs}, {"trending_rank", rank}, {"trending_source", "feed"}};
    };
    return json({row("carol/review", 100, 1), row("alice/slides", 5, 2), row("alice/pdf-tools", 300, 3),
                 row("bob/pdf-merge", 50, 4)});
}

QByteArray xTrendingJson() {
    auto tweet = [](const char* id, const char* name, qint64 likes) {
        QJsonObject o = catalogSkill(QString::fromUtf8(id), QString::fromUtf8(name), "x", 3, "Posted skill", {});
        o.insert("tweet_likes", likes);
        return o;
    };
    return json({tweet("x/alpha", "alpha", 10), tweet("x/beta", "beta", 10), tweet("x/gamma", "gamma", 50)});
}

QStringList ids(const QList<Skill>& skills) {
    QStringList out;
    for (const Skill& s : skills) out.append(s.id());
    return out;
}

std::optional<Skill> find(const QList<Skill>& skills, const QString& id) {
    for (const Skill& s : skills) {
        if (s.id() == id) return s;
    }
    return std::nullopt;
}

void writeSkillMd(const QString& folder, const QString& name) {
    writeFile(folder + QStringLiteral("/SKILL.md"),
              QStringLiteral("---\nname: %1\ndescription: %1 skill\n---\nBody\n").arg(name).toUtf8());
}

class ContentViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    static void TearDownTestSuite() { QLocale::setDefault(QLocale::c()); }

    void SetUp() override {
        env = std::make_unique<TempEnvironment>();
        server = std::make_unique<LocalHttpServer>();
        env->set("VELMORA_RAW_HOST", server->baseUrl().toUtf8());
        env->set("VELMORA_CODE_HOST", "github.com");
        builtinDir = env->root() + QStringLiteral("/builtin");
        writeFile(builtinDir + QStringLiteral("/skills.json"), skillsJson());
        writeFile(builtinDir + QStringLiteral("/trending.json"), trendingJson());
        writeFile(builtinDir + QStringLiteral("/x-trending.json"), xTrendingJson());
        builtin::setOverrideDirectoryForTesting(builtinDir);

        // Installed: pdf-tools as a plain Claude folder linked from the Codex
        // folder, a Codex-only skill, and an agents skill with a remote address.
        const QString home = env->home();
        writeSkillMd(home + QStringLiteral("/.claude/skills/pdf-tools"), QStringLiteral("PDF Tools"));
        QDir().mkpath(home + QStringLiteral("/.codex/skills"));
        QFile::link(home + QStringLiteral("/.claude/skills/pdf-tools"), home + QStringLiteral("/.codex/skills/pdf-tools"));
        writeSkillMd(home + QStringLiteral("/.codex/skills/zeta"), QStringLiteral("Zeta helper"));
        writeSkillMd(home + QStringLiteral("/.agents/skills/notes"), QStringLiteral("notes"));
        writeFile(home + QStringLiteral("/.agents/skills/notes/.git/config"),
                  "[remote \"origin\"]\n\turl = https://github.com/bob/notes.git\n");

        server->setRoute(QStringLiteral("/alice/pdf-tools/main/README.md"), 200, "# PDF Tools");
        server->setRoute(QStringLiteral("/bob/pdf-merge/main/README.md"), 200, "# Merge");
    }

    void TearDown() override {
        view.reset();
        builtin::setOverrideDirectoryForTesting(QString());
        server.reset();
        env.reset();
    }

    // Builds the view and waits until the store has published the three lists
    // and their indexes. The popover's own change rules (the coupling of
    // source, query and sort key, capturing the state) are kept out of the way
    // so that these tests see the pipeline alone.
    ContentView& open() {
        view = std::make_unique<ContentView>();
        EXPECT_TRUE(waitFor([&] { return view->store()->searchIndexVersion() >= 3; }));
        view->setSuppressSessionChangeHandlers(true);
        return *view;
    }

    // Shows a list as one change, so that the query is not debounced again.
    void show(Source source, const QString& query, std::optional<LocalDashboardFilter> filter = std::nullopt) {
        ContentView::UpdateScope update(*view);
        view->setSource(source);
        view->setLocalDashboardFilter(filter);
        view->setQuery(query);
        view->setDebouncedQuery(query);
    }

    Skill catalog(const char* id) const {
        const std::optional<Skill> skill = find(view->store()->availableSkills(), QString::fromUtf8(id));
        EXPECT_TRUE(skill.has_value()) << id;
        return skill.value_or(Skill());
    }

    std::unique_ptr<TempEnvironment> env;
    std::unique_ptr<LocalHttpServer> server;
    QString builtinDir;
    std::unique_ptr<ContentView> view;
};

}  // namespace

TEST_F(ContentViewTest, StartsWithTheInitialStateAndConstants) {
    env->set("VELMORA_PRODUCT_URL", "https://velmora.example/download?ref=share");
    ContentView& v = open();
    EXPECT_EQ(v.source(), Source::Available);
    EXPECT_EQ(v.sortKey(), SortKey::Stars);
    EXPECT_TRUE(v.query().isEmpty());
    EXPECT_FALSE(v.selectedId().has_value());
    EXPECT_FALSE(v.showDetail());
    EXPECT_TRUE(v.cachedResults().isEmpty());
    EXPECT_EQ(v.readmeHeight(), 200.0);
    EXPECT_TRUE(v.githubInstallCodex());
    EXPECT_TRUE(v.githubInstallClaude());
    EXPECT_EQ(v.claudeInstallState(), SkillInstallState::idle());
    EXPECT_EQ(v.githubInstallPromptStatus(), GitHubInstallPromptStatus::idle());
    EXPECT_FALSE(v.savedSession().has_value());

    EXPECT_EQ(ContentView::toolbarSources(), (QList<Source>{Source::Installed, Source::Available}));
    EXPECT_EQ(v.friendShareText(), QStringLiteral("I use velmora.example to find skills and it doesn't suck"));
    const QList<StarterSearchGroup>& groups = ContentView::starterSearchGroups();
    ASSERT_EQ(groups.size(), 5);
    for (const StarterSearchGroup& group : groups) EXPECT_EQ(group.searches.size(), 6) << qPrintable(group.title);
    EXPECT_EQ(groups[2].searches[0], (StarterSearch{"Code review", "checkmark.seal"}));
}

TEST(PopoverTypesTest, EnumerationTextsRoundTripAndRejectOthers) {
    EXPECT_EQ(allSources(), (QList<Source>{Source::Installed, Source::Available, Source::Trending, Source::Twitter}));
    const QStringList sourceTexts = {"Installed", "Discover", "Trending", "Twitter / X"};
    for (int i = 0; i < allSources().size(); ++i) {
        EXPECT_EQ(toText(allSources()[i]), sourceTexts[i]);
        EXPECT_EQ(sourceFromText(sourceTexts[i]), allSources()[i]);
    }
    const QStringList keyTexts = {"trending", "stars", "lastUpdated", "firstSeen", "name"};
    for (int i = 0; i < allSortKeys().size(); ++i) EXPECT_EQ(sortKeyFromText(keyTexts[i]), allSortKeys()[i]);
    const QStringList filterTexts = {"all", "codex", "claude", "other", "linked", "localOnly"};
    for (int i = 0; i < allLocalDashboardFilters().size(); ++i)
        EXPECT_EQ(localDashboardFilterFromText(filterTexts[i]), allLocalDashboardFilters()[i]);

    for (const char* other : {"discover", "available", "Twitter/X", " Installed", ""}) {
        EXPECT_FALSE(sourceFromText(QString::fromUtf8(other)).has_value()) << other;
    }
    EXPECT_FALSE(sortKeyFromText("Stars").has_value());
    EXPECT_FALSE(localDashboardFilterFromText("local_only").has_value());

    EXPECT_NE(SkillInstallState::failed("a"), SkillInstallState::failed("b"));
    EXPECT_NE(SkillInstallState::failed(""), SkillInstallState::idle());
    EXPECT_NE(GitHubInstallPromptStatus::success("done"), GitHubInstallPromptStatus::failed("done"));
}

TEST_F(ContentViewTest, PredicatesFollowTheLiveQuery) {
    ContentView& v = open();
    using F = LocalDashboardFilter;
    struct Case {
        Source source;
        const char* query;
        std::optional<F> filter;
        bool starter, dashboard, emptyStart;
    };
    const Case cases[] = {
        {Source::Available, "", std::nullopt, true, false, true},
        {Source::Available, " \t\n", std::nullopt, true, false, true},
        {Source::Available, "pdf", std::nullopt, false, false, false},
        {Source::Installed, "", std::nullopt, false, true, true},
        {Source::Installed, "  ", F::All, false, true, false},
        {Source::Installed, "pdf", std::nullopt, false, false, false},
        {Source::Trending, "", std::nullopt, false, false, false},
        {Source::Twitter, "", std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        v.setSource(c.source);
        v.setLocalDashboardFilter(c.filter);
        v.setQuery(QString::fromUtf8(c.query));
        v.setDebouncedQuery(QStringLiteral("stale text"));  // the predicates never read it
        const std::string label = toText(c.source).toStdString() + " '" + c.query + "'";
        EXPECT_EQ(v.shouldShowStarterSearches(), c.starter) << label;
        EXPECT_EQ(v.shouldShowLocalDashboard(), c.dashboard) << label;
        EXPECT_EQ(v.isEmptyStartState(), c.emptyStart) << label;
    }

    v.setShowDetail(false);
    v.setSelectedId(QStringLiteral("a"));
    EXPECT_TRUE(v.shouldSelectFirstResult());
    v.setShowDetail(true);
    EXPECT_FALSE(v.shouldSelectFirstResult());
    v.setSelectedId(std::nullopt);
    EXPECT_TRUE(v.shouldSelectFirstResult());
}

TEST_F(ContentViewTest, StartStatesResetTheResultsInsteadOfListing) {
    ContentView& v = open();
    for (Source source : {Source::Available, Source::Installed}) {
        show(Source::Available, QStringLiteral("pdf"));
        v.refreshResults(true);
        ASSERT_FALSE(v.cachedResults().isEmpty());
        ASSERT_TRUE(v.selectedId().has_value());
        v.setSelectedCreatorHandle(QStringLiteral("alice"));

        show(source, QStringLiteral(" \n "));  // only blanks: still a start state
        v.refreshResults(true);
        EXPECT_TRUE(v.cachedResults().isEmpty()) << qPrintable(toText(source));
        EXPECT_FALSE(v.selectedId().has_value());
        EXPECT_FALSE(v.selectedSkill().has_value());
        EXPECT_FALSE(v.selectedCreatorHandle().has_value());
        EXPECT_FALSE(v.isLoadingReadme());
        EXPECT_TRUE(v.isEmptyStartState());
    }
}

TEST_F(ContentViewTest, DashboardFiltersKeepInstallationsInStoreOrder) {
    ContentView& v = open();
    const QString home = env->home();
    const QString claudeTools = QStringLiteral("installed:") + home + QStringLiteral("/.claude/skills/pdf-tools");
    const QString codexTools = QStringLiteral("installed:") + home + QStringLiteral("/.codex/skills/pdf-tools");
    const QString zeta = QStringLiteral("installed:") + home + QStringLiteral("/.codex/skills/zeta");
    const QString notes = QStringLiteral("installed:") + home + QStringLiteral("/.agents/skills/notes");
    ASSERT_EQ(v.store()->installedSkillInstallations().size(), 4);

    using F = LocalDashboardFilter;
    const std::pair<F, QStringList> cases[] = {
        {F::All, {claudeTools, codexTools, zeta, notes}},
        {F::Codex, {codexTools, zeta}},
        {F::Claude, {claudeTools}},
        {F::Other, {notes}},
        {F::Linked, {codexTools}},
        {F::LocalOnly, {claudeTools, zeta}},
    };
    const QStringList storeOrder = ids(v.store()->installedSkillInstallations());
    for (const auto& [filter, expected] : cases) {
        const QStringList kept = ids(v.filteredInstalledSkills(filter));
        QStringList expectedInStoreOrder;
        for (const QString& id : storeOrder) {
            if (expected.contains(id)) expectedInStoreOrder.append(id);
        }
        EXPECT_EQ(kept, expectedInStoreOrder) << qPrintable(toText(filter));
    }

    // Without a filter the list is one record per distinct skill; with "all"
    // the linked skill shows twice, and the star key orders by name in the
    // user's locale ("notes" before "PDF Tools", unlike code-point order).
    show(Source::Installed, QStringLiteral(" "), F::All);
    v.refreshResults(false);
    QStringList names;
    for (const Skill& s : v.cachedResults()) names.append(s.name());
    EXPECT_EQ(names, (QStringList{"notes", "PDF Tools", "PDF Tools", "Zeta helper"}));
    EXPECT_EQ(v.cachedResults()[1].id(), claudeTools);  // equal names keep the store's order

    show(Source::Installed, QStringLiteral("pdf"));
    v.refreshResults(false);
    EXPECT_EQ(ids(v.cachedResults()), QStringList{claudeTools});
    EXPECT_FALSE(v.currentLoadError().has_value());
}

TEST_F(ContentViewTest, NormalisesCreatorHandles) {
    const std::pair<const char*, const char*> cases[] = {
        {" @@Alice ", "alice"}, {"@ bob", "bob"}, {"@", ""},         {"", ""},
        {"\n@Carol\t", "carol"}, {"a@b", "a@b"},  {"@\xc3\x89VA", "\xc3\xa9va"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(ContentView::normalizedCreatorHandle(QString::fromUtf8(input)), QString::fromUtf8(expected))
            << input;
    }
}

TEST_F(ContentViewTest, CreatorFilterKeepsTheCreatorsSkillsAndSkipsItsOwnQuery) {
    ContentView& v = open();
    v.setSortKey(SortKey::Stars);
    show(Source::Trending, QStringLiteral("@Alice "));
    v.setSelectedCreatorHandle(QStringLiteral("alice"));
    EXPECT_TRUE(v.queryMatchesSelectedCreator());

    // Not searched: the trending feed's order stays (a search would rank the
    // 50-star pdf-tools before the 10-star slides).
    v.refreshResults(true);
    EXPECT_EQ(ids(v.cachedResults()), (QStringList{"alice/slides", "alice/pdf-tools"}));

    // Any other query is searched within the creator's skills.
    show(Source::Available, QStringLiteral("@bob"));
    EXPECT_FALSE(v.queryMatchesSelectedCreator());
    EXPECT_TRUE(v.computeResults().isEmpty());
    show(Source::Available, QStringLiteral("slides"));
    EXPECT_EQ(ids(v.computeResults()), QStringList{"alice/slides"});

    v.setSelectedCreatorHandle(std::nullopt);
    EXPECT_FALSE(v.queryMatchesSelectedCreator());
    EXPECT_EQ(ids(v.skillsFilteredBySelectedCreator(v.store()->availableSkills())),
              ids(v.store()->availableSkills()));
    // A record without an author handle never passes.
    v.setSelectedCreatorHandle(QStringLiteral("dave"));
    EXPECT_TRUE(v.skillsFilteredBySelectedCreator(v.store()->availableSkills()).isEmpty());
}

TEST_F(ContentViewTest, StarKeyKeepsTheSearchOrderAndTheCapHolds) {
    ContentView& v = open();
    // "pdf forms": pdf-tools matches both words and comes first although
    // pdf-merge has more stars.
    show(Source::Available, QStringLiteral("pdf forms"));
    v.setSortKey(SortKey::Stars);
    const QList<Skill> expected =
        v.store()->availableSearchIndex()->search(QStringLiteral("pdf forms"), v.store()->availableSkills());
    ASSERT_GE(expected.size(), 2);
    EXPECT_EQ(expected.first().id(), QStringLiteral("alice/pdf-tools"));
    EXPECT_EQ(ids(v.computeResults()), ids(expected));

    // The trending key orders by feed rank where a search would put the
    // 400-star pdf-merge first.
    v.setSortKey(SortKey::Trending);
    show(Source::Trending, QStringLiteral("pdf"));
    EXPECT_EQ(ids(v.computeResults()), (QStringList{"alice/pdf-tools", "bob/pdf-merge"}));

    // 151 matches give 150 rows, the last in the chosen order dropped.
    QJsonArray many;
    for (int i = 0; i < 151; ++i) {
        QJsonObject o = catalogSkill(QStringLiteral("o/s%1").arg(i, 3, 10, QLatin1Char('0')),
                                     QStringLiteral("common %1").arg(i), "o", i, "Common skill", {});
        many.append(o);
    }
    writeFile(builtinDir + QStringLiteral("/skills.json"), json(many));
    const qint64 version = v.store()->searchIndexVersion();
    v.store()->loadLibraryData();
    ASSERT_TRUE(waitFor([&] { return v.store()->searchIndexVersion() >= version + 3; }));
    v.setSortKey(SortKey::Stars);
    show(Source::Available, QStringLiteral("common"));
    v.refreshResults(true);
    ASSERT_EQ(v.cachedResults().size(), 150);
    EXPECT_FALSE(find(v.cachedResults(), QStringLiteral("o/s000")).has_value());  // fewest stars
    v.setSortKey(SortKey::Name);
    v.refreshResults(true);
    ASSERT_EQ(v.cachedResults().size(), 150);
    EXPECT_EQ(v.cachedResults().first().name(), QStringLiteral("common 0"));
    EXPECT_FALSE(find(v.cachedResults(), QStringLiteral("o/s099")).has_value());  // "common 99" sorts last
}

TEST_F(ContentViewTest, QueryBeforeTheIndexShowsTheWholeList) {
    auto beforeIndex = std::make_shared<std::optional<QStringList>>();
    view = std::make_unique<ContentView>();
    ContentView& v = *view;
    QObject::connect(v.store(), &SkillsStore::availableSkillsChanged, &v, [this, beforeIndex, &v] {
        if (*beforeIndex || v.store()->availableSkills().isEmpty() || v.store()->availableSearchIndex()) return;
        show(Source::Available, QStringLiteral("pdf"));
        *beforeIndex = ids(v.computeResults());
    });
    ASSERT_TRUE(waitFor([&] { return v.store()->searchIndexVersion() >= 3; }));
    ASSERT_TRUE(beforeIndex->has_value());
    EXPECT_EQ(**beforeIndex, ids(v.store()->availableSkills()));
    const QList<Skill> searched =
        v.store()->availableSearchIndex()->search(QStringLiteral("pdf"), v.store()->availableSkills());
    EXPECT_EQ(searched.size(), 3);
    EXPECT_EQ(ids(v.computeResults()), ids(searched));
}

TEST_F(ContentViewTest, LoadErrorBelongsToTheCurrentSource) {
    writeFile(builtinDir + QStringLiteral("/skills.json"), "not json");
    ContentView& v = *(view = std::make_unique<ContentView>());
    ASSERT_TRUE(waitFor([&] { return v.store()->loadError().has_value(); }));
    const std::pair<Source, bool> cases[] = {
        {Source::Installed, false}, {Source::Available, true}, {Source::Trending, false}, {Source::Twitter, false}};
    for (const auto& [source, hasError] : cases) {
        v.setSource(source);
        EXPECT_EQ(v.currentLoadError().has_value(), hasError) << qPrintable(toText(source));
    }
    v.setSource(Source::Available);
    EXPECT_TRUE(v.currentLoadError()->startsWith(QStringLiteral("Failed to decode skills.json: ")));
}

TEST_F(ContentViewTest, RefreshKeepsOrMovesTheSelection) {
    ContentView& v = open();

    // selectFirst: the first result becomes the selection, without scrolling.
    show(Source::Available, QStringLiteral("pdf forms"));
    v.refreshResults(true);
    EXPECT_EQ(v.selectedId(), QStringLiteral("alice/pdf-tools"));
    EXPECT_FALSE(v.scrollTargetId().has_value());

    // Without selectFirst a selection still in the list stays, as its fresh record.
    Skill stale = *v.selectedSkill();
    stale.setStars(1);
    v.setSelectedSkill(stale);
    v.setClaudeInstallState(SkillInstallState::failed(QStringLiteral("kept")));
    show(Source::Available, QStringLiteral("pdf"));
    v.refreshResults(false);
    EXPECT_EQ(v.selectedId(), QStringLiteral("alice/pdf-tools"));
    EXPECT_EQ(v.selectedSkill(), catalog("alice/pdf-tools"));
    EXPECT_EQ(v.claudeInstallState(), SkillInstallState::failed(QStringLiteral("kept")));

    // ... and one that left it is cleared.
    show(Source::Available, QStringLiteral("review"));
    v.refreshResults(false);
    EXPECT_FALSE(v.selectedId().has_value());
    EXPECT_EQ(v.claudeInstallState(), SkillInstallState::idle());

    // The X list with a blank query never moves the selection to its first row.
    show(Source::Twitter, QString());
    v.refreshResults(true);
    EXPECT_EQ(ids(v.cachedResults()), (QStringList{"x/gamma", "x/beta", "x/alpha"}));
    EXPECT_FALSE(v.selectedId().has_value());
    v.select(v.cachedResults()[1], false);
    v.refreshResults(true);
    EXPECT_EQ(v.selectedId(), QStringLiteral("x/beta"));
    v.select(catalog("carol/review"), false);  // not on the X list
    v.refreshResults(true);
    EXPECT_FALSE(v.selectedId().has_value());
    EXPECT_FALSE(v.selectedSkill().has_value());

    // With a query it does.
    show(Source::Twitter, QStringLiteral("alpha"));
    v.refreshResults(true);
    EXPECT_EQ(v.selectedId(), QStringLiteral("x/alpha"));

    // An empty result list with selectFirst clears the selection.
    show(Source::Available, QStringLiteral("nothingmatchesthis"));
    v.refreshResults(true);
    EXPECT_TRUE(v.cachedResults().isEmpty());
    EXPECT_FALSE(v.selectedId().has_value());
}

TEST_F(ContentViewTest, RefreshThatKeepsTheSelectionLeavesTheReadmeAlone) {
    ContentView& v = open();
    show(Source::Available, QStringLiteral("pdf"));
    v.refreshResults(false);
    v.select(catalog("alice/pdf-tools"), false);
    ASSERT_TRUE(waitFor([&] { return v.displayedReadme() == QStringLiteral("# PDF Tools"); }));
    v.setReadmeHeight(640);  // as the page reported it
    const int requests = server->requests().size();

    auto notices = std::make_shared<QStringList>();
    for (auto [signal, name] : {std::pair{&ContentView::selectedSkillChanged, "selectedSkill"},
                                std::pair{&ContentView::displayedReadmeChanged, "displayedReadme"},
                                std::pair{&ContentView::isLoadingReadmeChanged, "isLoadingReadme"},
                                std::pair{&ContentView::readmeHeightChanged, "readmeHeight"}}) {
        QObject::connect(&v, signal, &v, [notices, name = QString::fromUtf8(name)] { *notices << name; });
    }
    // Refining the query ("pdf" to "pdf forms") keeps the skill: its record is
    // equal, so nothing is announced at all.
    show(Source::Available, QStringLiteral("pdf forms"));
    v.refreshResults(false);
    v.refreshResults(false);
    EXPECT_EQ(v.selectedId(), QStringLiteral("alice/pdf-tools"));
    EXPECT_TRUE(notices->isEmpty()) << notices->join(' ').toStdString();

    // A fresh record that differs (the catalog reloaded with new counts) is
    // announced once; the README, its height and its load stay.
    Skill stale = *v.selectedSkill();
    stale.setStars(1);
    v.setSelectedSkill(stale);
    notices->clear();
    v.refreshResults(false);
    EXPECT_EQ(*notices, QStringList{"selectedSkill"});
    EXPECT_EQ(v.selectedSkill(), catalog("alice/pdf-tools"));
    EXPECT_EQ(v.displayedReadme(), QStringLiteral("# PDF Tools"));
    EXPECT_EQ(v.readmeHeight(), 640.0);
    ASSERT_TRUE(test::waitForBackgroundWork());  // a request would have been made by now
    EXPECT_EQ(server->requests().size(), requests);
    EXPECT_EQ(*notices, QStringList{"selectedSkill"});
}

TEST_F(ContentViewTest, ReadmeAtHandShowsAtOnceAndTheNewestSelectionWins) {
    ContentView& v = open();
    // pdf-merge and slides have a README in the cache; pdf-tools has none and
    // its request is slow.
    ReadmeLoader::writeCache(QStringLiteral("# Merge (cached)"), catalog("bob/pdf-merge"));
    writeFile(ReadmeLoader::cacheURL(catalog("alice/slides")), "# Slides (cached)");
    ReadmeLoader::forgetRecentTexts();
    LocalHttpServer::Response slow;
    slow.body = "# PDF Tools";
    slow.delayMs = 400;
    server->setRoute(QStringLiteral("/alice/pdf-tools/main/README.md"), slow);

    // A new result list reads the cached READMEs of its first rows into memory,
    // without asking the network for the others.
    show(Source::Available, QStringLiteral("pdf"));
    v.refreshResults(false);
    ASSERT_TRUE(waitFor([&] { return ReadmeLoader::recentText(catalog("bob/pdf-merge")).has_value(); }));
    ASSERT_TRUE(test::waitForBackgroundWork());  // every read of the cache has ended
    EXPECT_TRUE(server->requests().isEmpty());

    // The slow load runs; a selection whose README is at hand shows it at once,
    // and the late text of the first is dropped.
    v.select(catalog("alice/pdf-tools"), false);
    EXPECT_TRUE(v.isLoadingReadme());
    v.select(catalog("bob/pdf-merge"), false);
    EXPECT_FALSE(v.isLoadingReadme());
    EXPECT_EQ(v.displayedReadme(), QStringLiteral("# Merge (cached)"));
    ASSERT_TRUE(test::waitForBackgroundWork());  // the slow load has ended and its text come
    EXPECT_EQ(v.displayedReadme(), QStringLiteral("# Merge (cached)"));
    EXPECT_FALSE(v.isLoadingReadme());

    // Selecting a row reads ahead the rows around it: slides is off the list
    // here, so it is not read; on its own list it is.
    EXPECT_FALSE(ReadmeLoader::recentText(catalog("alice/slides")).has_value());
    show(Source::Available, QStringLiteral("slides"));
    v.refreshResults(true);
    ASSERT_TRUE(waitFor([&] { return !v.isLoadingReadme(); }));
    EXPECT_EQ(v.displayedReadme(), QStringLiteral("# Slides (cached)"));
    EXPECT_TRUE(ReadmeLoader::recentText(catalog("alice/slides")).has_value());
}

TEST_F(ContentViewTest, SelectResetsActionStatesAndLoadsTheReadme) {
    ContentView& v = open();
    show(Source::Available, QStringLiteral("pdf"));
    v.setReadmeHeight(640);
    v.setDeleteError(QStringLiteral("refused"));
    v.setCrossInstallState(CrossInstallState::failed(QStringLiteral("exists")));

    // pdf-tools is installed for both agents (a clone of its repository and a
    // link to it).
    writeFile(env->home() + QStringLiteral("/.claude/skills/pdf-tools/.git/config"),
              "[remote \"origin\"]\n\turl = https://github.com/alice/pdf-tools.git\n");
    v.select(catalog("alice/pdf-tools"), true);
    EXPECT_EQ(v.scrollTargetId(), QStringLiteral("alice/pdf-tools"));
    EXPECT_EQ(v.readmeHeight(), 200.0);
    EXPECT_FALSE(v.deleteError().has_value());
    EXPECT_EQ(v.crossInstallState(), CrossInstallState::idle());
    EXPECT_EQ(v.claudeInstallState(), SkillInstallState::installed());
    EXPECT_EQ(v.codexInstallState(), SkillInstallState::installed());
    EXPECT_TRUE(v.isLoadingReadme());
    ASSERT_TRUE(waitFor([&] { return !v.isLoadingReadme(); }));
    EXPECT_EQ(v.displayedReadme(), QStringLiteral("# PDF Tools"));

    // The same skill again changes nothing and loads nothing.
    const int requests = server->requests().size();
    v.setClaudeInstallState(SkillInstallState::failed(QStringLiteral("x")));
    v.select(catalog("alice/pdf-tools"), false);
    EXPECT_EQ(v.claudeInstallState(), SkillInstallState::failed(QStringLiteral("x")));
    EXPECT_FALSE(v.isLoadingReadme());
    ASSERT_TRUE(test::waitForBackgroundWork());  // a request would have been made by now
    EXPECT_EQ(server->requests().size(), requests);

    // Another skill: states back to idle (it is not installed).
    v.select(catalog("bob/pdf-merge"), false);
    EXPECT_EQ(v.claudeInstallState(), SkillInstallState::idle());
    EXPECT_EQ(v.codexInstallState(), SkillInstallState::idle());
    EXPECT_FALSE(v.displayedReadme().has_value());
    ASSERT_TRUE(waitFor([&] { return v.displayedReadme() == QStringLiteral("# Merge"); }));

    // On Installed the agents are not asked.
    show(Source::Installed, QStringLiteral("pdf"));
    v.refreshResults(true);
    ASSERT_TRUE(v.selectedSkill().has_value());
    EXPECT_EQ(v.selectedSkill()->origin(), QStringLiteral("Claude"));
    EXPECT_EQ(v.claudeInstallState(), SkillInstallState::idle());
    // An installed record has no README address: the load ends with none.
    ASSERT_TRUE(waitFor([&] { return !v.isLoadingReadme(); }));
    EXPECT_FALSE(v.displayedReadme().has_value());
}

TEST_F(ContentViewTest, ReadmeOfAnEarlierSelectionIsDropped) {
    ContentView& v = open();
    LocalHttpServer::Response slow;
    slow.body = "# PDF Tools";
    slow.delayMs = 400;
    server->setRoute(QStringLiteral("/alice/pdf-tools/main/README.md"), slow);

    v.select(catalog("alice/pdf-tools"), false);
    v.select(catalog("bob/pdf-merge"), false);
    ASSERT_TRUE(waitFor([&] { return v.displayedReadme() == QStringLiteral("# Merge"); }));
    ASSERT_TRUE(test::waitForBackgroundWork());  // the slow load has ended and its text come
    EXPECT_EQ(v.displayedReadme(), QStringLiteral("# Merge"));
    EXPECT_FALSE(v.isLoadingReadme());

    // Selecting the first skill again starts a new load: the late text of the
    // cancelled one is dropped although the same skill is selected when it comes.
    QDir(datafolder::path() + QStringLiteral("/readmes")).removeRecursively();
    ReadmeLoader::forgetRecentTexts();
    server->clearRequests();
    auto shown = std::make_shared<QStringList>();
    QObject::connect(&v, &ContentView::displayedReadmeChanged, &v,
                     [shown, &v] { *shown << v.displayedReadme().value_or(QStringLiteral("none")); });
    slow.body = "# old";
    server->setRoute(QStringLiteral("/alice/pdf-tools/main/README.md"), slow);
    v.select(catalog("alice/pdf-tools"), false);
    ASSERT_TRUE(waitFor([&] { return server->requestCount(QStringLiteral("/alice/pdf-tools/main/README.md")) == 1; }));
    slow.body = "# new";
    slow.delayMs = 900;
    server->setRoute(QStringLiteral("/alice/pdf-tools/main/README.md"), slow);
    v.select(catalog("bob/pdf-merge"), false);
    v.select(catalog("alice/pdf-tools"), false);
    // The cancelled load ends early (with or without text); the loading state
    // must not end with it.
    auto endedEarly = std::make_shared<bool>(false);
    QObject::connect(&v, &ContentView::isLoadingReadmeChanged, &v, [endedEarly, &v] {
        if (!v.isLoadingReadme() && v.displayedReadme() != QStringLiteral("# new")) *endedEarly = true;
    });
    ASSERT_TRUE(waitFor([&] { return v.displayedReadme() == QStringLiteral("# new"); }));
    EXPECT_FALSE(shown->contains(QStringLiteral("# old")));
    EXPECT_FALSE(*endedEarly);

    // Clearing during a load: the late text is dropped too.
    v.select(catalog("alice/pdf-tools"), false);
    v.clearSelection();
    EXPECT_FALSE(v.isLoadingReadme());
    ASSERT_TRUE(test::waitForBackgroundWork());  // the slow load has ended and its text come
    EXPECT_FALSE(v.displayedReadme().has_value());
    EXPECT_FALSE(v.isLoadingReadme());
}

TEST_F(ContentViewTest, ClearAndStarterResetDropDifferentStates) {
    ContentView& v = open();
    auto dirty = [&] {
        v.setShowDetail(true);
        v.select(catalog("bob/pdf-merge"), false);
        v.setSelectedCreatorHandle(QStringLiteral("bob"));
        v.setCachedResults(v.store()->availableSkills());
        v.setReadmeHeight(500);
        v.setDeleteError(QStringLiteral("refused"));
        v.setCrossInstallState(CrossInstallState::installing());
        v.setCodexInstallState(SkillInstallState::installing());
    };

    dirty();
    v.clearSelection();
    EXPECT_FALSE(v.selectedId().has_value());
    EXPECT_FALSE(v.selectedSkill().has_value());
    EXPECT_FALSE(v.deleteError().has_value());
    EXPECT_EQ(v.crossInstallState(), CrossInstallState::idle());
    EXPECT_EQ(v.codexInstallState(), SkillInstallState::idle());
    EXPECT_EQ(v.readmeHeight(), 200.0);
    EXPECT_TRUE(v.readmeLoadTask()->isCancelled());
    EXPECT_TRUE(v.showDetail());                       // left alone
    EXPECT_EQ(v.selectedCreatorHandle(), QStringLiteral("bob"));
    EXPECT_EQ(v.cachedResults().size(), 5);

    dirty();
    v.resetResultsForStarterState();
    EXPECT_TRUE(v.cachedResults().isEmpty());
    EXPECT_FALSE(v.selectedCreatorHandle().has_value());
    EXPECT_FALSE(v.selectedId().has_value());
    EXPECT_EQ(v.codexInstallState(), SkillInstallState::idle());
    EXPECT_TRUE(v.readmeLoadTask()->isCancelled());
    EXPECT_EQ(v.deleteError(), QStringLiteral("refused"));  // left as they are
    EXPECT_EQ(v.crossInstallState(), CrossInstallState::installing());
    EXPECT_EQ(v.readmeHeight(), 500.0);
}

TEST_F(ContentViewTest, MoveSelectionStaysWithinTheList) {
    ContentView& v = open();
    const QList<Skill> list = v.store()->availableSkills().first(3);  // review, pdf-merge, pdf-tools
    v.setCachedResults(list);
    struct Case {
        std::optional<int> from;
        int by;
        int to;
    };
    const Case cases[] = {
        {std::nullopt, 1, 0}, {std::nullopt, -1, 0}, {0, -1, 0}, {0, 1, 1}, {2, 1, 2}, {1, -1, 0}, {0, 9, 2},
    };
    for (const Case& c : cases) {
        v.clearSelection();
        if (c.from) v.select(list[*c.from], false);
        v.setScrollTargetId(std::nullopt);
        v.moveSelection(c.by);
        EXPECT_EQ(v.selectedId(), list[c.to].id()) << (c.from ? *c.from : -1) << " by " << c.by;
        EXPECT_EQ(v.selectedSkill(), list[c.to]);
        // Staying on the selected row selects nothing anew, so nothing scrolls.
        const bool moved = !c.from || *c.from != c.to;
        EXPECT_EQ(v.scrollTargetId(), moved ? std::optional<QString>(list[c.to].id()) : std::nullopt);
    }

    // An empty list: nothing happens.
    v.setCachedResults({});
    v.moveSelection(1);
    v.moveSelection(-1);
    EXPECT_EQ(v.selectedId(), list[2].id());
}

// ---------------------------------------------------------------------------
// Change handlers

TEST_F(ContentViewTest, ChangeHandlersRunAfterTheUpdateInRegistrationOrder) {
    ContentView& v = open();
    QStringList log;
    v.onChange([&] { return v.sortKey(); }, [&](SortKey k) { log << "sort1:" + toText(k); });
    v.onChange([&] { return v.source(); }, [&](Source s) { log << "source:" + toText(s); });
    v.onChange([&] { return v.sortKey(); }, [&](SortKey) { log << "sort2"; });
    v.onChange([&] { return v.showDetail() && !v.isEmptyStartState(); }, [&](bool b) { log << (b ? "derived:1" : "derived:0"); });

    {
        ContentView::UpdateScope update(v);
        v.setSource(Source::Trending);
        v.setSortKey(SortKey::Name);
        EXPECT_TRUE(log.isEmpty());  // nothing runs inside the update
    }
    EXPECT_EQ(log, (QStringList{"sort1:name", "source:Trending", "sort2"}));

    // A value that changes and changes back within one update runs nothing; an
    // assignment of the same value neither signals nor runs anything.
    log.clear();
    int signalled = 0;
    QObject::connect(&v, &ContentView::sortKeyChanged, &v, [&] { ++signalled; });
    {
        ContentView::UpdateScope update(v);
        v.setSortKey(SortKey::Stars);
        v.setSortKey(SortKey::Name);
    }
    v.setSortKey(SortKey::Name);
    EXPECT_EQ(signalled, 2);
    EXPECT_TRUE(log.isEmpty());

    // Derived values are watched like any other.
    v.setShowDetail(true);
    EXPECT_EQ(log, QStringList{"derived:1"});
}

TEST_F(ContentViewTest, ChangesMadeByHandlersRunInALaterRound) {
    ContentView& v = open();
    QStringList log;
    v.onChange([&] { return v.source(); }, [&](Source s) { log << "source:" + toText(s); });
    v.onChange([&] { return v.query(); },
               [&](const QString& q) {
                   log << "query:" + q;
                   if (!q.isEmpty() && v.source() == Source::Trending) v.setSource(Source::Available);
                   log << "query handler done";
               });
    v.setSource(Source::Trending);
    log.clear();

    v.setQuery(QStringLiteral("p"));
    EXPECT_EQ(log, (QStringList{"query:p", "query handler done", "source:Discover"}));
}

TEST_F(ContentViewTest, GuardedHandlersSkipWhileSuppressedAndQueuedBlocksRunAfterHandlers) {
    ContentView& v = open();
    QStringList log;
    const ContentView::HandlerId guarded =
        v.onChange([&] { return v.sortKey(); }, [&](SortKey) { log << "guarded"; }, HandlerGuard::Session);
    v.onChange([&] { return v.sortKey(); }, [&](SortKey) { log << "plain"; });

    {
        ContentView::UpdateScope update(v);
        v.setSuppressSessionChangeHandlers(true);
        v.setSortKey(SortKey::Name);
        QTimer::singleShot(0, &v, [&] {
            log << "queued";
            v.setSuppressSessionChangeHandlers(false);
        });
    }
    EXPECT_EQ(log, QStringList{"plain"});
    ASSERT_TRUE(waitFor([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (QStringList{"plain", "queued"}));  // the skipped change is not replayed

    v.setSortKey(SortKey::Trending);
    EXPECT_EQ(log, (QStringList{"plain", "queued", "guarded", "plain"}));

    // A removed handler runs no more; store values can be watched too.
    v.removeChangeHandler(guarded);
    auto versions = std::make_shared<int>(0);
    v.onChange([&v] { return v.store()->searchIndexVersion(); }, [versions](qint64) { ++*versions; });
    log.clear();
    v.setSortKey(SortKey::Name);
    EXPECT_EQ(log, QStringList{"plain"});
    const qint64 before = v.store()->searchIndexVersion();
    v.store()->loadLibraryData();
    ASSERT_TRUE(waitFor([&] { return v.store()->searchIndexVersion() >= before + 3; }));
    EXPECT_GE(*versions, 1);
}
