#include "InstalledSkillsScanner.h"

#include "Clock.h"
#include "TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>

using namespace velmora;
using velmora::test::TempEnvironment;
using velmora::test::writeFile;

namespace {

QByteArray skillMd(const char* name, const char* description = "A skill.") {
    return QByteArray("---\nname: ") + name + "\ndescription: " + description + "\n---\n# Body\n";
}

class ScannerTest : public ::testing::Test {
protected:
    TempEnvironment env;
    QString claude() const { return env.home() + "/.claude/skills"; }
    QString codex() const { return env.home() + "/.codex/skills"; }
    QString agents() const { return env.home() + "/.agents/skills"; }

    void link(const QString& target, const QString& at) {
        QDir().mkpath(QFileInfo(at).path());
        ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
    }

    void TearDown() override { InstalledSkillsScanner::setDateReadersForTesting({}, {}); }
};

QStringList ids(const QList<Skill>& skills) {
    QStringList out;
    for (const Skill& s : skills) out << s.id();
    return out;
}

}  // namespace

TEST_F(ScannerTest, NoFoldersGiveAnEmptyResult) {
    const auto result = InstalledSkillsScanner::scanWithSummary();
    EXPECT_EQ(result, InstalledSkillsScanner::ScanResult{});
}

TEST_F(ScannerTest, EntriesWithoutAUsableSkillFileAreLeftOut) {
    writeFile(claude() + "/plain-file", "not a folder");
    QDir().mkpath(claude() + "/no-skill-file");
    writeFile(claude() + "/.hidden/SKILL.md", skillMd("hidden"));
    QDir().mkpath(claude() + "/folder-named-skill/SKILL.md");
    writeFile(claude() + "/not-utf8/SKILL.md", "---\nname: caf\xE9\ndescription: x\n---\n");
    writeFile(claude() + "/bom/SKILL.md", "\xEF\xBB\xBF" + skillMd("bom"));
    writeFile(claude() + "/too-large/SKILL.md", skillMd("large") + QByteArray(1024 * 1024, 'x'));
    QDir().mkpath(codex() + "/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(codex() + "/pipe/SKILL.md").constData(), 0600), 0);  // must not block
    link(env.root() + "/missing-target", codex() + "/dangling");
    writeFile(agents(), "the agents root is a file");

    const auto result = InstalledSkillsScanner::scanWithSummary();
    EXPECT_TRUE(result.installations.isEmpty()) << ids(result.installations).join(", ").toStdString();
    EXPECT_EQ(result.summary, InstalledSkillSummary{});
}

TEST_F(ScannerTest, BuildsTheInstalledRecord) {
    const QString dir = claude() + "/pdf";
    writeFile(dir + "/SKILL.md",
              "---\nname: |-\n  PDF   tools\n  for\tyou\ndescription: '  Reads PDFs.\n\n  Fast. '\ntags: [pdf, ' docs ']\n---\n");
    writeFile(dir + "/.git/config",
              "[core]\n\tbare = false\n[remote \"upstream\"]\n\turl = https://gitlab.example/other/thing.git\n"
              "[remote \"origin\"]\n\turl = git@github.com:octo/pdf-skill.git\n");
    QFile md(dir + "/SKILL.md");
    ASSERT_TRUE(md.open(QIODevice::ReadWrite));
    ASSERT_TRUE(md.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8, 900), Qt::UTC),
                               QFileDevice::FileModificationTime));
    md.close();

    const auto result = InstalledSkillsScanner::scanWithSummary();
    ASSERT_EQ(result.skills.size(), 1);
    Skill expected;
    expected.setId("installed:" + dir);
    expected.setName("PDF tools for you");
    expected.setDescription("Reads PDFs. Fast.");
    expected.setGithubUrl("https://github.com/octo/pdf-skill");
    expected.setInstallCmd(dir);
    expected.setAuthorHandle("octo");
    expected.setTags({"pdf", " docs "});
    expected.setStars(0);
    expected.setLastUpdated("2024-03-05T06:07:08Z");
    expected.setOrigin("Claude");
    expected.setIsSymlink(false);
    expected.setIsLocalOnly(false);
    EXPECT_EQ(result.skills.first(), expected);
    EXPECT_EQ(result.installations, result.skills);
    EXPECT_EQ(result.summary.totalInstallations, 1);
    EXPECT_EQ(result.summary.localOnlyCount, 0);  // a plain folder with a remote is in neither count
    EXPECT_EQ(result.summary.symlinkCount, 0);
}

