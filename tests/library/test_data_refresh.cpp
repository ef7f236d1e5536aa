// The catalog refresh against a real HTTP server on 127.0.0.1.

#include "Clock.h"
#include "DataFolder.h"
#include "DataRefreshService.h"
#include "TestSupport.h"
#include "UsageSignals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace velmora;
using velmora::test::LocalHttpServer;
using velmora::test::readFile;
using velmora::test::TempEnvironment;
using velmora::test::writeFile;
using Service = DataRefreshService;
using Trigger = DataRefreshService::RefreshTrigger;
using Result = DataRefreshService::RefreshResult;
using Kind = DataRefreshService::RefreshError::Kind;

namespace {

const QString kManifestPath = QStringLiteral("/data/v2/manifest.json");

QByteArray skillsJson(const QStringList& ids, int descriptionLength = 10) {
    QJsonArray list;
    for (const QString& id : ids) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), id);
        o.insert(QStringLiteral("name"), id);
        o.insert(QStringLiteral("description"), QString(descriptionLength, QLatin1Char('d')));
        o.insert(QStringLiteral("github_url"), QStringLiteral("https://github.com/o/") + id);
        o.insert(QStringLiteral("install_cmd"), QStringLiteral("git clone x ~/.claude/skills/") + id);
        o.insert(QStringLiteral("author_handle"), QStringLiteral("o"));
        o.insert(QStringLiteral("tags"), QJsonArray{QStringLiteral("t")});
        o.insert(QStringLiteral("stars"), 1);
        o.insert(QStringLiteral("last_updated"), QStringLiteral("2026-01-01T00:00:00Z"));
        o.insert(QStringLiteral("first_seen"), QStringLiteral("2026-01-01T00:00:00Z"));
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray trendingJson(const QStringList& ids) {
    QJsonArray list;
    int rank = 1;
    for (const QString& id : ids)
        list.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("installs"), 100},
                                {QStringLiteral("trending_rank"), rank++},
                                {QStringLiteral("trending_source"), QStringLiteral("all-time")}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QJsonObject assetFor(const QString& path, const QByteArray& bytes) {
    return QJsonObject{{QStringLiteral("path"), path},
                       {QStringLiteral("sha256"), Service::sha256Hex(bytes)},
                       {QStringLiteral("bytes"), qint64(bytes.size())}};
}

// Counts the times metadata.json is (re)placed in the data folder, as the file
// system reports them.
class MetadataWrites {
public:
    explicit MetadataWrites(const QString& folder) {
        QDir().mkpath(folder);
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(m_fd, folder.toLocal8Bit().constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~MetadataWrites() { ::close(m_fd); }

    // Writes seen since the last call.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + i);
                const bool placed = event->mask & (IN_CREATE | IN_MOVED_TO);
                if (placed && event->len && std::strcmp(event->name, "metadata.json") == 0) ++count;
                i += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int m_fd = -1;
};

class CatalogRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("VELMORA_CATALOG_SERVER", server.baseUrl().toUtf8());
        setBuiltInManifestHasTrending(true);
        builtin::setOverrideDirectoryForTesting(builtinDir.path());
        Clock::setForTesting([this] {
            const double value = now.load();
            now = value + clockStep.load();
            return value;
        });
        usage::setSink(sink);
        writes = std::make_unique<MetadataWrites>(env.dataFolder());
    }
    void TearDown() override {
        writes.reset();
        usage::setSink(nullptr);
        Clock::setForTesting({});
        builtin::setOverrideDirectoryForTesting(QString());
        Service::setRequestTimeoutForTesting(0);
        Service::setRequestDeadlinesForTesting(0, 0);
    }

    void setBuiltInManifestHasTrending(bool trending) {
        QJsonObject m{{QStringLiteral("version"), 1},
                      {QStringLiteral("generatedAt"), QStringLiteral("2025-06-01T08:30:00Z")},
                      {QStringLiteral("skills"), assetFor(QStringLiteral("skills.json"), "[]")}};
        if (trending) m.insert(QStringLiteral("trending"), assetFor(QStringLiteral("trending.json"), "[]"));
        QFile::remove(builtinDir.path() + QStringLiteral("/manifest.json"));
        writeFile(builtinDir.path() + QStringLiteral("/manifest.json"), QJsonDocument(m).toJson());
    }

