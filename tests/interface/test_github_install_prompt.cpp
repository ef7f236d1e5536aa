// The install from a pasted repository address: the canonical address, the
// verdict against a real store's catalog, the prompt's texts, and installs by
// real git from local repositories standing in for the code host.

#include "ContentView.h"

#include "DataFolder.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UsageSignals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <memory>

using namespace velmora;
using velmora::test::LocalHttpServer;
using velmora::test::TempEnvironment;
using velmora::test::waitFor;
using velmora::test::writeFile;
using Resolution = GitHubInstallPromptResolution;
using Tone = GitHubInstallPromptTone;

namespace {

QJsonObject record(const QString& id, const QString& name, const QString& githubUrl, const QString& installCmd) {
    return QJsonObject{{"id", id},           {"name", name},       {"description", name},
                       {"github_url", githubUrl}, {"install_cmd", installCmd}, {"author_handle", "octo"},
                       {"tags", QJsonArray{}},  {"stars", 1},       {"last_updated", "2025-01-01T00:00:00Z"},
                       {"first_seen", "2025-01-01T00:00:00Z"}};
}

class GitHubInstallPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<TempEnvironment>();
        readmeHost = std::make_unique<LocalHttpServer>();
        env->set("VELMORA_RAW_HOST", readmeHost->baseUrl().toUtf8());
        env->set("VELMORA_CODE_HOST", "github.com");
        env->set("GIT_CONFIG_NOSYSTEM", "1");
        env->set("GIT_CONFIG_COUNT", "1");
        env->set("GIT_CONFIG_KEY_0", ("url.file://" + env->root() + "/host/.insteadOf").toUtf8());
        env->set("GIT_CONFIG_VALUE_0", "https://github.com/");
        Settings::reload();

        const QString builtinDir = env->root() + "/builtin";
        const QJsonArray skills = {
            record("octo/tools/alpha", "Alpha", "https://github.com/octo/tools", "x ~/.claude/skills/alpha"),
            record("octo/tools/beta", "Beta", "http://github.com/octo/tools.git", "x ~/.claude/skills/beta"),
            record("solo/one", "One Skill", "https://github.com/solo/one",
                   "git clone https://github.com/solo/one ~/.claude/skills/one-skill"),
            // Addresses that do not reduce never match.
            record("odd/upper", "Upper", "HTTPS://github.com/solo/one", "x ~/.claude/skills/upper"),
            record("odd/tree", "Tree", "https://github.com/solo/one/tree/main", "x ~/.claude/skills/tree"),
        };
        writeFile(builtinDir + "/skills.json", QJsonDocument(skills).toJson());
        writeFile(builtinDir + "/trending.json", "[]");
        writeFile(builtinDir + "/x-trending.json", "[]");
        builtin::setOverrideDirectoryForTesting(builtinDir);

        makeRepo("solo/one", true);
        makeRepo("pasted/root", true);
        makeRepo("pasted/empty", false);

        sink = std::make_shared<RecordingUsageSink>();
        usage::setSink(sink);
        view = std::make_unique<ContentView>();
        ASSERT_TRUE(waitFor([&] { return view->store()->availableSkills().size() == 5; }));
    }

    void TearDown() override {
        view.reset();
        usage::setSink(nullptr);
        builtin::setOverrideDirectoryForTesting(QString());
        readmeHost.reset();
        env.reset();
        Settings::reload();
    }

    void makeRepo(const QString& ownerRepo, bool withSkillFile) {
        const QString dir = env->root() + "/host/" + ownerRepo;
        writeFile(dir + (withSkillFile ? "/SKILL.md" : "/README.md"), "---\nname: x\ndescription: y\n---\n");
        for (const QStringList& args : {QStringList{"init", "-q"}, QStringList{"add", "-A"},
                                        QStringList{"-c", "user.name=t", "-c", "user.email=t@example.invalid",
                                                    "commit", "-qm", "init"}}) {
            QProcess p;
            p.setWorkingDirectory(dir);
            p.start("/usr/bin/git", args);
            ASSERT_TRUE(p.waitForFinished(test::scaled(60000)));
            ASSERT_EQ(p.exitCode(), 0);
        }
    }

    QList<RecordingUsageSink::Signal> installSignals() const {
        QList<RecordingUsageSink::Signal> out;
        for (const auto& s : sink->signalsSent())
            if (s.name == "skill.installed" || s.name == "error.install_failed") out.append(s);
        return out;
    }

    void waitForRunToEnd() {
        ASSERT_TRUE(waitFor([&] {
            return view->githubInstallPromptStatus().kind() != GitHubInstallPromptStatus::Kind::Installing;
        }));
    }

    std::unique_ptr<TempEnvironment> env;
    std::unique_ptr<LocalHttpServer> readmeHost;
    std::shared_ptr<RecordingUsageSink> sink;
    std::unique_ptr<ContentView> view;
};

}  // namespace