TEST_F(ScannerTest, FrontMatterReadingRules) {
    struct Case {
        const char* label;
        QByteArray text;
        bool usable;
        QString name = {};
        QString description = {};
        QStringList tags = {};
    };
    const Case cases[] = {
        {"blank line first", "\n" + skillMd("a"), false},
        {"space first", " " + skillMd("a"), false},
        {"no closing line", "---\nname: a\ndescription: b\n", false},
        {"empty name", skillMd(""), false},
        {"blank name", skillMd("'  \t '"), false},
        {"name 123", skillMd("123"), false},
        {"name true", skillMd("true"), false},
        {"name yes", skillMd("yes"), false},
        {"name date", skillMd("2024-01-01"), false},
        {"name list", skillMd("[a]"), false},
        {"missing name", "---\ndescription: b\n---\n", false},
        {"quoted 123", skillMd("'123'"), true, "123", "A skill."},
        {"missing description", "---\nname: a\n---\n", false},
        {"null description", skillMd("a", ""), false},
        {"quoted empty description", skillMd("a", "\"\""), true, "a", ""},
        {"scalar document", "---\njust text\n---\n", false},
        {"syntax error", "---\nname: [a\n---\n", false},
        {"two-line name", "---\nname: first   part\n  second\ndescription: d\n---\n", true, "first part second", "d"},
        {"tags text", "---\nname: a\ndescription: d\ntags: a, b,,c,\n---\n", true, "a", "d", {"a", "b", "c"}},
        {"tags with blank piece", "---\nname: a\ndescription: d\ntags: \"a,  ,\\tb\"\n---\n", true, "a", "d",
         {"a", "", "b"}},
        {"tags list with integer", "---\nname: a\ndescription: d\ntags: [a, 1]\n---\n", true, "a", "d", {}},
        {"tags null", "---\nname: a\ndescription: d\ntags:\n---\n", true, "a", "d", {}},
        {"tags number", "---\nname: a\ndescription: d\ntags: 5\n---\n", true, "a", "d", {}},
        {"list key ignored", "---\n? [x]\n: y\nname: a\ndescription: d\n---\n", true, "a", "d"},
    };
    for (const Case& c : cases) {
        const QString path = env.root() + "/case/SKILL.md";
        writeFile(path, c.text);
        const auto skill = InstalledSkillsScanner::parse(path, env.root() + "/case", "Claude", false);
        ASSERT_EQ(skill.has_value(), c.usable) << c.label;
        if (!skill) continue;
        EXPECT_EQ(skill->name(), c.name) << c.label;
        EXPECT_EQ(skill->description(), c.description) << c.label;
        EXPECT_EQ(skill->tags(), c.tags) << c.label;
        EXPECT_TRUE(skill->isLocalOnly().value_or(false)) << c.label;
    }
}

TEST_F(ScannerTest, LinksToOneSkillGiveOneSkillAndEveryInstallation) {
    writeFile(claude() + "/real/SKILL.md", skillMd("real"));
    link(claude() + "/real", codex() + "/real-link");
    writeFile(env.root() + "/elsewhere/shared/SKILL.md", skillMd("shared"));
    link(env.root() + "/elsewhere/shared", claude() + "/shared");
    link(env.root() + "/elsewhere/shared", codex() + "/shared");
    link(env.root() + "/elsewhere/shared", agents() + "/shared-too");

    const auto result = InstalledSkillsScanner::scanWithSummary();
    EXPECT_EQ(result.installations.size(), 5);
    QStringList skillIds = ids(result.skills);
    skillIds.sort();
    EXPECT_EQ(skillIds, (QStringList{"installed:" + claude() + "/real", "installed:" + claude() + "/shared"}));
    for (const Skill& s : result.skills) EXPECT_EQ(s.origin(), std::optional<QString>("Claude"));

    const InstalledSkillSummary& summary = result.summary;
    EXPECT_EQ(summary.totalInstallations, 5);
    EXPECT_EQ(summary.claudeCount, 2);
    EXPECT_EQ(summary.codexCount, 2);
    EXPECT_EQ(summary.agentsCount, 1);
    EXPECT_EQ(summary.symlinkCount, 4);
    EXPECT_EQ(summary.localOnlyCount, 1);
    for (const Skill& s : result.installations) {
        const bool isReal = s.installCmd().endsWith("/real") && s.origin() == std::optional<QString>("Claude");
        EXPECT_EQ(s.isSymlink(), std::optional<bool>(!isReal)) << s.id().toStdString();
        EXPECT_EQ(s.isLocalOnly(), std::optional<bool>(isReal)) << s.id().toStdString();
    }
}