    // Serves the files and a manifest that lists them; gives the manifest so a
    // test can alter it and serve it again with setManifest().
    QJsonObject publish(const std::optional<QByteArray>& skills, const std::optional<QByteArray>& trending,
                        const std::optional<QByteArray>& x,
                        const std::optional<QString>& generatedAt = QStringLiteral("2026-03-01T12:00:00Z")) {
        QJsonObject m{{QStringLiteral("version"), 1}};
        if (generatedAt) m.insert(QStringLiteral("generatedAt"), *generatedAt);
        const std::tuple<const char*, const char*, const std::optional<QByteArray>*> files[] = {
            {"skills", "skills.json", &skills}, {"trending", "trending.json", &trending}, {"xTrending", "x-trending.json", &x}};
        for (const auto& [key, name, bytes] : files) {
            if (!*bytes) continue;
            server.setRoute(QStringLiteral("/data/v2/") + QLatin1String(name), 200, **bytes);
            m.insert(QLatin1String(key), assetFor(QLatin1String(name), **bytes));
        }
        setManifest(m);
        return m;
    }
    void setManifest(const QJsonObject& m) { server.setRoute(kManifestPath, 200, QJsonDocument(m).toJson()); }

    QString dataFile(const char* name) const { return env.dataFolder() + QLatin1Char('/') + QLatin1String(name); }
    bool dataFileExists(const char* name) const { return QFileInfo::exists(dataFile(name)); }
    // Empties the data folder but keeps it, so the write counter keeps watching it.
    void clearDataFolder() {
        QDir dir(env.dataFolder());
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
    }

    // One run on this thread, with its standard output.
    Result run(Trigger trigger, bool force = false) {
        testing::internal::CaptureStdout();
        const Result r = Service::runRefresh(trigger, force);
        output = QString::fromStdString(testing::internal::GetCapturedStdout());
        return r;
    }
    QStringList outputLines() const { return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // A data folder as a first successful run leaves it.
    void seed(const QByteArray& skills, const QByteArray& trending, const std::optional<QByteArray>& x = std::nullopt) {
        publish(skills, trending, x);
        ASSERT_EQ(run(Trigger::Launch), Result::Updated) << output.toStdString();
        server.clearRequests();
        sink->clear();
        writes->take();
    }

    TempEnvironment env;
    LocalHttpServer server;
    QTemporaryDir builtinDir;
    std::shared_ptr<RecordingUsageSink> sink = std::make_shared<RecordingUsageSink>();
    std::atomic<double> now{1800000000.0};
    std::atomic<double> clockStep{0.0};
    std::unique_ptr<MetadataWrites> writes;
    QString output;

    const QByteArray skillsA = skillsJson({QStringLiteral("a1"), QStringLiteral("a2")});
    const QByteArray skillsB = skillsJson({QStringLiteral("b1")});
    const QByteArray trendingA = trendingJson({QStringLiteral("a1")});
    const QByteArray trendingB = trendingJson({QStringLiteral("b1")});
    const QByteArray xA = skillsJson({QStringLiteral("x1")});
};

}  // namespace

TEST_F(CatalogRefresh, FirstLaunchDownloadsEverythingAndRecordsIt) {
    publish(skillsA, trendingA, xA);
    clockStep = 5;  // each reading of the clock moves it on
    const double t0 = now;
    EXPECT_EQ(run(Trigger::Launch), Result::Updated);
    EXPECT_EQ(output, QString());
    EXPECT_TRUE(sink->log().isEmpty());
    EXPECT_EQ(writes->take(), 2);

    EXPECT_EQ(readFile(dataFile("skills.json")), skillsA);
    EXPECT_EQ(readFile(dataFile("trending.json")), trendingA);
    EXPECT_EQ(readFile(dataFile("x-trending.json")), xA);
    const Service::Metadata m = Service::loadMetadata();
    EXPECT_EQ(m.activeSkillsHash, Service::sha256Hex(skillsA));
    EXPECT_EQ(m.activeTrendingHash, Service::sha256Hex(trendingA));
    EXPECT_EQ(m.activeXTrendingHash, Service::sha256Hex(xA));
    EXPECT_EQ(m.remoteXTrendingEnabled, true);
    EXPECT_EQ(m.lastCheckedAt, t0);
    EXPECT_EQ(m.lastManifestCheckAt, t0);
    EXPECT_EQ(m.lastLibraryGeneratedAt, QStringLiteral("2026-03-01T12:00:00Z"));
    EXPECT_EQ(m.lastSuccessfulRefreshAt, t0 + 5);  // the end time, read anew
    EXPECT_FALSE(m.lastPanelOpenAttemptAt.has_value());
    EXPECT_EQ(Service::lastDisplayableDataUpdateDate(), QDateTime::fromSecsSinceEpoch(qint64(t0) + 5, Qt::UTC));
}

