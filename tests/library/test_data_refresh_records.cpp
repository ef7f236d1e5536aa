// The data folder, metadata.json, the manifest records and the data date.

#include "DataFolder.h"
#include "DataRefreshService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <functional>

using namespace velmora;
using velmora::test::readFile;
using velmora::test::TempEnvironment;
using velmora::test::writeFile;
using Metadata = DataRefreshService::Metadata;

namespace {

// Each test gets a fresh TempEnvironment and a fresh temporary folder. SetUp passes that folder to
// builtin::setOverrideDirectoryForTesting, so the manifest.json that setBuiltInManifest writes is
// the built-in manifest the service reads. TearDown hands the override a null QString again.
class DataFolderRecords : public ::testing::Test {
protected:
    void SetUp() override { builtin::setOverrideDirectoryForTesting(builtinDir.path()); }
    void TearDown() override { builtin::setOverrideDirectoryForTesting(QString()); }

    QString metadataPath() const { return env.dataFolder() + QStringLiteral("/metadata.json"); }
    // Removing the file first makes std::nullopt mean no manifest at all. It also keeps one case
    // of a table from seeing the file left by the case before it.
    void setBuiltInManifest(const std::optional<QByteArray>& bytes) {
        const QString path = builtinDir.path() + QStringLiteral("/manifest.json");
        QFile::remove(path);
        if (bytes) writeFile(path, *bytes);
    }
    // The same remove-then-write pattern as setBuiltInManifest, so a nullopt case really runs with
    // no metadata.json.
    void setMetadata(const std::optional<QByteArray>& bytes) {
        QFile::remove(metadataPath());
        if (bytes) writeFile(metadataPath(), *bytes);
    }

    // env provides dataFolder() and root(). builtinDir lives as long as the fixture, so the
    // override path stays valid until TearDown.
    TempEnvironment env;
    QTemporaryDir builtinDir;
};

// Builds an expected instant from ISO text with milliseconds. Every table writes its expected
// values with a trailing Z, so they are UTC.
QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs); }

}  // namespace

// The folder does not exist until applicationSupportDirectory() is first called; that call returns
// the environment's data folder and leaves it created.
TEST_F(DataFolderRecords, DataFolderIsCreatedUnderTheXdgDataHome) {
    EXPECT_FALSE(QFileInfo::exists(env.dataFolder()));
    EXPECT_EQ(DataRefreshService::applicationSupportDirectory(), env.dataFolder());
    EXPECT_TRUE(QFileInfo(env.dataFolder()).isDir());
    // Any access through the service leaves the folder in place.
    QDir(env.dataFolder()).removeRecursively();
    // Even with the folder deleted, a plain load puts it back, although there is no file to read.
    DataRefreshService::loadMetadata();
    EXPECT_TRUE(QFileInfo(env.dataFolder()).isDir());
}

// A file either decodes as a whole or reads as the default Metadata; there is never a partial
// record. For example, "time stamp holding text" has a valid activeSkillsHash, but a string in
// lastCheckedAt still gives {}. A null value counts as absent, and an unknown key is ignored.
TEST_F(DataFolderRecords, MetadataReadsAsAWholeRecordOrAsEmpty) {
    // Matches the last case of the table. lastCheckedAt stays unset because the file holds null
    // for it.
    Metadata full;
    full.activeSkillsHash = QStringLiteral("abc");
    full.remoteXTrendingEnabled = false;
    full.lastPanelOpenAttemptAt = 12.5;

    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        Metadata expected;
    };
    const Case cases[] = {
        {"missing", std::nullopt, {}},
        {"not JSON", "{\"activeSkillsHash\":", {}},
        {"not an object", "[{\"activeSkillsHash\":\"abc\"}]", {}},
        {"time stamp holding text", R"({"activeSkillsHash":"abc","lastCheckedAt":"yesterday"})", {}},
        {"Boolean holding a number", R"({"activeSkillsHash":"abc","remoteXTrendingEnabled":1})", {}},
        {"digest holding a number", R"({"activeSkillsHash":5})", {}},
        {"nulls and unknown keys", R"({"activeSkillsHash":"abc","lastCheckedAt":null,"other":{"x":[1]},
             "lastPanelOpenAttemptAt":12.5,"remoteXTrendingEnabled":false})", full},
    };
    for (const Case& c : cases) {
        setMetadata(c.file);
        EXPECT_EQ(DataRefreshService::loadMetadata(), c.expected) << c.name;
    }

    // A metadata.json that cannot be read as a file.
    setMetadata(std::nullopt);
    // mkpath turns metadata.json into a directory, so opening it as a file fails; the load still
    // returns the empty record instead of an error.
    QDir().mkpath(metadataPath());
    EXPECT_EQ(DataRefreshService::loadMetadata(), Metadata{});
}

