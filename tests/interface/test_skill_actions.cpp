// The skill actions against real parts: skills folders under a temporary home,
// real git cloning local repositories in place of the code host, the in-memory
// usage recorder, recorded openings of addresses, the clipboard, the Trash and
// a private session bus with a stand-in file manager.

#include "ContentView.h"

#include "DataFolder.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UsageSignals.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <unistd.h>

#include <memory>

using namespace velmora;
using velmora::test::LocalHttpServer;
using velmora::test::TempEnvironment;
using velmora::test::readFile;
using velmora::test::waitFor;
using velmora::test::writeFile;
using Target = SkillInstaller::Target;
using Kind = SkillActionButton::Kind;

namespace {

// One catalog entry as JSON with a fixed author, no tags, one star and fixed dates; the
// description is the name followed by " skill".
QJsonObject record(const QString& id, const QString& name, const QString& githubUrl, const QString& installCmd) {
    return QJsonObject{{"id", id},           {"name", name},       {"description", name + " skill"},
                       {"github_url", githubUrl}, {"install_cmd", installCmd}, {"author_handle", "octo"},
                       {"tags", QJsonArray{}},  {"stars", 1},       {"last_updated", "2025-01-01T00:00:00Z"},
                       {"first_seen", "2025-01-01T00:00:00Z"}};
}

// An install command that clones the tools repository and copies skills/<name> into the Claude
// skills folder; the Codex form checked later is the same text with the Codex folder.
QString toolsCommand(const QString& name) {
    return QStringLiteral("git clone https://github.com/octo/tools /tmp/tools && cp -r /tmp/tools/skills/%1 "
                          "~/.claude/skills/%1")
        .arg(name);
}

// The front matter of a SKILL.md with the given name and description; every skill folder in these
// tests holds one.
QByteArray skillMd(const QString& name) {
    return QStringLiteral("---\nname: %1\ndescription: %1 skill\n---\n").arg(name).toUtf8();
}


class SkillActionsTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary root and home, a local server for readme fetches, and a
    // catalog and skills folders written from scratch.
    void SetUp() override {
        env = std::make_unique<TempEnvironment>();
        readmeHost = std::make_unique<LocalHttpServer>();
        // The raw host points at the local server, so readme fetches never leave the machine.
        env->set("VELMORA_RAW_HOST", readmeHost->baseUrl().toUtf8());
        env->set("VELMORA_CODE_HOST", "github.com");
        // This address is the one that ends every share text.
        env->set("VELMORA_PRODUCT_URL", "https://velmora.example");
        // The code host's addresses lead to local repositories.
        env->set("GIT_CONFIG_NOSYSTEM", "1");
        env->set("GIT_CONFIG_COUNT", "1");
        env->set("GIT_CONFIG_KEY_0", ("url.file://" + hostRoot() + "/.insteadOf").toUtf8());
        env->set("GIT_CONFIG_VALUE_0", "https://github.com/");
        // Reloaded after the variables are set, so the settings read the values above.
        Settings::reload();

        const QString builtinDir = env->root() + QStringLiteral("/builtin");
        // alpha exists in the repository, gone has no folder there, so its install fails for want
        // of a SKILL.md, and plain has no address and an npx command.
        const QJsonArray skills = {
            record("octo/tools/alpha", "Alpha", "https://github.com/octo/tools", toolsCommand("alpha")),
            record("octo/tools/gone", "Gone", "https://github.com/octo/tools", toolsCommand("gone")),
            record("octo/plain", "Plain", "", "npx plain ~/.claude/skills/plain"),
        };
        writeFile(builtinDir + "/skills.json", QJsonDocument(skills).toJson());
        // Empty trending lists keep the catalog at exactly the three records above, which open()
        // waits for.
        writeFile(builtinDir + "/trending.json", "[]");
        writeFile(builtinDir + "/x-trending.json", "[]");
        builtin::setOverrideDirectoryForTesting(builtinDir);

        // The repository holds only skills/alpha, so only alpha can install.
        makeRepo("octo/tools", {{"skills/alpha/SKILL.md", skillMd("alpha")}});

        // Installed: a Claude clone with a remote, the same name for both
        // agents, and an agents skill.
        writeFile(claude() + "/mine/SKILL.md", skillMd("mine"));
        // An origin remote gives this clone an address, and with it the GitHub and Share buttons;
        // the share text later shows the address without ".git".
        writeFile(claude() + "/mine/.git/config", "[remote \"origin\"]\n\turl = https://github.com/me/mine.git\n");
        writeFile(claude() + "/twin/SKILL.md", skillMd("twin"));
        // twin exists in both agents' folders, so neither copy offers to link into the other.
        writeFile(codex() + "/twin/SKILL.md", skillMd("twin"));
        writeFile(home() + "/.agents/skills/shared/SKILL.md", skillMd("shared"));

        // Usage signals go to an in-memory recorder that tests read through sent().
        sink = std::make_shared<RecordingUsageSink>();
        usage::setSink(sink);
        // Opening any file, http or https address calls the recorder's open slot instead of
        // another program, so tests read opener.opened.
        for (const char* scheme : {"file", "http", "https"}) QDesktopServices::setUrlHandler(scheme, &opener, "open");
    }