TEST_F(CatalogRefresh, FirstRunCheckLetsEveryTriggerThrough) {
    struct Case {
        const char* name;
        bool builtInHasTrending;
        const char* removedFile;
        bool dropSkillsDigest, dropTrendingDigest;
        bool throttleSkipped;
    };
    const Case cases[] = {
        {"catalog copy missing", false, "skills.json", false, false, true},
        {"catalog digest missing", false, nullptr, true, false, true},
        {"trending copy missing, shipped trending", true, "trending.json", false, false, true},
        {"trending digest missing, shipped trending", true, nullptr, false, true, true},
        {"trending copy missing, nothing shipped", false, "trending.json", false, false, false},
        {"nothing missing", true, nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        for (Trigger trigger : {Trigger::Launch, Trigger::PanelOpen, Trigger::Wake, Trigger::Timer, Trigger::Scheduler}) {
            const std::string label = std::string(c.name) + " / " + Service::triggerName(trigger).toStdString();
            clearDataFolder();
            setBuiltInManifestHasTrending(true);
            seed(skillsA, trendingA);
            now = now + 1;  // well inside every throttle
            setBuiltInManifestHasTrending(c.builtInHasTrending);
            if (c.removedFile) QFile::remove(dataFile(c.removedFile));
            Service::Metadata m = Service::loadMetadata();
            if (c.dropSkillsDigest) m.activeSkillsHash.reset();
            if (c.dropTrendingDigest) m.activeTrendingHash.reset();
            Service::saveMetadata(m);
            const Result r = run(trigger);
            EXPECT_EQ(server.requestCount(kManifestPath), c.throttleSkipped ? 1 : 0) << label;
            EXPECT_EQ(r, c.throttleSkipped ? Result::Updated : Result::Skipped) << label;
        }
    }
}

TEST_F(CatalogRefresh, ThrottleBoundaries) {
    seed(skillsA, trendingA);
    server.setRoute(kManifestPath, 500, "down");  // a run that goes on fails at the manifest
    const double t = now;
    struct Case {
        const char* name;
        Trigger trigger;
        bool force;
        std::optional<double> panelStamp, manifestStamp, checkedStamp;
        bool goesOn;
    };
    const Case cases[] = {
        {"panel 59 s", Trigger::PanelOpen, false, t - 59, std::nullopt, t - 1000, false},
        {"panel 60 s", Trigger::PanelOpen, false, t - 60, std::nullopt, t - 1, true},
        {"panel falls back to last check, 59 s", Trigger::PanelOpen, false, std::nullopt, t - 1000, t - 59, false},
        {"panel falls back to last check, 60 s", Trigger::PanelOpen, false, std::nullopt, t - 1, t - 60, true},
        {"timer, last check 86399 s", Trigger::Timer, false, std::nullopt, std::nullopt, t - 86399, false},
        {"timer, last check 86400 s", Trigger::Timer, false, std::nullopt, std::nullopt, t - 86400, true},
        {"launch, manifest check first", Trigger::Launch, false, t - 100000, t - 86399, t - 100000, false},
        {"wake 86400 s", Trigger::Wake, false, std::nullopt, t - 86400, t - 1, true},
        {"scheduler 86399 s", Trigger::Scheduler, false, std::nullopt, t - 86399, std::nullopt, false},
        {"panel stamp in the future", Trigger::PanelOpen, false, t + 600, std::nullopt, std::nullopt, false},
        {"manifest stamp in the future", Trigger::Timer, false, std::nullopt, t + 600, t - 100000, false},
        {"no stamps", Trigger::Timer, false, std::nullopt, std::nullopt, std::nullopt, true},
        {"force", Trigger::Launch, true, t + 600, t + 600, t + 600, true},
    };
    for (const Case& c : cases) {
        Service::Metadata stored = Service::loadMetadata();
        stored.lastPanelOpenAttemptAt = c.panelStamp;
        stored.lastManifestCheckAt = c.manifestStamp;
        stored.lastCheckedAt = c.checkedStamp;
        Service::saveMetadata(stored);
        const QByteArray before = readFile(dataFile("metadata.json"));
        writes->take();
        server.clearRequests();
        sink->clear();

        EXPECT_EQ(run(c.trigger, c.force), Result::Skipped) << c.name;
        EXPECT_EQ(server.requestCount(kManifestPath), c.goesOn ? 1 : 0) << c.name;
        EXPECT_EQ(writes->take(), c.goesOn ? 2 : 0) << c.name;
        if (!c.goesOn) {
            EXPECT_EQ(readFile(dataFile("metadata.json")), before) << c.name;
            EXPECT_EQ(output, QString()) << c.name;
            continue;
        }
        // The attempt is stamped even though the manifest failed; nothing else moves.
        Service::Metadata expected = stored;
        if (c.trigger == Trigger::PanelOpen) expected.lastPanelOpenAttemptAt = t;
        EXPECT_EQ(Service::loadMetadata(), expected) << c.name;
        EXPECT_EQ(sink->names(), QStringList{QStringLiteral("error.refresh_failed")}) << c.name;
    }
}

TEST_F(CatalogRefresh, CurrentFilesAreKeptWithoutDownloadAndAMissingOneIsFetchedAgain) {
    seed(skillsA, trendingA, xA);
    const double lastSuccess = *Service::loadMetadata().lastSuccessfulRefreshAt;
    publish(skillsA, trendingA, xA, std::nullopt);  // same files, manifest without generatedAt
    now = now + 10;

    EXPECT_EQ(run(Trigger::Launch, true), Result::Unchanged);
    EXPECT_EQ(server.requests(), QStringList{kManifestPath});
    EXPECT_EQ(writes->take(), 2);
    Service::Metadata m = Service::loadMetadata();
    EXPECT_EQ(m.lastSuccessfulRefreshAt, lastSuccess);
    EXPECT_EQ(m.lastCheckedAt, now.load());
    EXPECT_FALSE(m.lastLibraryGeneratedAt.has_value());

    // The keep test trusts the recorded digest; it does not read the content.
    writeFile(dataFile("trending.json"), "not what the digest says");
    EXPECT_EQ(run(Trigger::Launch, true), Result::Unchanged);

    // A deleted catalog copy passes the throttle and is fetched alone.
    QFile::remove(dataFile("skills.json"));
    server.clearRequests();
    now = now + 10;
    EXPECT_EQ(run(Trigger::Timer), Result::Updated);
    EXPECT_EQ(server.requests(), (QStringList{kManifestPath, QStringLiteral("/data/v2/skills.json")}));
    EXPECT_EQ(readFile(dataFile("skills.json")), skillsA);
    EXPECT_EQ(Service::loadMetadata().lastSuccessfulRefreshAt, now.load());
}

TEST_F(CatalogRefresh, FetchAndValidateChecksLengthThenDigestThenDecoding) {
    const QUrl manifestUrl(server.baseUrl() + kManifestPath);
    const QString n = QString::number(skillsA.size());
    server.setRoute(QStringLiteral("/data/v2/skills.json"), 200, skillsA);
    server.setRoute(QStringLiteral("/root/skills.json"), 200, skillsA);
    server.setRoute(QStringLiteral("/data/v2/longer.json"), 200, skillsA + " ");
    server.setRoute(QStringLiteral("/data/v2/shorter.json"), 200, skillsA.chopped(1));
    server.setRoute(QStringLiteral("/data/v2/huge.json"), 200, QByteArray(4 * 1024 * 1024, ' '));
    server.setRoute(QStringLiteral("/data/v2/not-modified.json"), 304, skillsA);
    server.setRoute(QStringLiteral("/data/v2/error.json"), 500, skillsA + "and more");
    const QByteArray object = R"({"not":"a list"})";
    server.setRoute(QStringLiteral("/data/v2/object.json"), 200, object);
    server.setRoute(QStringLiteral("/data/v2/trending.json"), 200, trendingA);
    LocalHttpServer::Response slow;
    slow.body = skillsA;
    slow.delayMs = 3000;
    server.setRoute(QStringLiteral("/data/v2/slow.json"), slow);
    LocalHttpServer::Response trickle;  // never idle for long, never done
    trickle.body = skillsA;
    trickle.trickleMs = 50;
    server.setRoute(QStringLiteral("/data/v2/trickle.json"), trickle);
    Service::setRequestTimeoutForTesting(1000);
    Service::setRequestDeadlinesForTesting(2500, 2500);

    using Asset = Service::Asset;
    const QString sha = Service::sha256Hex(skillsA);
    struct Case {
        const char* name;
        Asset asset;
        Service::ListKind kind;
        std::optional<Service::RefreshError> error;  // none with `text`: a text failure
        bool textFailure;
    };
    using E = Service::RefreshError;
    const qint64 size = skillsA.size();
    const Case cases[] = {
        {"next to the manifest", {QStringLiteral("skills.json"), sha, size}, Service::ListKind::Skills, std::nullopt, false},
        {"from the server root", {QStringLiteral("/root/skills.json"), sha, size}, Service::ListKind::Skills, std::nullopt, false},
        {"absolute address", {server.baseUrl() + QStringLiteral("/root/skills.json"), sha, size}, Service::ListKind::Skills,
         std::nullopt, false},
        {"404", {QStringLiteral("missing.json"), sha, size}, Service::ListKind::Skills, E{Kind::BadHTTPResponse, {}, 0, 0}, false},
        {"304", {QStringLiteral("not-modified.json"), sha, size}, Service::ListKind::Skills, E{Kind::BadHTTPResponse, {}, 0, 0}, false},
        {"500 with a long body", {QStringLiteral("error.json"), sha, size}, Service::ListKind::Skills,
         E{Kind::BadHTTPResponse, {}, 0, 0}, false},
        {"one byte longer", {QStringLiteral("longer.json"), sha, size}, Service::ListKind::Skills,
         E{Kind::ByteCountMismatch, {}, size, size + 1}, false},
        {"one byte shorter", {QStringLiteral("shorter.json"), sha, size}, Service::ListKind::Skills,
         E{Kind::ByteCountMismatch, {}, size, size - 1}, false},
        {"upper-case digest", {QStringLiteral("skills.json"), sha.toUpper(), size}, Service::ListKind::Skills,
         E{Kind::HashMismatch, {}, 0, 0}, false},
        {"not a list", {QStringLiteral("object.json"), Service::sha256Hex(object), object.size()}, Service::ListKind::Skills,
         std::nullopt, true},
        {"trending rows where skills are expected",
         {QStringLiteral("trending.json"), Service::sha256Hex(trendingA), trendingA.size()}, Service::ListKind::Skills,
         std::nullopt, true},
        {"skills where trending rows are expected", {QStringLiteral("skills.json"), sha, size},
         Service::ListKind::TrendingEntries, std::nullopt, true},
        {"slow answer", {QStringLiteral("slow.json"), sha, size}, Service::ListKind::Skills, std::nullopt, true},
        {"trickling answer past the deadline", {QStringLiteral("trickle.json"), sha, size}, Service::ListKind::Skills,
         std::nullopt, true},
        // Refused before any request (never.json would answer 404).
        {"longer than any data file may be", {QStringLiteral("never.json"), sha, Service::kAssetByteLimit + 1},
         Service::ListKind::Skills, E{Kind::ByteCountMismatch, {}, Service::kAssetByteLimit + 1, 0}, false},
        {"not an address", {QStringLiteral("http://[::1"), sha, size}, Service::ListKind::Skills,
         E{Kind::BadAssetPath, QStringLiteral("http://[::1"), 0, 0}, false},
        {"file address", {QStringLiteral("file:///etc/passwd"), sha, size}, Service::ListKind::Skills,
         E{Kind::BadAssetPath, QStringLiteral("file:///etc/passwd"), 0, 0}, false},
    };
    for (const Case& c : cases) {
        const Service::Download d = Service::fetchAndValidate(c.asset, c.kind, manifestUrl);
        if (!c.error && !c.textFailure) {
            EXPECT_FALSE(d.failure.has_value()) << c.name << ": " << d.failure->description().toStdString();
            ASSERT_TRUE(d.file) << c.name;
            EXPECT_EQ(d.file->readAll(1024 * 1024), skillsA) << c.name;
            EXPECT_TRUE(d.body.isEmpty()) << c.name << ": streamed to the file, not held";
            continue;
        }
        ASSERT_TRUE(d.failure.has_value()) << c.name;
        EXPECT_EQ(d.failure->refreshError, c.error) << c.name << ": " << d.failure->description().toStdString();
        EXPECT_FALSE(d.failure->description().isEmpty()) << c.name;
        EXPECT_FALSE(d.file) << c.name;
    }
    // Nothing of the downloads is left in the data folder.
    EXPECT_EQ(QDir(env.dataFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});

    // A body far beyond the announced length is cut off early, not held whole.
    const Service::Download huge =
        Service::fetchAndValidate({QStringLiteral("huge.json"), sha, 10}, Service::ListKind::Skills, manifestUrl);
    ASSERT_TRUE(huge.failure && huge.failure->refreshError);
    EXPECT_EQ(huge.failure->refreshError->kind, Kind::ByteCountMismatch);
    EXPECT_EQ(huge.failure->refreshError->expected, 10);
    EXPECT_GT(huge.failure->refreshError->actual, 10);
    EXPECT_LT(huge.failure->refreshError->actual, 4 * 1024 * 1024);
}

TEST(AssetAddresses, ResolveAgainstTheManifestAndStayOnTheWeb) {
    const QUrl https(QStringLiteral("https://catalog.example/data/v2/manifest.json"));
    const QUrl http(QStringLiteral("http://catalog.example/data/v2/manifest.json"));
    struct Case {
        QUrl manifest;
        const char* path;
        const char* expected;  // nullptr: rejected
    };
    const Case cases[] = {
        {https, "skills.json", "https://catalog.example/data/v2/skills.json"},
        {https, "/skills.json", "https://catalog.example/skills.json"},
        {https, "../v1/skills.json", "https://catalog.example/data/v1/skills.json"},
        {https, "files/skills.json?v=2", "https://catalog.example/data/v2/files/skills.json?v=2"},
        {https, "https://cdn.example/s.json", "https://cdn.example/s.json"},
        {https, "//cdn.example/s.json", "https://cdn.example/s.json"},
        {https, "http://cdn.example/s.json", nullptr},
        {http, "http://cdn.example/s.json", "http://cdn.example/s.json"},
        {http, "https://cdn.example/s.json", "https://cdn.example/s.json"},
        {https, "file:///etc/passwd", nullptr},
        {http, "ftp://cdn.example/s.json", nullptr},
        {https, "data:,[]", nullptr},
        {https, "https:///s.json", nullptr},
        {https, "", nullptr},
        {https, "a b.json", nullptr},
    };
    for (const Case& c : cases) {
        const auto url = Service::assetURL({QString::fromUtf8(c.path), QStringLiteral("x"), 1}, c.manifest);
        if (c.expected) {
            ASSERT_TRUE(url.has_value()) << c.path;
            EXPECT_EQ(url->toString(), QString::fromUtf8(c.expected)) << c.path;
        } else {
            EXPECT_FALSE(url.has_value()) << c.path << " -> " << url->toString().toStdString();
        }
    }
}

TEST_F(CatalogRefresh, ManifestFailuresSkipWithoutMovingTheStamps) {
    seed(skillsA, trendingA);
    const Service::Metadata stored = Service::loadMetadata();
    QJsonObject oversized{{QStringLiteral("version"), 1},
                          {QStringLiteral("skills"), assetFor(QStringLiteral("skills.json"), skillsB)},
                          {QStringLiteral("padding"), QString(Service::kManifestByteLimit, QLatin1Char('p'))}};
    server.setRoute(QStringLiteral("/data/v2/skills.json"), 200, skillsB);
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        const char* inLine;
        int trickleMs = 0;
    };
    Service::setRequestDeadlinesForTesting(1000, 0);
    const Case cases[] = {
        {"trickling past the deadline", 200, QJsonDocument(publish(skillsB, trendingA, std::nullopt)).toJson(), "timed out", 50},
        {"404", 404, "nothing", "success status"},
        {"304", 304, "", "success status"},
        {"larger than the cap", 200, QJsonDocument(oversized).toJson(), "larger than 1048576 bytes"},
        {"not JSON", 200, "<html>", "not JSON"},
        {"no skills entry", 200, R"({"version":1})", "\"skills\""},
    };
    for (const Case& c : cases) {
        LocalHttpServer::Response response;
        response.status = c.status;
        response.body = c.body;
        response.trickleMs = c.trickleMs;
        server.setRoute(kManifestPath, response);
        server.clearRequests();
        sink->clear();
        EXPECT_EQ(run(Trigger::Launch, true), Result::Skipped) << c.name;
        ASSERT_EQ(outputLines().size(), 1) << c.name << ": " << output.toStdString();
        EXPECT_TRUE(outputLines()[0].startsWith(QStringLiteral("[DataRefreshService] Refresh failed: "))) << c.name;
        EXPECT_TRUE(output.contains(QLatin1String(c.inLine))) << c.name << ": " << output.toStdString();
        EXPECT_EQ(server.requests(), QStringList{kManifestPath}) << c.name;
        EXPECT_EQ(writes->take(), 2) << c.name;
        EXPECT_EQ(Service::loadMetadata(), stored) << c.name;
        EXPECT_EQ(readFile(dataFile("skills.json")), skillsA) << c.name;
    }
}