TEST_F(ScannerTest, RecentSkillsAreTheTenNewestInStableOrder) {
    const QDateTime base(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    QMap<QString, QDateTime> created;
    for (int i = 0; i < 11; ++i) {
        const QString dir = claude() + QStringLiteral("/s%1").arg(i);
        writeFile(dir + "/SKILL.md", skillMd(qPrintable(QStringLiteral("s%1").arg(i))));
        created[dir] = base.addDays(i);
    }
    // Same date as s10, in a later root: comes after it.
    writeFile(codex() + "/tie/SKILL.md", skillMd("tie"));
    created[codex() + "/tie"] = base.addDays(10);
    // No creation date: the modification date of SKILL.md stands in.
    writeFile(codex() + "/modified/SKILL.md", skillMd("modified"));
    // Neither date: counted and listed, but not recent.
    writeFile(agents() + "/undated/SKILL.md", skillMd("undated"));

    InstalledSkillsScanner::setDateReadersForTesting(
        [created](const QString& entry) -> std::optional<QDateTime> {
            if (created.contains(entry)) return created.value(entry);
            return std::nullopt;
        },
        [this, base](const QString& md) -> std::optional<QDateTime> {
            if (md.startsWith(codex() + "/modified/")) return base.addDays(5).addSecs(1);
            return std::nullopt;
        });
    Clock::setForTesting([] { return 1700000000.0; });
    const auto result = InstalledSkillsScanner::scanWithSummary();
    Clock::setForTesting({});

    EXPECT_EQ(result.summary.totalInstallations, 14);
    QStringList names;
    for (const auto& r : result.summary.recentSkills) names << r.name;
    EXPECT_EQ(names, (QStringList{"s10", "tie", "s9", "s8", "s7", "s6", "modified", "s5", "s4", "s3"}));
    EXPECT_EQ(result.summary.recentSkills[1].origin, "Codex");
    EXPECT_EQ(result.summary.recentSkills[1].id, "installed:" + codex() + "/tie");
    EXPECT_EQ(result.summary.recentSkills[0].installedAt, base.addDays(10));
    // Without a modification date, lastUpdated is the time of the scan.
    for (const Skill& s : result.installations)
        if (s.name() == "undated") { EXPECT_EQ(s.lastUpdated(), "2023-11-14T22:13:20Z"); }
}

TEST_F(ScannerTest, RealCreationDatesAreTheEntriesOwn) {
    writeFile(env.root() + "/target/SKILL.md", skillMd("t"));
    link(env.root() + "/target", claude() + "/link");
    const auto linkDate = InstalledSkillsScanner::createdAt(claude() + "/link");
    if (!linkDate) GTEST_SKIP() << "this file system keeps no creation dates";
    const auto result = InstalledSkillsScanner::scanWithSummary();
    ASSERT_EQ(result.summary.recentSkills.size(), 1);
    EXPECT_EQ(result.summary.recentSkills.first().installedAt, *linkDate);
}

TEST_F(ScannerTest, RemoteAddressRules) {
    struct Case {
        const char* label;
        QByteArray config;
        QString url;
    };
    const Case cases[] = {
        {"other host, then ssh", "\turl = https://gitlab.example/a/b\n\turl = git@github.com:own/rep.git\n",
         "https://github.com/own/rep"},
        {"https with .git", "url = https://github.com/own/rep.git", "https://github.com/own/rep"},
        {"no spaces around =", "\turl=https://github.com/own/rep\n", ""},
        {"two spaces before =", "\turl  = https://github.com/own/rep\n", ""},
        {"value trimmed", "  url =   https://github.com/own/rep  \t\n", "https://github.com/own/rep"},
        {"credentials removed", "url = https://x-access-token:ghp_secret@github.com/own/rep.git\n",
         "https://github.com/own/rep"},
        {"ssh user removed", "url = ssh://deploy:pw@github.com/own/rep.git\n", "ssh://github.com/own/rep"},
        {"host only in credentials", "url = https://github.com:tok@evil.example/own/rep\n", ""},
        {"short form with a password", "url = deploy:pw@github.com:own/rep.git\n", "github.com:own/rep"},
        {"control character before ://", "url = https\x01://me:pw@github.com/own/rep.git\n", "https://github.com/own/rep"},
        // Scheme, host and path only: the whole query and fragment go.
        {"tokens in the query", "url = https://github.com/own/rep?access_token=ghp_x&Private-Token=y&page=2\n",
         "https://github.com/own/rep"},
        {".git before the query", "url = https://github.com/own/rep.git?x=1#y\n", "https://github.com/own/rep"},
        {"port kept", "url = https://github.com:443/own/rep.git\n", "https://github.com:443/own/rep"},
        {"service host only in the path", "url = https://gitlab.example/github.com/rep\n", ""},
        {"local path", "url = /srv/mirrors/github.com/own/rep.git\n", ""},
        {"www host", "url = https://www.github.com/own/rep\n", "https://www.github.com/own/rep"},
        {"host case differs", "url = https://GitHub.com/own/rep\n", ""},
        // A user part that stands in the path or after an empty authority
        // cannot be told from the path: no address at all.
        {"second address in the path", "url = git@github.com://u2:p2@github.com/\n", ""},
        {"empty authority", "url = https:///u5:p5@github.com/a\n", ""},
        {"password with a slash", "url = https://u:p/w@github.com/own/rep\n", ""},
        {"user part skipped, next line taken", "url = https:///u:p@github.com/a\nurl = https://github.com/own/rep\n",
         "https://github.com/own/rep"},
        {"no url line", "[core]\n\tbare = false\n", ""},
    };
    for (const Case& c : cases) {
        const QString dir = env.root() + "/remote";
        writeFile(dir + "/.git/config", c.config);
        EXPECT_EQ(InstalledSkillsScanner::resolveGithubUrl(dir), c.url) << c.label;
    }
    EXPECT_EQ(InstalledSkillsScanner::resolveGithubUrl(env.root() + "/nowhere"), "");
}

TEST_F(ScannerTest, AuthorIsAWellFormedOwnerFromThePath) {
    const struct {
        const char* folder;
        QByteArray config;
        const char* author;
    } cases[] = {
        {"https", "url = https://github.com/own/rep.git\n", "own"},
        {"ssh", "url = git@github.com:own-er/rep.git\n", "own-er"},
        {"one piece", "url = https://github.com/rep\n", ""},             // the host is no owner
        {"short form", "url = deploy@github.com:own/rep\n", ""},         // "github.com:own"
        {"credentials in the path", "url = git@github.com://u2:p2@github.com/\n", ""},
        {"empty authority", "url = https:///u5:p5@github.com/a\n", ""},
    };
    for (const auto& c : cases) {
        writeFile(claude() + "/" + c.folder + "/SKILL.md", skillMd(c.folder));
        writeFile(claude() + "/" + c.folder + "/.git/config", c.config);
    }
    const auto result = InstalledSkillsScanner::scanWithSummary();
    for (const auto& c : cases) {
        const auto found = std::find_if(result.installations.begin(), result.installations.end(),
                                        [&](const Skill& s) { return s.name() == QLatin1String(c.folder); });
        ASSERT_NE(found, result.installations.end()) << c.folder;
        EXPECT_EQ(found->authorHandle(), QLatin1String(c.author)) << c.folder;
        EXPECT_FALSE(found->githubUrl().contains("p2") || found->githubUrl().contains("p5")) << c.folder;
    }
}

// Secrets in a remote's query, fragment or a user part whose "@" is
// percent-encoded reach neither the address nor the owner.
TEST_F(ScannerTest, NoSecretOfARemoteIsShown) {
    const struct {
        const char* folder;
        QByteArray url;
        const char* githubUrl;
        const char* author;
    } cases[] = {
        {"fragment", "https://github.com/o/r#access_token=SECRET", "https://github.com/o/r", "o"},
        {"encoded parameter name", "https://github.com/o/r?access%5Ftoken=SECRET", "https://github.com/o/r", "o"},
        {"unlisted parameter name", "https://github.com/o/r?pat=SECRET", "https://github.com/o/r", "o"},
        {"encoded at sign", "https://USER:SECRET%40github.com/o/r", "", ""},
        {"encoded at sign, short form", "USER:SECRET%40github.com:o/r", "", ""},
        {"ssh form with a fragment", "git@github.com:o/r.git#SECRET", "https://github.com/o/r", "o"},
        {"token as the user, encoded at sign", "https://SECRET%40github.com/o/r", "", ""},
        {"second address in the path, encoded at sign", "https://github.com/o/r://u:SECRET%40github.com/", "", ""},
        {"no scheme before ://", "u:SECRET@github.com:o/r://github.com/", "", ""},
    };
    for (const auto& c : cases) {
        writeFile(claude() + "/" + c.folder + "/SKILL.md", skillMd(c.folder));
        writeFile(claude() + "/" + c.folder + "/.git/config", "[remote \"origin\"]\n\turl = " + c.url + "\n");
    }
    const auto result = InstalledSkillsScanner::scanWithSummary();
    ASSERT_EQ(result.installations.size(), std::size(cases));
    for (const auto& c : cases) {
        const auto found = std::find_if(result.installations.begin(), result.installations.end(),
                                        [&](const Skill& s) { return s.name() == QLatin1String(c.folder); });
        ASSERT_NE(found, result.installations.end()) << c.folder;
        EXPECT_EQ(found->githubUrl(), QLatin1String(c.githubUrl)) << c.folder;
        EXPECT_EQ(found->authorHandle(), QLatin1String(c.author)) << c.folder;
        EXPECT_FALSE(found->githubUrl().contains("SECRET") || found->authorHandle().contains("SECRET")) << c.folder;
    }
}

TEST_F(ScannerTest, RemoteAddressFollowsTheCodeHostSetting) {
    env.set("VELMORA_CODE_HOST", "code.example.org");
    const QString dir = env.root() + "/remote";
    writeFile(dir + "/.git/config",
              "url = git@github.com:own/rep.git\nurl = git@code.example.org:team/tool.git\n");
    EXPECT_EQ(InstalledSkillsScanner::resolveGithubUrl(dir), "https://code.example.org/team/tool");
}

TEST_F(ScannerTest, OnlyTheSkillFolderItselfIsAskedForItsRemote) {
    const QString clone = env.root() + "/clone";
    writeFile(clone + "/.git/config", "url = https://github.com/own/rep.git\n");
    writeFile(clone + "/skills/inner/SKILL.md", skillMd("inner"));
    link(clone + "/skills/inner", claude() + "/inner");
    writeFile(codex() + "/local/SKILL.md", skillMd("local"));
    link(clone, agents() + "/top");
    writeFile(clone + "/SKILL.md", skillMd("top"));

    const auto result = InstalledSkillsScanner::scanWithSummary();
    ASSERT_EQ(result.installations.size(), 3);
    const Skill& inner = result.installations[0];
    EXPECT_EQ(inner.githubUrl(), "");
    EXPECT_EQ(inner.authorHandle(), "");
    EXPECT_EQ(inner.isSymlink(), std::optional<bool>(true));
    EXPECT_EQ(inner.isLocalOnly(), std::optional<bool>(false));
    EXPECT_EQ(result.installations[1].isLocalOnly(), std::optional<bool>(true));
    EXPECT_EQ(result.installations[2].githubUrl(), "https://github.com/own/rep");  // through the link
    EXPECT_EQ(result.summary.localOnlyCount, 1);
    EXPECT_EQ(result.summary.symlinkCount, 2);
}

TEST_F(ScannerTest, ToolPrintsTheScanAsJson) {
    writeFile(claude() + "/one/SKILL.md", skillMd("one"));
    link(claude() + "/one", codex() + "/one");
    QProcess tool;
    tool.start(QStringLiteral(VELMORA_TOOL_PATH), {"scan", "--home", env.home()});
    ASSERT_TRUE(tool.waitForFinished(test::scaled(30000)));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    ASSERT_EQ(doc["skills"].toArray().size(), 1);
    const QJsonObject skill = doc["skills"].toArray()[0].toObject();
    EXPECT_EQ(skill["name"].toString(), "one");
    EXPECT_EQ(skill["origin"].toString(), "Claude");
    EXPECT_FALSE(skill.contains("readmeSnippet"));
    EXPECT_EQ(doc["installations"].toArray().size(), 2);
    const QJsonObject summary = doc["summary"].toObject();
    EXPECT_EQ(summary["totalInstallations"].toInt(), 2);
    EXPECT_EQ(summary["symlinkCount"].toInt(), 1);
    EXPECT_EQ(summary["localOnlyCount"].toInt(), 1);
}