TEST_F(GitHubInstallPromptTest, PastedTextReducesToOneCanonicalAddress) {
    const QString canonical = "https://github.com/owner/repo";
    const struct {
        const char* text;
        std::optional<QString> expected;
    } cases[] = {
        {"https://github.com/owner/repo", canonical},
        {"http://github.com/owner/repo", canonical},
        {"  https://GitHub.COM/owner/repo/ \n", canonical},
        {"https://github.com/owner/repo.git", canonical},
        {"https://github.com//owner//repo//", canonical},
        {"https://github.com/owner/repo?tab=readme#usage", canonical},
        {"https://user:secret@github.com/owner/repo", canonical},
        {"https://github.com:8443/owner/repo", "https://github.com:8443/owner/repo"},
        {"https://github.com/my.org/repo_name-2", "https://github.com/my.org/repo_name-2"},
        // Not one repository of the code host.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"HTTPS://github.com/owner/repo", std::nullopt},
        {"Https://github.com/owner/repo", std::nullopt},
        {"ftp://github.com/owner/repo", std::nullopt},
        {"github.com/owner/repo", std::nullopt},
        {"https://github.com", std::nullopt},
        {"https://github.com/owner", std::nullopt},
        {"https://github.com/owner/repo/tree/main/skills", std::nullopt},
        {"https://gitlab.com/owner/repo", std::nullopt},
        {"https://github.com.evil.example/owner/repo", std::nullopt},
        {"https://github.com/owner/.git", std::nullopt},
        {"https://github.com/owner/..git", std::nullopt},
        {"https://github.com/%2E%2E/repo", std::nullopt},
        {"https://github.com/owner/re%2Fpo", std::nullopt},
        {"https://github.com/owner/repo%20name", std::nullopt},
        {"https://github.com/owner/re po", std::nullopt},
        {"https://github.com/own;er/repo", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentView::normalizedGitHubRepoURL(c.text), c.expected) << c.text;

    // The record of a repository the catalog lacks.
    const Skill root = ContentView::rootSkillCandidate(canonical);
    EXPECT_EQ(root.id(), "pasted:https://github.com/owner/repo");
    EXPECT_EQ(root.name(), "repo");
    EXPECT_EQ(root.description(), "Install repo from GitHub.");
    EXPECT_EQ(root.githubUrl(), canonical);
    EXPECT_EQ(root.installCmd(), "git clone https://github.com/owner/repo ~/.claude/skills/repo");
    EXPECT_EQ(root.authorHandle(), "owner");
    EXPECT_EQ(root.stars(), 0);
    EXPECT_FALSE(root.origin().has_value());
    EXPECT_FALSE(root.isSymlink().has_value());
}

TEST_F(GitHubInstallPromptTest, VerdictTextsAndTone) {
    ContentView& v = *view;
    const struct {
        const char* text;
        Resolution::Kind kind;
        QString title;
        std::optional<QString> message;
        Tone tone;
        bool controls;
    } cases[] = {
        {"", Resolution::Kind::Empty, "", std::nullopt, Tone::Neutral, false},
        {" \n\t", Resolution::Kind::Empty, "", std::nullopt, Tone::Neutral, false},
        {"not an address", Resolution::Kind::Invalid, "Paste a valid GitHub repo URL", "Use github.com/owner/repo",
         Tone::Error, false},
        {"https://github.com/solo/one/tree/main", Resolution::Kind::Invalid, "Paste a valid GitHub repo URL",
         "Use github.com/owner/repo", Tone::Error, false},
        // Two catalog records carry this repository (one as http with .git).
        {"https://github.com/octo/tools", Resolution::Kind::Ambiguous, "Multiple skills found",
         "Search Discover to pick one", Tone::Error, false},
        // One catalog record does; the upper-case and tree addresses do not count.
        {"https://user:pw@github.com/solo/one.git", Resolution::Kind::Ready, "Ready: One Skill", std::nullopt,
         Tone::Neutral, true},
        {"http://GITHUB.com/new/thing/", Resolution::Kind::Ready, "Ready: thing", std::nullopt, Tone::Neutral, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        v.setGithubInstallURLText(QString::fromUtf8(c.text));
        EXPECT_EQ(v.githubInstallPromptResolution().kind(), c.kind);
        const GitHubInstallPromptModel model = v.githubInstallPrompt();
        EXPECT_EQ(model.title, c.title);
        EXPECT_EQ(model.message, c.message);
        EXPECT_EQ(model.tone, c.tone);
        EXPECT_EQ(model.showInstallControls, c.controls);
        EXPECT_EQ(model.canInstall, c.controls);
        EXPECT_EQ(model.buttonTitle, "Install");
    }
    v.setGithubInstallURLText("https://github.com/solo/one");
    EXPECT_EQ(v.githubInstallPromptResolution().skill()->id(), "solo/one");
    v.setGithubInstallURLText("https://github.com/new/thing");
    EXPECT_EQ(v.githubInstallPromptResolution().skill(), ContentView::rootSkillCandidate("https://github.com/new/thing"));

    // The table of catalog addresses counts the records that reduce to each.
    const auto table = githubaddress::RepoIndex::build(v.store()->availableSkills());
    EXPECT_EQ(table->lookup("https://github.com/octo/tools").count, 2);
    const auto one = table->lookup("https://github.com/solo/one");
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(v.store()->availableSkills()[one.first].id(), "solo/one");
    EXPECT_EQ(table->lookup("https://github.com/new/thing").count, 0);

    // The verdict is the same before and after the catalog's address table
    // arrives.
    EXPECT_TRUE(waitFor([&] {
        v.setGithubInstallURLText("https://github.com/octo/tools/");
        return v.githubInstallPromptResolution().kind() == Resolution::Kind::Ambiguous;
    }));

    // No agent chosen: nothing can be installed.
    v.setGithubInstallURLText("https://github.com/new/thing");
    v.setGithubInstallCodex(false);
    v.setGithubInstallClaude(false);
    EXPECT_FALSE(v.canInstallGitHubPromptSkill());
    v.installGitHubPromptSkill();
    EXPECT_EQ(v.githubInstallPromptStatus(), GitHubInstallPromptStatus::idle());
}

TEST_F(GitHubInstallPromptTest, InstallsCodexThenClaude) {
    ContentView& v = *view;
    v.setSource(Source::Installed);
    v.setLocalDashboardFilter(LocalDashboardFilter::Linked);
    v.setGithubInstallURLText("http://github.com/pasted/root.git");
    v.installGitHubPromptSkill();
    EXPECT_EQ(v.githubInstallPrompt().title, "Installing...");
    EXPECT_EQ(v.githubInstallPrompt().buttonTitle, "Installing...");
    EXPECT_TRUE(v.githubInstallPrompt().showInstallControls);
    EXPECT_FALSE(v.canInstallGitHubPromptSkill());
    waitForRunToEnd();

    EXPECT_EQ(v.githubInstallPromptStatus(), GitHubInstallPromptStatus::success("Installed"));
    EXPECT_EQ(v.githubInstallPromptTitle(), "Installed");
    EXPECT_EQ(v.githubInstallPromptTone(), Tone::Success);
    EXPECT_FALSE(v.localDashboardFilter().has_value());
    const QString home = env->home();
    EXPECT_TRUE(QFileInfo::exists(home + "/.codex/skills/root/SKILL.md"));
    EXPECT_TRUE(QFileInfo::exists(home + "/.claude/skills/root/SKILL.md"));
    const auto sent = installSignals();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].name, "skill.installed");
    EXPECT_EQ(sent[0].parameters,
              (UsageParameters{{"skill_id", "pasted:https://github.com/pasted/root"},
                               {"skill_name", "root"},
                               {"source", "Installed"},
                               {"target", "Codex"},
                               {"github_url", "https://github.com/pasted/root"}}));
    EXPECT_EQ(sent[1].parameters.value("target"), "Claude");
    EXPECT_TRUE(waitFor([&] { return v.store()->installedSkillInstallations().size() == 2; }));

    // Editing the field returns the prompt to the verdict.
    v.setGithubInstallURLText("https://github.com/solo/one");
    EXPECT_EQ(v.githubInstallPromptTitle(), "Ready: One Skill");

    // A catalog record installs with its own command.
    sink->clear();
    v.setGithubInstallCodex(false);
    v.installGitHubPromptSkill();
    waitForRunToEnd();
    EXPECT_TRUE(QFileInfo::exists(home + "/.claude/skills/one-skill/SKILL.md"));
    ASSERT_EQ(installSignals().size(), 1);
    EXPECT_EQ(installSignals()[0].parameters.value("skill_id"), "solo/one");
}

TEST_F(GitHubInstallPromptTest, FirstFailureStopsTheRun) {
    ContentView& v = *view;
    v.setGithubInstallURLText("https://github.com/pasted/empty");
    v.installGitHubPromptSkill();
    waitForRunToEnd();
    EXPECT_EQ(v.githubInstallPromptStatus(), GitHubInstallPromptStatus::failed("Installed repo has no SKILL.md"));
    EXPECT_EQ(v.githubInstallPromptTitle(), "Installed repo has no SKILL.md");
    EXPECT_FALSE(v.githubInstallPromptMessage().has_value());
    EXPECT_EQ(v.githubInstallPromptTone(), Tone::Error);
    const auto sent = installSignals();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].name, "error.install_failed");
    EXPECT_FALSE(sent[0].parameters.contains("target"));
    EXPECT_EQ(sent[0].parameters.value("error"), "Installed repo has no SKILL.md");
    // Claude was not tried.
    EXPECT_FALSE(QFileInfo::exists(env->home() + "/.claude/skills"));
}