TEST_F(CatalogRefresh, ARunFailureReportsOnceAndKeepsTheStoredDigests) {
    QJsonObject m = publish(skillsA, trendingA, std::nullopt);
    QJsonObject skills = m.value(QStringLiteral("skills")).toObject();
    skills.insert(QStringLiteral("sha256"), Service::sha256Hex(skillsA).toUpper());
    m.insert(QStringLiteral("skills"), skills);
    setManifest(m);

    for (int attempt = 0; attempt < 2; ++attempt) {
        sink->clear();
        EXPECT_EQ(run(Trigger::Launch, attempt > 0), Result::Skipped);
        ASSERT_EQ(outputLines().size(), 1) << output.toStdString();
        const QString line = outputLines()[0];
        const QString prefix = QStringLiteral("[DataRefreshService] Refresh failed: ");
        ASSERT_TRUE(line.startsWith(prefix)) << line.toStdString();
        const auto log = sink->log();
        ASSERT_EQ(log.size(), 2);
        EXPECT_EQ(log[0].name, QStringLiteral("error.refresh_failed"));
        EXPECT_EQ(log[0].parameters, (UsageParameters{{QStringLiteral("error"), line.mid(prefix.size())}}));
        EXPECT_TRUE(log[1].flush);
        EXPECT_EQ(writes->take(), 2);
    }
    EXPECT_FALSE(dataFileExists("skills.json"));
    EXPECT_FALSE(server.requests().contains(QStringLiteral("/data/v2/trending.json")));
    const Service::Metadata stored = Service::loadMetadata();
    EXPECT_FALSE(stored.activeSkillsHash.has_value());
    EXPECT_EQ(stored.lastCheckedAt, now.load());  // the manifest itself was read
    EXPECT_EQ(stored.remoteXTrendingEnabled, false);
    EXPECT_FALSE(stored.lastSuccessfulRefreshAt.has_value());
}