    // The view goes first, so nothing of it outlives the URL handlers, the sink, the test git and
    // the folders removed after it.
    void TearDown() override {
        view.reset();
        for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
        usage::setSink(nullptr);
        SkillInstaller::setGitCandidatesForTesting({});
        builtin::setOverrideDirectoryForTesting(QString());
        readmeHost.reset();
        env.reset();
        // Reloaded once the environment is gone, so the next test does not start with this test's
        // variables.
        Settings::reload();
    }

    QString home() const { return env->home(); }
    QString claude() const { return home() + "/.claude/skills"; }
    QString codex() const { return home() + "/.codex/skills"; }
    QString hostRoot() const { return env->root() + "/host"; }

    static void git(const QStringList& args, const QString& cwd) { test::git(args, cwd); }

    // Writes the files, then makes a one-commit repository with an identity given on the command
    // line, so no user or system git config is needed.
    void makeRepo(const QString& ownerRepo, const QMap<QString, QByteArray>& files) {
        const QString dir = hostRoot() + "/" + ownerRepo;
        for (auto it = files.begin(); it != files.end(); ++it) writeFile(dir + "/" + it.key(), it.value());
        git({"init", "-q"}, dir);
        git({"add", "-A"}, dir);
        git({"-c", "user.name=t", "-c", "user.email=t@example.invalid", "commit", "-qm", "init"}, dir);
    }

    // Each call makes a new view, counts its hide requests, and waits for both asynchronous loads:
    // the three catalog records and a non-empty installed scan. A timeout is recorded as a failure
    // but the view is still returned.
    ContentView& open() {
        view = std::make_unique<ContentView>();
        QObject::connect(view.get(), &ContentView::hidePanelRequested, [this]() { ++hides; });
        EXPECT_TRUE(waitFor([&] {
            return view->store()->availableSkills().size() == 3 && !view->store()->installedSkillInstallations().isEmpty();
        }));
        return *view;
    }

    // Looks up a catalog record by id; a missing id records a failure and returns an empty Skill
    // so the test can go on.
    Skill catalog(const QString& id) const {
        for (const Skill& s : view->store()->availableSkills())
            if (s.id() == id) return s;
        ADD_FAILURE() << id.toStdString();
        return Skill();
    }

    // Installed records are matched by origin and by the last component of installCmd, which for
    // installed records holds the folder path.
    Skill installed(const QString& origin, const QString& folderName) const {
        for (const Skill& s : view->store()->installedSkillInstallations())
            if (s.origin() == origin && QFileInfo(s.installCmd()).fileName() == folderName) return s;
        ADD_FAILURE() << folderName.toStdString();
        return Skill();
    }

    // Shows a list that holds the record (a search for its name, or every
    // installation) with the detail pane open, and selects the record.
    void showAndSelect(Source source, const Skill& skill) {
        // The pane is opened and the source set before selecting, so the selection lands in a list
        // that holds the record.
        view->setShowDetail(true);
        view->setSource(source);
        if (source == Source::Installed) {
            view->setLocalDashboardFilter(LocalDashboardFilter::All);
        } else {
            view->setQuery(skill.name());
            ASSERT_TRUE(waitFor([&] { return view->debouncedQuery() == skill.name(); }));  // the query's debounce
        }
        view->select(skill, false);
    }

    // The signals of the actions (searching and opening signals left out).
    QList<RecordingUsageSink::Signal> sent() const {
        QList<RecordingUsageSink::Signal> out;
        // Leaves out the opening, searching and popover signals that selecting and querying send,
        // so only action signals are compared.
        for (const auto& s : sink->signalsSent())
            if (s.name != "skill.opened" && s.name != "skill.searched" && s.name != "popover.opened") out.append(s);
        return out;
    }
    QStringList sentNames() const {
        QStringList out;
        for (const auto& s : sent()) out.append(s.name);
        return out;
    }

    // Button titles in row order, so a row compares as one list.
    QStringList titles(const QList<SkillActionButton>& buttons) const {
        QStringList out;
        for (const SkillActionButton& b : buttons) out.append(b.title);
        return out;
    }

    // Returns a pointer into buttons, or nullptr when no button has that kind; the list must live
    // as long as the pointer is used, which a temporary row does until the end of its statement.
    const SkillActionButton* button(const QList<SkillActionButton>& buttons, Kind kind) const {
        for (const SkillActionButton& b : buttons)
            if (b.kind == kind) return &b;
        return nullptr;
    }