// For each case, metadata.json, skills.json and trending.json are all made the same harmful kind.
// Every reader must give up rather than hang on a pipe or read /dev/zero.
TEST_F(DataFolderRecords, DataFolderFilesAreReadOnlyAsRegularFilesOfModestSizeAndLinksAreNotWrittenThrough) {
    // Each of these would block for ever or fill the memory when read whole.
    const QString folder = DataRefreshService::applicationSupportDirectory();
    // The FIFO sits outside the data folder and is the target of the "link to a pipe" case.
    const QString fifo = env.root() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray large = R"({"activeSkillsHash":"abc"})";
    // The JSON prefix is 26 bytes, so the file is 26 bytes over kMetadataByteLimit. It is still
    // valid JSON, because the padding is only trailing whitespace, so only the size check can make
    // it read as empty.
    large += QByteArray(DataRefreshService::kMetadataByteLimit, ' ');
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
    };
    const Case cases[] = {
        {"link to an endless device", [](const QString& path) { QFile::link(QStringLiteral("/dev/zero"), path); }},
        {"pipe", [&](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }},
        {"link to a pipe", [&](const QString& path) { QFile::link(fifo, path); }},
        {"larger than any such file", [&](const QString& path) { writeFile(path, large); }},
    };
    for (const Case& c : cases) {
        // The old files are cleared first because QFile::link and mkfifo both fail when the name
        // already exists.
        for (const char* name : {"metadata.json", "skills.json", "trending.json"}) QFile::remove(folder + "/" + name);
        for (const char* name : {"metadata.json", "skills.json", "trending.json"}) c.make(folder + "/" + name);
        EXPECT_EQ(DataRefreshService::loadMetadata(), Metadata{}) << c.name;
        // The record reads as empty, so the remote X list does not count as withdrawn.
        EXPECT_FALSE(DataRefreshService::isRemoteXTrendingDisabled()) << c.name;
        const auto state = DataRefreshService::bootstrapState({});
        // The oversized case only pins down the metadata result. For the other three kinds,
        // neither cached file may count as present.
        if (QByteArrayView(c.name) != "larger than any such file") {
            EXPECT_FALSE(state.hasCachedSkills) << c.name;
            EXPECT_FALSE(state.hasCachedTrending) << c.name;
        }
    }

    // Writing replaces a link instead of writing through it.
    const QString outside = env.root() + QStringLiteral("/outside.txt");
    writeFile(outside, "the user's own file");
    QFile::remove(metadataPath());
    // metadata.json is now a symbolic link to a file outside the data folder. Saving must swap the
    // link for a regular file, leave outside.txt byte for byte unchanged, and still read back.
    ASSERT_TRUE(QFile::link(outside, metadataPath()));
    Metadata m;
    m.activeSkillsHash = QStringLiteral("abc");
    DataRefreshService::saveMetadata(m);
    EXPECT_FALSE(QFileInfo(metadataPath()).isSymLink());
    EXPECT_EQ(DataRefreshService::loadMetadata(), m);
    EXPECT_EQ(readFile(outside), QByteArray("the user's own file"));
}