TEST_F(CatalogRefresh, TrendingFailureKeepsTheNewCatalogAndItsDigest) {
    seed(skillsA, trendingA, xA);
    const Service::Metadata before = Service::loadMetadata();
    publish(skillsB, trendingB, xA);
    server.setRoute(QStringLiteral("/data/v2/trending.json"), 404, "gone");
    now = now + 100;

    EXPECT_EQ(run(Trigger::Launch, true), Result::Skipped);
    EXPECT_EQ(sink->names(), QStringList{QStringLiteral("error.refresh_failed")});
    EXPECT_EQ(readFile(dataFile("skills.json")), skillsB);
    EXPECT_EQ(readFile(dataFile("trending.json")), trendingA);
    EXPECT_FALSE(server.requests().contains(QStringLiteral("/data/v2/x-trending.json")));
    const Service::Metadata m = Service::loadMetadata();
    EXPECT_EQ(m.activeSkillsHash, Service::sha256Hex(skillsB));
    EXPECT_EQ(m.activeTrendingHash, before.activeTrendingHash);
    EXPECT_EQ(m.activeXTrendingHash, before.activeXTrendingHash);
    EXPECT_EQ(m.lastSuccessfulRefreshAt, before.lastSuccessfulRefreshAt);
    EXPECT_EQ(m.lastCheckedAt, now.load());
    EXPECT_EQ(writes->take(), 2);
}