    // A git that waits until `release` exists, logging each run.
    QString gatedGit(const QString& release, const QString& log) {
        const QString path = env->root() + "/bin/git";
        writeFile(path, QStringLiteral("#!/bin/sh\necho run >> '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n"
                                       "exec /usr/bin/git \"$@\"\n")
                            .arg(log, release)
                            .toUtf8());
        // Owner read, write and execute only, enough for the installer to run the script.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    std::unique_ptr<TempEnvironment> env;
    std::unique_ptr<LocalHttpServer> readmeHost;
    std::shared_ptr<RecordingUsageSink> sink;
    test::UrlRecorder opener;
    std::unique_ptr<ContentView> view;
    // The number of times the view has asked to hide its panel since open().
    int hides = 0;
};

}  // namespace

// Every row below is built from the same view; only the source changes between cases.
TEST_F(SkillActionsTest, ActionRowsOfEachList) {
    ContentView& v = open();
    struct Case {
        const char* name;
        Source source;
        Skill skill;
        QStringList titles;
    };
    // Rows show what the records and folders allow: an address gives GitHub and Share, a name
    // missing from the other agent gives the link button, agents skills and names in both agents
    // give none, and catalog records always offer both installs.
    const Case cases[] = {
        {"Claude clone with an address", Source::Installed, installed("Claude", "mine"),
         {"Open", "SKILL.md", "GitHub", "Share", "Install on Codex", "Delete"}},
        {"the other agent lists the name", Source::Installed, installed("Claude", "twin"), {"Open", "SKILL.md", "Delete"}},
        {"agents skills are never linked", Source::Installed, installed("Agents", "shared"),
         {"Open", "SKILL.md", "Delete"}},
        {"catalog skill", Source::Available, catalog("octo/tools/alpha"), {"Claude", "Codex", "GitHub", "Share"}},
        {"catalog skill without an address", Source::Trending, catalog("octo/plain"), {"Claude", "Codex"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is set before each row, since installed and catalog records get different
        // rows.
        v.setSource(c.source);
        EXPECT_EQ(titles(v.actionButtons(c.skill)), c.titles);
    }

    v.setSource(Source::Installed);
    const Skill mine = installed("Claude", "mine");
    // The row is kept in a variable so the pointers that button() returns into it stay valid.
    const QList<SkillActionButton> row = v.actionButtons(mine);
    EXPECT_EQ(button(row, Kind::Reveal)->symbolName, "folder");
    EXPECT_EQ(button(row, Kind::Delete)->role, SkillActionButton::Role::Destructive);
    EXPECT_EQ(button(row, Kind::CrossInstall)->accessibilityLabel, "Install this Claude skill on Codex");
    // Built from the skill's name, its address and the product address from the environment.
    EXPECT_EQ(button(row, Kind::Share)->shareText,
              "Check out the mine skill: https://github.com/me/mine via https://velmora.example");
    // Pressing Share records the press with the skill's parameters.
    button(row, Kind::Share)->action();
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent()[0].name, "skill.share_started");
    // source is "Installed" and share_location is "detail_actions", along with the record's id,
    // name, origin and address.
    EXPECT_EQ(sent()[0].parameters,
              (UsageParameters{{"skill_id", mine.id()},
                               {"skill_name", "mine"},
                               {"source", "Installed"},
                               {"origin", "Claude"},
                               {"github_url", "https://github.com/me/mine"},
                               {"share_location", "detail_actions"}}));

    // A folder whose SKILL.md went away since the scan offers no link.
    QFile::remove(mine.installCmd() + "/SKILL.md");
    // The check reads the disk when it is called, not the record from the earlier scan.
    EXPECT_FALSE(v.crossInstallTarget(mine).has_value());
}

TEST_F(SkillActionsTest, CatalogInstallAppliesItsOutcomeToTheSelectionOnly) {
    ContentView& v = open();
    const Skill alpha = catalog("octo/tools/alpha");
    const Skill gone = catalog("octo/tools/gone");
    showAndSelect(Source::Available, alpha);

    // The state turns to installing as soon as the call returns, before git has done anything.
    v.installSkill(alpha, Target::Claude);
    EXPECT_EQ(v.claudeInstallState(), SkillInstallState::installing());
    // While installing, the first button reads "Installing..." and is disabled, so it cannot be
    // pressed again.
    EXPECT_EQ(titles(v.actionButtons(alpha)).first(), "Installing...");
    EXPECT_FALSE(v.actionButtons(alpha).first().enabled);
    ASSERT_TRUE(waitFor([&] { return v.claudeInstallState() == SkillInstallState::installed(); }));
    EXPECT_TRUE(QFileInfo::exists(claude() + "/alpha/SKILL.md"));
    // Exactly one signal; its source is "Discover" for the Available list.
    ASSERT_EQ(sentNames(), QStringList{"skill.installed"});
    EXPECT_EQ(sent()[0].parameters,
              (UsageParameters{{"skill_id", "octo/tools/alpha"},
                               {"skill_name", "Alpha"},
                               {"source", "Discover"},
                               {"target", "Claude"},
                               {"github_url", "https://github.com/octo/tools"}}));
    // Rescanned: the installed list holds it.
    EXPECT_TRUE(waitFor([&] {
        for (const Skill& s : v.store()->installedSkillInstallations())
            if (s.installCmd().endsWith("/alpha")) return true;
        return false;
    }));
    // Once the scan lists the folder, the install button reads "Installed".
    EXPECT_EQ(v.actionButtons(alpha).first().title, "Installed");

    // Both agents fail: only the Claude message shows.
    sink->clear();
    // The selection moves to gone before either install starts, so both outcomes belong to the
    // selected record.
    showAndSelect(Source::Available, gone);
    v.installSkill(gone, Target::Claude);
    v.installSkill(gone, Target::Codex);
    ASSERT_TRUE(waitFor([&] {
        return v.claudeInstallState().kind() == SkillInstallState::Kind::Failed &&
               v.codexInstallState().kind() == SkillInstallState::Kind::Failed;
    }));
    EXPECT_EQ(v.claudeInstallState().message(), "Installed repo has no SKILL.md");
    // Although both agents failed, the error lines hold just one message, which is the Claude one.
    EXPECT_EQ(v.actionErrorLines(), QStringList{"Installed repo has no SKILL.md"});
    // Each failed install still sends its own signal.
    EXPECT_EQ(sentNames(), (QStringList{"error.install_failed", "error.install_failed"}));
    EXPECT_EQ(sent()[0].parameters.value("error"), "Installed repo has no SKILL.md");
    // After a failure the install button is enabled again, so it can be retried.
    EXPECT_TRUE(v.actionButtons(gone).first().enabled);
}

TEST_F(SkillActionsTest, InstallInFlightIsNotStartedTwiceAndOutlivesTheSelection) {
    const QString release = env->root() + "/release";
    const QString log = env->root() + "/git.log";
    // Every git the installer starts is the gated script, so the install stays in flight until the
    // release file is written.
    SkillInstaller::setGitCandidatesForTesting({gatedGit(release, log)});
    ContentView& v = open();
    const Skill alpha = catalog("octo/tools/alpha");
    const Skill plain = catalog("octo/plain");
    showAndSelect(Source::Available, alpha);
    v.installSkill(alpha, Target::Codex);
    // The log appears once git has started and is waiting on the release file.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(log); }));

    // Leaving the skill and coming back (as a reopened panel would) shows the
    // running install; pressing again starts nothing.
    v.select(plain, false);
    // The install state shown is the selected record's: plain has none running.
    EXPECT_EQ(v.codexInstallState(), SkillInstallState::idle());
    v.select(alpha, false);
    // Selecting alpha again shows its install that is still running.
    EXPECT_EQ(v.codexInstallState(), SkillInstallState::installing());
    v.installSkill(alpha, Target::Codex);
    v.setCodexInstallState(SkillInstallState::idle());  // even with the state reset, the set holds it
    // These two presses must not start git again; the log checked below holds a single run.
    v.installSkill(alpha, Target::Codex);

    // The outcome arrives while another skill is selected: no signal, no
    // state, but the installed list is rescanned.
    v.select(plain, false);
    // Writing the release file lets the waiting git finish.
    writeFile(release, "");
    // The rescan happens even though another record is selected when the outcome arrives.
    ASSERT_TRUE(waitFor([&] {
        for (const Skill& s : v.store()->installedSkillInstallations())
            if (s.origin() == QStringLiteral("Codex") && s.installCmd().endsWith("/alpha")) return true;
        return false;
    }));
    ASSERT_TRUE(test::waitForBackgroundWork());  // a second install would have run git by now
    // One line: three presses ran git only once.
    EXPECT_EQ(readFile(log), "run\n");
    // No signal was sent, since the outcome came while plain was selected.
    EXPECT_TRUE(sentNames().isEmpty());
    // plain's state stays idle; the outcome is not shown on the wrong record.
    EXPECT_EQ(v.codexInstallState(), SkillInstallState::idle());
    v.select(alpha, false);
    // Back on alpha, its finished install shows as installed.
    EXPECT_EQ(v.codexInstallState(), SkillInstallState::installed());
}

TEST_F(SkillActionsTest, LinkIntoTheOtherAgentsFolder) {
    ContentView& v = open();
    const Skill mine = installed("Claude", "mine");
    showAndSelect(Source::Installed, mine);
    // Links the Claude folder into the Codex folder.
    v.crossInstallSkill(mine, Target::Codex);
    // While the link is being made, the button reads "Installing..." and is disabled.
    EXPECT_EQ(v.crossInstallButtonTitle(Target::Codex), "Installing...");
    EXPECT_FALSE(button(v.actionButtons(mine), Kind::CrossInstall)->enabled);
    ASSERT_TRUE(waitFor([&] { return !sentNames().isEmpty(); }));
    EXPECT_EQ(sentNames(), QStringList{"skill.copied_to_codex"});
    EXPECT_EQ(sent()[0].parameters.value("target"), "Codex");
    // The state goes back to idle when the link is made, and a signal is the sign of success.
    EXPECT_EQ(v.crossInstallState(), CrossInstallState::idle());
    // The Codex entry is a symbolic link to the Claude folder, not a copy.
    EXPECT_EQ(QFileInfo(codex() + "/mine").symLinkTarget(), claude() + "/mine");
    // The rescanned list names it for Codex: no link button any more.
    EXPECT_EQ(button(v.actionButtons(mine), Kind::CrossInstall), nullptr);

    // Something of that name is in the way: the failure is shown for the skill
    // it was started for, and only while it is selected.
    sink->clear();
    // An empty Codex folder of the same name blocks the link; the rescan adds the new Claude skill
    // to the installed list.
    writeFile(claude() + "/blocked/SKILL.md", skillMd("blocked"));
    QDir().mkpath(codex() + "/blocked");
    v.store()->loadInstalled();
    const Skill blocked = installed("Claude", "blocked");
    showAndSelect(Source::Installed, blocked);
    v.crossInstallSkill(blocked, Target::Codex);
    ASSERT_TRUE(waitFor([&] { return !sentNames().isEmpty(); }));
    EXPECT_EQ(sentNames(), QStringList{"error.copy_failed"});
    // The signal carries the same message that the error lines show.
    EXPECT_EQ(sent()[0].parameters.value("error"), "Skill already exists at target");
    EXPECT_EQ(v.actionErrorLines(), QStringList{"Skill already exists at target"});

    // Started again for blocked, then the selection moves to mine before the outcome arrives.
    sink->clear();
    v.crossInstallSkill(blocked, Target::Codex);
    v.select(mine, false);
    ASSERT_TRUE(waitFor([&] { return !sentNames().isEmpty(); }));
    // Unlike the catalog install earlier, the failed link still sends its signal though another
    // record is selected, and mine's state stays idle.
    EXPECT_EQ(sentNames(), QStringList{"error.copy_failed"});
    EXPECT_EQ(v.crossInstallState(), CrossInstallState::idle());
}

TEST_F(SkillActionsTest, KeyboardActions) {
    ContentView& v = open();
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Nothing selected: nothing happens and the panel stays.
    for (auto action : {&ContentView::openSkillMd, &ContentView::openInFinder, &ContentView::openGitHub,
                        &ContentView::copyPath, &ContentView::copyGithubURL})
        EXPECT_FALSE((v.*action)());
    EXPECT_FALSE(v.copyInstall(ContentView::InstallTarget::Claude));
    EXPECT_EQ(hides, 0);

    const Skill mine = installed("Claude", "mine");
    showAndSelect(Source::Installed, mine);
    // Opening SKILL.md, copying the path and opening the address each succeed; the two openings go
    // through the recorder.
    EXPECT_TRUE(v.openSkillMd());
    EXPECT_EQ(opener.opened.last(), QUrl::fromLocalFile(mine.installCmd() + "/SKILL.md"));
    EXPECT_TRUE(v.copyPath());
    EXPECT_EQ(clipboard->text(), mine.installCmd());
    EXPECT_TRUE(v.openGitHub());
    EXPECT_EQ(opener.opened.last(), QUrl("https://github.com/me/mine"));
    // Each of the three calls asks once to hide the panel; none of them sends a usage signal.
    EXPECT_EQ(hides, 3);
    EXPECT_TRUE(sentNames().isEmpty());

    // Copying the install command: the Claude form as stored, the Codex form
    // with the Codex folder.
    const Skill alpha = catalog("octo/tools/alpha");
    showAndSelect(Source::Available, alpha);
    // The Codex form swaps the Claude skills folder for the Codex one in the stored command.
    EXPECT_TRUE(v.copyInstall(ContentView::InstallTarget::Codex));
    EXPECT_EQ(clipboard->text(), "git clone https://github.com/octo/tools /tmp/tools && cp -r /tmp/tools/skills/alpha "
                                 "~/.codex/skills/alpha");
    EXPECT_TRUE(v.copyInstall(ContentView::InstallTarget::Claude));
    EXPECT_EQ(clipboard->text(), alpha.installCmd());
    // Copying a command sends the copied_to_codex and copied_to_claude signals, the same names a
    // link sends, but these have no target parameter.
    EXPECT_EQ(sentNames(), (QStringList{"skill.copied_to_codex", "skill.copied_to_claude"}));
    EXPECT_FALSE(sent()[0].parameters.contains("target"));
    EXPECT_TRUE(v.copyGithubURL());
    EXPECT_EQ(clipboard->text(), "https://github.com/octo/tools");

    // Only strict web addresses with a host are opened; the panel stays otherwise.
    const int opened = opener.opened.size();
    const int hidden = hides;
    // Empty, non-web schemes in any case, web schemes with no host, other schemes and a host
    // containing a space. For each, opening fails and the row has no GitHub button.
    for (const char* address : {"", "javascript:alert(1)", "file:///etc/passwd", "FILE:///etc/passwd", "JavaScript:x()",
                                "https://", "https:///path", "ftp://github.com/a/b", "FTP://github.com/a/b",
                                "httpx://github.com/a/b", "https://exa mple.com/"}) {
        Skill odd = alpha;
        odd.setId(QStringLiteral("odd:") + address);
        odd.setGithubUrl(QString::fromUtf8(address));
        v.select(odd, false);
        EXPECT_FALSE(v.openGitHub()) << address;
        EXPECT_EQ(button(v.actionButtons(odd), Kind::OpenGitHub), nullptr) << address;
    }
    EXPECT_EQ(opener.opened.size(), opened);
    EXPECT_EQ(hides, hidden);
    // The scheme is compared without regard to case.
    for (const char* address : {"HTTPS://github.com/a/b", "Http://github.com/a/b"}) {
        Skill upper = alpha;
        upper.setId(QStringLiteral("upper:") + address);
        upper.setGithubUrl(QString::fromUtf8(address));
        // The button and the opening agree: both accept the address.
        EXPECT_NE(button(v.actionButtons(upper), Kind::OpenGitHub), nullptr) << address;
        v.select(upper, false);
        EXPECT_TRUE(v.openGitHub()) << address;
        ASSERT_FALSE(opener.opened.isEmpty());
        // The opened address keeps the host and path of the stored one.
        EXPECT_EQ(opener.opened.last().host(), "github.com");
        EXPECT_EQ(opener.opened.last().path(), "/a/b");
    }
    // The address is copied as it is, also when empty.
    Skill noAddress = alpha;
    noAddress.setId(QStringLiteral("no-address"));
    noAddress.setGithubUrl(QString());
    v.select(noAddress, false);
    // The clipboard is filled first, so the empty text read back shows it was overwritten.
    clipboard->setText(QStringLiteral("before"));
    // Copying succeeds even when the address is empty.
    EXPECT_TRUE(v.copyGithubURL());
    EXPECT_EQ(clipboard->text(), "");
}

// ---------------------------------------------------------------------------
// Deleting

TEST_F(SkillActionsTest, DeleteCardTexts) {
    // Before any request the card has a generic title and no message.
    ContentView& v = open();
    EXPECT_EQ(v.deleteConfirmationTitle(), "Delete skill?");
    EXPECT_EQ(v.deleteConfirmationMessage(), "");
    // A request clears an error left by an earlier delete.
    v.setDeleteError(QStringLiteral("old"));
    v.requestDeleteInstalledSkill(installed("Codex", "twin"));
    EXPECT_FALSE(v.deleteError().has_value());
    EXPECT_EQ(v.deleteConfirmationTitle(), "Delete this Codex skill?");
    // The title and message name the record's origin and its name.
    EXPECT_EQ(v.deleteConfirmationMessage(), "This removes twin from Codex.");
    Skill noOrigin;
    noOrigin.setName(QStringLiteral("loose"));
    v.requestDeleteInstalledSkill(noOrigin);
    // With no origin the card speaks of a local skill and "this service".
    EXPECT_EQ(v.deleteConfirmationTitle(), "Delete this local skill?");
    EXPECT_EQ(v.deleteConfirmationMessage(), "This removes loose from this service.");
    // Cancelling clears the pending record.
    v.cancelDelete();
    EXPECT_FALSE(v.skillPendingDelete().has_value());
    v.confirmDelete();  // nothing pending: nothing happens
    EXPECT_FALSE(v.deleteError().has_value());
}

// The delete is decided by the path and what is on disk when it is confirmed: the record's link
// flag never changes the result, and a Codex path is deleted even though the record says Claude.
TEST_F(SkillActionsTest, DeleteDecidesByWhatIsOnDiskAtDeleteTime) {
    ContentView& v = open();
    // The message for any path that does not name a direct child of a skills folder.
    const QString blocked = QStringLiteral("Delete blocked: unexpected skill path");
    const QString elsewhere = env->root() + "/elsewhere";
    writeFile(elsewhere + "/target/SKILL.md", skillMd("target"));
    writeFile(claude() + "/file-entry", "not a folder");
    QDir().mkpath(claude() + "/deep/inner");

    struct Case {
        const char* name;
        QString path;
        // When nullopt, the record's link flag is left as it comes by default.
        std::optional<bool> recordSaysLink;
        QString error;  // empty: deleted
    };
    // Makes a symbolic link inside the Claude folder that points at the folder outside the skills
    // folders.
    auto link = [&](const QString& name) {
        EXPECT_TRUE(QFile::link(elsewhere + "/target", claude() + "/" + name));
        return claude() + "/" + name;
    };
    // Makes a real skill folder inside the Codex folder.
    auto folder = [&](const QString& name) {
        writeFile(codex() + "/" + name + "/SKILL.md", skillMd(name));
        return codex() + "/" + name;
    };
    // Paths are judged after cleaning: "climbing out and back in" cleans to the Claude skills
    // folder itself and "dot" does too, so both are blocked, while the Codex path through "."
    // cleans to a direct child and is deleted. The last two fail with the system's error text.
    const Case cases[] = {
        {"a skills folder itself", claude(), false, blocked},
        {"a skills folder with a trailing slash", claude() + "/", false, blocked},
        {"outside the folders", elsewhere + "/target", false, blocked},
        {"climbing out", claude() + "/../../elsewhere", false, blocked},
        {"climbing out and back in", claude() + "/../skills/../../.claude/skills", false, blocked},
        {"not a direct child", claude() + "/deep/inner", false, blocked},
        {"relative", ".claude/skills/mine", false, blocked},
        {"dot", claude() + "/.", false, blocked},
        {"a link whose record says folder", link("link-a"), false, ""},
        {"a link whose record says link", link("link-b"), true, ""},
        {"a folder whose record says link", folder("real-a"), true, ""},
        {"a folder reached through a '.' component", codex() + "/./real-b", std::nullopt, ""},
        {"a plain file", claude() + "/file-entry", false, "Not a directory"},
        {"gone since the scan", claude() + "/vanished", true, "No such file or directory"},
    };
    // real-b is named in the table only as a path, so its folder is made here, before the loop.
    folder("real-b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Skill skill;
        skill.setId(QStringLiteral("installed:") + c.path);
        skill.setName(QStringLiteral("x"));
        skill.setInstallCmd(c.path);
        skill.setOrigin(QStringLiteral("Claude"));
        if (c.recordSaysLink) skill.setIsSymlink(*c.recordSaysLink);
        // The pane is opened and the record selected, so the checks below show whether a delete
        // closes them.
        v.setShowDetail(true);
        v.setSource(Source::Installed);
        v.select(skill, false);
        v.requestDeleteInstalledSkill(skill);
        v.confirmDelete();
        // The pending record is cleared on both outcomes.
        EXPECT_FALSE(v.skillPendingDelete().has_value());
        const QString cleaned = QDir::cleanPath(c.path);
        if (c.error.isEmpty()) {
            EXPECT_FALSE(v.deleteError().has_value()) << qPrintable(v.deleteError().value_or(""));
            // exists() follows links and misses a dangling one, so isSymLink() is checked too: no
            // entry of any kind may remain.
            EXPECT_FALSE(QFileInfo(cleaned).exists() || QFileInfo(cleaned).isSymLink());
            // A successful delete closes the pane and clears the selection; a failed one keeps
            // both and shows the error.
            EXPECT_FALSE(v.showDetail());
            EXPECT_FALSE(v.selectedId().has_value());
        } else {
            EXPECT_EQ(v.deleteError(), c.error);
            EXPECT_EQ(v.actionErrorLines(), QStringList{c.error});
            EXPECT_TRUE(v.showDetail());
            EXPECT_EQ(v.selectedId(), skill.id());
        }
    }
    // Links went without their destination; folders went to the Trash.
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/target/SKILL.md"));
    // The Trash is under the data home, with the moved items in its files folder.
    const QString trash = env->dataHome() + "/Trash/files";
    EXPECT_TRUE(QFileInfo::exists(trash + "/real-a/SKILL.md"));
    EXPECT_TRUE(QFileInfo::exists(trash + "/real-b/SKILL.md"));
    // Paths that were blocked or failed leave their entries in place, and mine is untouched
    // although the whole Claude folder was a case.
    EXPECT_TRUE(QFileInfo::exists(claude() + "/file-entry"));
    EXPECT_TRUE(QFileInfo::exists(claude() + "/deep/inner"));
    EXPECT_TRUE(QFileInfo::exists(claude() + "/mine/SKILL.md"));

    // A path into the folders through a link elsewhere on the path is judged by
    // its text.
    const QString linkedHome = env->root() + "/linked-home";
    // The home is also reachable through a symbolic link elsewhere.
    ASSERT_TRUE(QFile::link(home(), linkedHome));
    EXPECT_TRUE(ContentView::isSafeInstalledSkillURL(home() + "/.agents/skills/shared"));
    // The same folder through the linked home is rejected: the text of the path does not lie under
    // the skills folders.
    EXPECT_FALSE(ContentView::isSafeInstalledSkillURL(linkedHome + "/.agents/skills/shared"));
}

TEST_F(SkillActionsTest, TrashIsUsedOnlyWhenItReallyIsTheTrash) {
    ContentView& v = open();
    // Run from a scratch working directory, where a misplaced "Trash" would land.
    const QString work = env->root() + "/work";
    QDir().mkpath(work);
    // The old working directory is put back when Restore goes out of scope, also when an ASSERT
    // leaves the test early.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    struct Restore {
        QString path;
        ~Restore() { QDir::setCurrent(path); }
    } restore{before};

    // Makes a skill folder, then requests and confirms its delete; the record carries only an id
    // and the path.
    auto remove = [&](const QString& name) {
        writeFile(claude() + "/" + name + "/SKILL.md", skillMd(name));
        Skill skill;
        skill.setId(QStringLiteral("installed:") + name);
        skill.setInstallCmd(claude() + "/" + name);
        v.setSource(Source::Installed);
        v.requestDeleteInstalledSkill(skill);
        v.confirmDelete();
    };

    // The data folder does not exist yet: it is made, and the Trash is used.
    const QString freshData = env->root() + "/fresh-data";
    // Changed after the view exists, so the data home is read when the delete runs.
    env->set("XDG_DATA_HOME", freshData.toUtf8());
    remove("first");
    EXPECT_FALSE(v.deleteError().has_value()) << qPrintable(v.deleteError().value_or(""));
    EXPECT_TRUE(QFileInfo::exists(freshData + "/Trash/files/first/SKILL.md"));

    // The data folder cannot be made: the move is reported as a failure and the
    // skill stays where it was, with nothing left in the working directory.
    writeFile(env->root() + "/blocker", "");
    env->set("XDG_DATA_HOME", (env->root() + "/blocker/data").toUtf8());
    remove("second");
    ASSERT_TRUE(v.deleteError().has_value());
    // Only the start of the message is fixed.
    EXPECT_TRUE(v.deleteError()->startsWith("Could not move the skill to the Trash"));
    EXPECT_TRUE(QFileInfo::exists(claude() + "/second/SKILL.md"));
    // The working directory must still be empty; if it is not, its entries are printed.
    EXPECT_TRUE(QDir(work).isEmpty()) << qPrintable(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(","));
}