// Unset optional fields are left out of the output, not written as null. The output is compact,
// with no line break. Every field survives a write and read, and the default record is written as
// exactly {}.
TEST_F(DataFolderRecords, MetadataWriteLeavesAbsentFieldsOutAndRoundTrips) {
    Metadata only;
    only.lastPanelOpenAttemptAt = 1767225600.25;
    DataRefreshService::saveMetadata(only);
    const QJsonObject written = QJsonDocument::fromJson(readFile(metadataPath())).object();
    // A single key shows that the eight unset fields were left out.
    EXPECT_EQ(written.keys(), QStringList{QStringLiteral("lastPanelOpenAttemptAt")});
    EXPECT_FALSE(readFile(metadataPath()).contains('\n'));

    Metadata full;
    full.activeSkillsHash = QStringLiteral("a");
    full.activeTrendingHash = QStringLiteral("b");
    full.activeXTrendingHash = QStringLiteral("c");
    full.remoteXTrendingEnabled = true;
    full.lastCheckedAt = 1767225600.123456;
    full.lastManifestCheckAt = 1767225600.123456;
    // Zero is a real stamp and must come back as set, not as absent.
    full.lastPanelOpenAttemptAt = 0;
    // This literal has more digits than a double keeps. Round-trip equality means the written text
    // parses back to the same double.
    full.lastSuccessfulRefreshAt = 1767225601.987654321;
    full.lastLibraryGeneratedAt = QStringLiteral("2026-01-01T00:00:00Z");
    DataRefreshService::saveMetadata(full);
    EXPECT_EQ(DataRefreshService::loadMetadata(), full);

    DataRefreshService::saveMetadata(Metadata{});
    EXPECT_EQ(readFile(metadataPath()), QByteArray("{}"));
}

TEST_F(DataFolderRecords, MetadataWriteFailurePrintsOneLineAndKeepsWhatWasThere) {
    // metadata.json is a directory with a child in it, so the write cannot replace it. The failure
    // must show on stdout and leave the directory and its child where they were.
    QDir().mkpath(metadataPath() + QStringLiteral("/keep"));
    Metadata m;
    m.activeSkillsHash = QStringLiteral("abc");
    testing::internal::CaptureStdout();
    DataRefreshService::saveMetadata(m);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 is a starts-with test on the prefix.
    EXPECT_EQ(out.rfind("[DataRefreshService] Metadata write failed: ", 0), 0u) << out;
    // Exactly one line feed: the whole failure report, including any reason text, fits on one
    // line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_TRUE(QFileInfo(metadataPath() + QStringLiteral("/keep")).isDir());
}

// version must be a whole number. 1.0 passes, but 1.5 and "1" do not. skills is required, and
// every asset needs a string path, a string sha256 and a whole-number bytes. generatedAt, trending
// and xTrending may be missing or null. A value of the wrong type in any of them fails the whole
// manifest, while unknown keys are ignored.
TEST_F(DataFolderRecords, ManifestDecoding) {
    const QByteArray asset = R"({"path":"skills.json","sha256":"ab","bytes":2})";
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    const Case cases[] = {
        {"only the required keys", "{\"version\":1,\"skills\":" + asset + "}", true},
        {"all keys, nulls and unknown keys",
         "{\"version\":2,\"generatedAt\":null,\"skills\":" + asset + ",\"trending\":" + asset +
             ",\"xTrending\":null,\"extra\":[1]}",
         true},
        {"version written as a whole float", "{\"version\":1.0,\"skills\":" + asset + "}", true},
        {"no version", "{\"skills\":" + asset + "}", false},
        {"version not whole", "{\"version\":1.5,\"skills\":" + asset + "}", false},
        {"version as text", "{\"version\":\"1\",\"skills\":" + asset + "}", false},
        {"no skills", R"({"version":1})", false},
        {"skills null", R"({"version":1,"skills":null})", false},
        {"asset without bytes", R"({"version":1,"skills":{"path":"s","sha256":"ab"}})", false},
        {"asset bytes as text", R"({"version":1,"skills":{"path":"s","sha256":"ab","bytes":"2"}})", false},
        {"trending without sha256", "{\"version\":1,\"skills\":" + asset + R"(,"trending":{"path":"t","bytes":2}})",
         false},
        {"generatedAt as a number", "{\"version\":1,\"generatedAt\":5,\"skills\":" + asset + "}", false},
        {"not an object", "[]", false},
        {"not JSON", "{", false},
    };
    for (const Case& c : cases) {
        const auto manifest = DataRefreshService::decodeManifest(c.json);
        EXPECT_EQ(manifest.ok(), c.decodes) << c.name << ": " << manifest.error().toStdString();
    }

    // A full decode: skills compares equal as a whole Asset. trending is missing, so its optional
    // stays empty, while xTrending is filled.
    const auto m = DataRefreshService::decodeManifest(
        "{\"version\":3,\"generatedAt\":\"2026-01-01T00:00:00Z\",\"skills\":" + asset + ",\"xTrending\":" + asset + "}");
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->version, 3);
    EXPECT_EQ(m->generatedAt, QStringLiteral("2026-01-01T00:00:00Z"));
    EXPECT_EQ(m->skills, (DataRefreshService::Asset{QStringLiteral("skills.json"), QStringLiteral("ab"), 2}));
    EXPECT_FALSE(m->trending.has_value());
    EXPECT_TRUE(m->xTrending.has_value());
}