TEST_F(CatalogRefresh, WithdrawnXListIsRemovedOnceThenUnchanged) {
    seed(skillsA, trendingA, xA);
    publish(skillsA, trendingA, std::nullopt);

    EXPECT_EQ(run(Trigger::Launch, true), Result::Updated);
    EXPECT_FALSE(dataFileExists("x-trending.json"));
    Service::Metadata m = Service::loadMetadata();
    EXPECT_FALSE(m.activeXTrendingHash.has_value());
    EXPECT_EQ(m.remoteXTrendingEnabled, false);
    EXPECT_EQ(m.lastSuccessfulRefreshAt, now.load());
    EXPECT_TRUE(Service::isRemoteXTrendingDisabled());

    EXPECT_EQ(run(Trigger::Launch, true), Result::Unchanged);
    EXPECT_EQ(output, QString());
    EXPECT_EQ(writes->take(), 4);

    // A recorded X digest alone (the file already gone) is withdrawn too.
    clearDataFolder();
    seed(skillsA, trendingA, xA);
    QFile::remove(dataFile("x-trending.json"));
    publish(skillsA, trendingA, std::nullopt);
    EXPECT_EQ(run(Trigger::Launch, true), Result::Updated);
    EXPECT_FALSE(Service::loadMetadata().activeXTrendingHash.has_value());
}