// ---------------------------------------------------------------------------
// Revealing in the file manager

// Stands in for the file manager on the bus; answers ShowItems, or holds the
// answer back when asked to.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // The list of addresses from each ShowItems call, in call order.
    QList<QStringList> shown;
    // When false, ShowItems does not answer, so the caller waits until its time limit runs out.
    bool answer = true;
public Q_SLOTS:
    // Qt D-Bus passes the incoming message as the last argument; with a delayed reply set, no
    // answer is sent when the slot returns.
    void ShowItems(const QStringList& uris, const QString& startupId, const QDBusMessage& message) {
        Q_UNUSED(startupId);
        shown.append(uris);
        if (!answer) message.setDelayedReply(true);
    }
};

TEST_F(SkillActionsTest, RevealAsksTheFileManagerAndFallsBackToTheParentFolder) {
    // A private session bus, ended by the test.
    auto bus = std::make_unique<test::SessionBus>();
    // An empty address means the bus did not start, and the test stops.
    const QString address = bus->address();
    ASSERT_FALSE(address.isEmpty());

    // A named connection, so it can be closed by name at the end.
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("reveal-client"));
    ASSERT_TRUE(client.isConnected());
    // Owns what the reveal call leaves behind; its pending-call watchers are checked below.
    QObject context;
    const QString folder = claude() + "/mine";
    // The fallback opens the skill folder's parent folder.
    const QUrl parent = QUrl::fromLocalFile(claude());

    // No file manager on the bus: the parent folder opens.
    skillfiles::revealInFileManager(folder, &context, 2000, client);
    ASSERT_TRUE(waitFor([&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened.last(), parent);

    // A file manager that answers is asked to show the item; nothing else opens.
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("reveal-service"));
    FakeFileManager manager;
    // Exports the slots at the file manager's object path, then takes its service name so that
    // calls reach it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // Cleared so that the check below sees only openings made by this call.
    opener.opened.clear();
    skillfiles::revealInFileManager(folder, &context, 2000, client);
    ASSERT_TRUE(waitFor([&] { return !manager.shown.isEmpty(); }));
    // The answer has come back and been handled (the call's watcher is gone).
    ASSERT_TRUE(waitFor([&] { return context.findChildren<QDBusPendingCallWatcher*>().isEmpty(); }));
    // A single item: the folder's own file address, not its parent's.
    EXPECT_EQ(manager.shown.last(), QStringList{QUrl::fromLocalFile(folder).toString()});
    EXPECT_TRUE(opener.opened.isEmpty());

    // One that does not answer in time: the parent folder opens after the wait.
    manager.answer = false;
    // A 300 ms limit; the wait below allows up to 5000 ms for the fallback to open.
    skillfiles::revealInFileManager(folder, &context, 300, client);
    ASSERT_TRUE(waitFor([&] { return !opener.opened.isEmpty(); }, 5000));
    EXPECT_EQ(opener.opened.last(), parent);
    // The file manager was asked a second time, although it never answered.
    EXPECT_EQ(manager.shown.size(), 2);

    // No bus at all.
    opener.opened.clear();
    // No bus listens at this path, so the connection fails.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=") + env->root() + "/no-bus",
                                                         QStringLiteral("reveal-none"));
    ASSERT_FALSE(none.isConnected());
    skillfiles::revealInFileManager(folder, &context, 2000, none);
    // With no connection the parent opens without waiting, and it is the only address opened.
    EXPECT_EQ(opener.opened, QList<QUrl>{parent});

    // The named connections are closed before the bus is ended.
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-none"));

    // Nothing of the bus is left: neither its process nor its socket folder.
    const qint64 daemon = bus->processId();
    const QString busFolder = bus->folder();
    ASSERT_TRUE(test::processExists(daemon));
    // Resetting the bus must end its process and remove its socket folder.
    bus.reset();
    EXPECT_FALSE(test::processExists(daemon));
    EXPECT_FALSE(QFileInfo::exists(busFolder));
}

#include "test_skill_actions.moc"