// Only the form date, 'T', hh:mm:ss, an optional fraction with at least one digit, and then Z or
// ±hh:mm is accepted. An offset is folded into UTC: 08:30:00.125-01:30 plus 1:30 is 10:00:00.125Z.
// A .5 fraction means 500 ms. Also rejected are lowercase letters, a missing seconds field, the
// basic format, an offset without a colon, the non-existent 2025-02-30, hour 24, minute 60 and a
// leading space.
TEST_F(DataFolderRecords, Iso8601AcceptsOnlyTheTwoInternetForms) {
    struct Case {
        const char* text;
        const char* expected;  // UTC, or nullptr when it must not parse
    };
    const Case cases[] = {
        {"2025-06-01T08:30:00Z", "2025-06-01T08:30:00.000Z"},
        {"2025-06-01T08:30:00.250Z", "2025-06-01T08:30:00.250Z"},
        {"2025-06-01T08:30:00.5Z", "2025-06-01T08:30:00.500Z"},
        {"2025-06-01T10:30:00+02:00", "2025-06-01T08:30:00.000Z"},
        {"2025-06-01T08:30:00.125-01:30", "2025-06-01T10:00:00.125Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
        {"2025-06-01T08:30:00", nullptr},
        {"2025-06-01 08:30:00Z", nullptr},
        {"2025-06-01t08:30:00z", nullptr},
        {"2025-06-01T08:30Z", nullptr},
        {"2025-06-01", nullptr},
        {"20250601T083000Z", nullptr},
        {"2025-06-01T08:30:00.Z", nullptr},
        {"2025-06-01T08:30:00+0200", nullptr},
        {"2025-02-30T08:30:00Z", nullptr},
        {"2025-06-01T24:00:00Z", nullptr},
        {"2025-06-01T08:60:00Z", nullptr},
        {" 2025-06-01T08:30:00Z", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto parsed = DataRefreshService::parseIso8601(QString::fromLatin1(c.text));
        if (c.expected) {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(*parsed, utc(c.expected)) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

// The order of precedence is lastSuccessfulRefreshAt (even 0, which is the epoch), then the
// metadata's lastLibraryGeneratedAt, then the built-in manifest's generatedAt. Text that does not
// parse falls through to the built-in date. A record with a wrong-typed field reads as empty, so
// its lastSuccessfulRefreshAt of 5 is ignored. With no metadata and no decodable built-in manifest
// there is no date.
TEST_F(DataFolderRecords, DataDatePrefersRefreshThenServerThenBuiltIn) {
    struct Case {
        const char* name;
        std::optional<QByteArray> metadata;
        std::optional<QByteArray> builtInManifest;
        const char* expected;
    };
    const QByteArray builtIn = R"({"version":1,"generatedAt":"2025-06-01T08:30:00Z","skills":{"path":"s","sha256":"a","bytes":1}})";
    const QByteArray builtInFraction =
        R"({"version":1,"generatedAt":"2025-06-01T08:30:00.250Z","skills":{"path":"s","sha256":"a","bytes":1}})";
    const Case cases[] = {
        {"built-in only", std::nullopt, builtIn, "2025-06-01T08:30:00.000Z"},
        {"built-in with a fraction", std::nullopt, builtInFraction, "2025-06-01T08:30:00.250Z"},
        {"refresh stamp zero wins", R"({"lastSuccessfulRefreshAt":0,"lastLibraryGeneratedAt":"2026-01-01T00:00:00Z"})",
         builtIn, "1970-01-01T00:00:00.000Z"},
        {"server generatedAt", R"({"lastLibraryGeneratedAt":"2026-01-01T00:00:00Z"})", builtIn,
         "2026-01-01T00:00:00.000Z"},
        {"server generatedAt unparsable", R"({"lastLibraryGeneratedAt":"January"})", builtIn,
         "2025-06-01T08:30:00.000Z"},
        {"metadata with a wrong type", R"({"lastCheckedAt":"x","lastSuccessfulRefreshAt":5})", builtIn,
         "2025-06-01T08:30:00.000Z"},
        {"nothing known", std::nullopt, std::nullopt, nullptr},
        {"built-in manifest undecodable", std::nullopt, R"({"generatedAt":"2025-06-01T08:30:00Z"})", nullptr},
    };
    for (const Case& c : cases) {
        setMetadata(c.metadata);
        setBuiltInManifest(c.builtInManifest);
        const auto date = DataRefreshService::lastDisplayableDataUpdateDate();
        if (c.expected) {
            ASSERT_TRUE(date.has_value()) << c.name;
            EXPECT_EQ(*date, utc(c.expected)) << c.name;
        } else {
            EXPECT_FALSE(date.has_value()) << c.name;
        }
    }
}

// The list counts as withdrawn only when the record decodes and remoteXTrendingEnabled is false. A
// false inside a record that fails to decode (a bad lastCheckedAt) reads as empty, so the list is
// not withdrawn.
TEST_F(DataFolderRecords, XListIsWithdrawnOnlyWhenTheRecordSaysFalse) {
    const std::pair<std::optional<QByteArray>, bool> cases[] = {
        {std::nullopt, false},
        {"{}", false},
        {R"({"remoteXTrendingEnabled":true})", false},
        {R"({"remoteXTrendingEnabled":false})", true},
        {R"({"remoteXTrendingEnabled":false,"lastCheckedAt":"bad"})", false},
    };
    for (const auto& [file, disabled] : cases) {
        setMetadata(file);
        EXPECT_EQ(DataRefreshService::isRemoteXTrendingDisabled(), disabled) << (file ? file->constData() : "missing");
    }
}

// Removing x-trending.json a second time, and removing trending.json that never existed, both pass
// silently. skills.json stays in place throughout.
TEST_F(DataFolderRecords, RemovingACachedFileTouchesOnlyThatFileAndIsSilent) {
    writeFile(env.dataFolder() + QStringLiteral("/x-trending.json"), "[]");
    writeFile(env.dataFolder() + QStringLiteral("/skills.json"), "[]");
    testing::internal::CaptureStdout();
    DataRefreshService::removeCachedData(DataRefreshService::Resource::XTrending);
    DataRefreshService::removeCachedData(DataRefreshService::Resource::XTrending);
    DataRefreshService::removeCachedData(DataRefreshService::Resource::Trending);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(QFileInfo::exists(env.dataFolder() + QStringLiteral("/x-trending.json")));
    EXPECT_TRUE(QFileInfo::exists(env.dataFolder() + QStringLiteral("/skills.json")));
}

// The expected value is the SHA-256 of the three bytes "abc", written as 64 lowercase hex digits.
TEST(DataRefreshNames, DigestIsLowerCaseHex) {
    EXPECT_EQ(DataRefreshService::sha256Hex("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}