TEST_F(CatalogRefresh, XFailureAloneNeverFailsTheRun) {
    struct Case {
        const char* name;
        bool catalogChanges;
        Result expected;
    };
    const Case cases[] = {{"nothing else changed", false, Result::Unchanged}, {"catalog replaced", true, Result::Updated}};
    for (const Case& c : cases) {
        clearDataFolder();
        seed(skillsA, trendingA, xA);
        const Service::Metadata before = Service::loadMetadata();
        QJsonObject m = publish(c.catalogChanges ? skillsB : skillsA, trendingA, xA);
        m.insert(QStringLiteral("xTrending"), assetFor(QStringLiteral("x-new.json"), skillsB));  // not served: 404
        setManifest(m);

        EXPECT_EQ(run(Trigger::Launch, true), c.expected) << c.name;
        ASSERT_EQ(outputLines().size(), 1) << c.name;
        EXPECT_TRUE(outputLines()[0].startsWith(QStringLiteral("[DataRefreshService] xTrending refresh failed: "))) << c.name;
        EXPECT_TRUE(sink->log().isEmpty()) << c.name;
        EXPECT_EQ(readFile(dataFile("x-trending.json")), xA) << c.name;
        EXPECT_EQ(Service::loadMetadata().activeXTrendingHash, before.activeXTrendingHash) << c.name;
        EXPECT_EQ(writes->take(), 2) << c.name;
    }
}

TEST_F(CatalogRefresh, NoCatalogServerSkipsQuietlyAndAnUnusableOneFailsAtOnce) {
    // None configured (the default): nothing printed, sent or written.
    env.unset("VELMORA_CATALOG_SERVER");
    for (Trigger trigger : {Trigger::Launch, Trigger::PanelOpen}) {
        EXPECT_EQ(run(trigger), Result::Skipped);
        EXPECT_EQ(output, QString());
        EXPECT_TRUE(sink->log().isEmpty());
        EXPECT_EQ(writes->take(), 0);
    }
    EXPECT_FALSE(dataFileExists("metadata.json"));

    // An unusable address is a failure, named without its credentials.
    env.set("VELMORA_CATALOG_SERVER", "ftp://me:s3cret@127.0.0.1/catalog?access_token=t0ken");
    EXPECT_EQ(run(Trigger::Launch), Result::Skipped);
    EXPECT_EQ(outputLines(), QStringList{QStringLiteral("[DataRefreshService] Refresh failed: The catalog server address "
                                                        "\"ftp://127.0.0.1/catalog?access_token=\" is not an http or "
                                                        "https address")});
    EXPECT_EQ(sink->names(), QStringList{QStringLiteral("error.refresh_failed")});
    const QString signalled = sink->log().value(0).parameters.value(QStringLiteral("error"));
    EXPECT_TRUE(outputLines().value(0).endsWith(signalled)) << signalled.toStdString();
    EXPECT_FALSE(Service::manifestURL().has_value());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CatalogRefresh, RunsOffTheMainThreadAndEndsWhenCancelled) {
    publish(skillsA, trendingA, std::nullopt);
    LocalHttpServer::Response slow;
    slow.body = "{}";
    slow.delayMs = 10000;
    server.setRoute(kManifestPath, slow);

    CancelToken cancel;
    testing::internal::CaptureStdout();
    QFuture<Result> future = Service::refreshIfNeeded(Trigger::Launch, false, cancel);
    EXPECT_TRUE(velmora::test::waitFor([&] { return server.requestCount(kManifestPath) == 1; }));
    EXPECT_FALSE(future.isFinished());
    cancel.cancel();
    EXPECT_TRUE(velmora::test::waitFor([&] { return future.isFinished(); }, 5000));
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(future.result(), Result::Skipped);
    EXPECT_TRUE(out.startsWith(QStringLiteral("[DataRefreshService] Refresh failed: "))) << out.toStdString();
}

TEST_F(CatalogRefresh, ConcurrentReaderSeesWholeFiles) {
    const QByteArray big1 = skillsJson({QStringLiteral("p"), QStringLiteral("q")}, 400000);
    const QByteArray big2 = skillsJson({QStringLiteral("r")}, 900000);
    publish(big1, trendingA, std::nullopt);

    std::atomic_bool stop{false};
    std::atomic_int torn{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            const auto skills = files::readAll(dataFile("skills.json"));
            if (skills && *skills != big1 && *skills != big2) ++torn;
            const auto metadata = files::readAll(dataFile("metadata.json"));
            if (metadata && !QJsonDocument::fromJson(*metadata).isObject()) ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 12; ++i) {
        publish(i % 2 ? big2 : big1, trendingA, std::nullopt);
        EXPECT_NE(run(Trigger::Launch, true), Result::Skipped) << output.toStdString();
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

// --- velmora-tool ------------------------------------------------------------

using test::runTool;
using test::ToolRun;

TEST_F(CatalogRefresh, ToolWritesAManifestThatTheRefreshAccepts) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("skills.json")), skillsA);
    writeFile(dir.filePath(QStringLiteral("trending.json")), trendingA);
    const ToolRun made = runTool({QStringLiteral("manifest"), dir.path()});
    ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();

    const QByteArray manifestBytes = readFile(dir.filePath(QStringLiteral("manifest.json")));
    const auto manifest = Service::decodeManifest(manifestBytes);
    ASSERT_TRUE(manifest.ok()) << manifest.error().toStdString();
    EXPECT_EQ(manifest->skills, (Service::Asset{QStringLiteral("skills.json"), Service::sha256Hex(skillsA), skillsA.size()}));
    EXPECT_EQ(manifest->trending,
              (Service::Asset{QStringLiteral("trending.json"), Service::sha256Hex(trendingA), trendingA.size()}));
    EXPECT_FALSE(manifest->xTrending.has_value());
    ASSERT_TRUE(manifest->generatedAt.has_value());
    EXPECT_TRUE(Service::parseIso8601(*manifest->generatedAt).has_value()) << manifest->generatedAt->toStdString();

    // Served as it stands, it drives the refresh command.
    Clock::setForTesting({});
    server.setRoute(kManifestPath, 200, manifestBytes);
    server.setRoute(QStringLiteral("/data/v2/skills.json"), 200, skillsA);
    server.setRoute(QStringLiteral("/data/v2/trending.json"), 200, trendingA);
    const std::pair<QStringList, QString> runs[] = {
        {{}, QStringLiteral("updated")},
        {{QStringLiteral("--trigger"), QStringLiteral("timer")}, QStringLiteral("skipped")},
        {{QStringLiteral("--force"), QStringLiteral("--trigger"), QStringLiteral("panelOpen")}, QStringLiteral("unchanged")},
    };
    for (const auto& [args, expected] : runs) {
        const ToolRun r = runTool(QStringList{QStringLiteral("refresh")} + args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, expected + QLatin1Char('\n')) << args.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_EQ(readFile(dataFile("skills.json")), skillsA);
    EXPECT_EQ(runTool({QStringLiteral("refresh"), QStringLiteral("--trigger"), QStringLiteral("later")}).exitCode, 2);

    // A data file that does not decode gets no manifest.
    writeFile(dir.filePath(QStringLiteral("x-trending.json")), trendingA);
    QFile::remove(dir.filePath(QStringLiteral("manifest.json")));
    const ToolRun refused = runTool({QStringLiteral("manifest"), dir.path()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains(QLatin1String("x-trending.json"))) << refused.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("manifest.json"))));
}
