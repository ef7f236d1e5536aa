#include "SkillInstaller.h"

#include "CatalogDecoder.h"
#include "DataFolder.h"
#include "InstalledSkillsScanner.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

using namespace velmora;
using velmora::test::TempEnvironment;
using velmora::test::writeFile;
using Target = SkillInstaller::Target;
using InstallResult = SkillInstaller::InstallResult;

namespace {

// Whether the process has ended (gone, or a zombie not reaped yet).
bool processEnded(int pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype name = text.lastIndexOf(')');  // the state follows the command's name
    return name < 0 || text.mid(name + 2, 1) == "Z" || text.mid(name + 2, 1) == "X";
}

Skill catalogSkill(const QString& githubUrl, const QString& installCmd) {
    Skill s;
    s.setId(QStringLiteral("catalog/") + installCmd);
    s.setName(QStringLiteral("skill"));
    s.setGithubUrl(githubUrl);
    s.setInstallCmd(installCmd);
    return s;
}

// The usual catalog command: clone into /tmp/<repo>, copy one folder into the agent's folder.
Skill toolsSkill(const QString& name) {
    return catalogSkill(QStringLiteral("https://github.com/octo/tools"),
                        QStringLiteral("git clone https://github.com/octo/tools /tmp/tools && cp -r /tmp/tools/skills/%1 "
                                       "~/.claude/skills/%1")
                            .arg(name));
}

QByteArray skillMd(const QByteArray& name) { return "---\nname: " + name + "\ndescription: d\n---\n"; }

class InstallerTest : public ::testing::Test {
protected:
    TempEnvironment env;

    QString hostRoot() const { return env.root() + "/host"; }
    QString repos() const { return env.dataFolder() + "/repos"; }
    QString claude() const { return env.home() + "/.claude/skills"; }
    QString codex() const { return env.home() + "/.codex/skills"; }

    void SetUp() override {
        // The code host's addresses lead to local repositories under hostRoot().
        env.set("GIT_CONFIG_NOSYSTEM", "1");
        env.set("GIT_CONFIG_COUNT", "1");
        env.set("GIT_CONFIG_KEY_0", ("url.file://" + hostRoot() + "/.insteadOf").toUtf8());
        env.set("GIT_CONFIG_VALUE_0", "https://github.com/");
        QDir().mkpath(hostRoot());
    }

    void TearDown() override {
        SkillInstaller::setGitCandidatesForTesting({});
        SkillInstaller::setGitTimeLimitForTesting(std::chrono::milliseconds(0));
    }

    static void git(const QStringList& args, const QString& cwd) { test::git(args, cwd); }

    // A repository on the local code host with the given files; links are
    // "path -> destination" entries.
    void makeRepo(const QString& ownerRepo, const QMap<QString, QByteArray>& files,
                  const QMap<QString, QString>& links = {}) {
        const QString dir = hostRoot() + "/" + ownerRepo;
        for (auto it = files.begin(); it != files.end(); ++it) writeFile(dir + "/" + it.key(), it.value());
        for (auto it = links.begin(); it != links.end(); ++it) {
            QDir().mkpath(QFileInfo(dir + "/" + it.key()).path());
            ASSERT_TRUE(QFile::link(it.value(), dir + "/" + it.key()));
        }
        git({"init", "-q"}, dir);
        git({"add", "-A"}, dir);
        git({"-c", "user.name=t", "-c", "user.email=t@example.invalid", "commit", "-qm", "init"}, dir);
    }

    // A git checkout with the given remotes (name, address) and files, and one commit.
    void makeCheckout(const QString& dir, const QList<std::pair<QString, QString>>& remotes,
                      const QMap<QString, QByteArray>& files = {{"README.md", "readme"}}) {
        for (auto it = files.begin(); it != files.end(); ++it) writeFile(dir + "/" + it.key(), it.value());
        git({"init", "-q"}, dir);
        for (const auto& [name, url] : remotes) git({"remote", "add", name, url}, dir);
        git({"add", "-A"}, dir);
        git({"-c", "user.name=t", "-c", "user.email=t@example.invalid", "commit", "-qm", "init"}, dir);
    }

    static void appendFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    void makeToolsRepo() {
        makeRepo("octo/tools", {{"skills/alpha/SKILL.md", skillMd("alpha")},
                                {"skills/beta/SKILL.md", skillMd("beta")},
                                {"README.md", "tools"}});
    }

    QString script(const QString& name, const QByteArray& body) {
        const QString path = env.root() + "/bin/" + name;
        writeFile(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QStringList reposEntries() const {
        return QDir(repos()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    }
};

}  // namespace

TEST_F(InstallerTest, InstallPlan) {
    using Spec = SkillInstaller::InstallationSpec;
    const QString invalidUrl = SkillInstaller::invalidGitHubURLText();
    const QString invalidCmd = SkillInstaller::invalidInstallCommandText();
    const QString copy = "git clone https://github.com/octo/repo /tmp/repo && cp -r /tmp/repo/skills/x ~/.claude/skills/x";
    struct Case {
        QString url;
        QString cmd;
        std::optional<Spec> spec;
        QString error = {};
    };
    const Spec xSpec{"https://github.com/octo/repo", "octo--repo", "skills/x", "x"};
    const Case cases[] = {
        {"https://github.com/octo/repo/tree/main/skills/x", copy, xSpec},
        {"https://github.com/octo/repo.git", copy, xSpec},
        {"http://GitHub.COM:443/octo/repo/", copy, xSpec},
        {"https://github.com/octo/repo", "npx add ~/.claude/skills/'quoted'\n", Spec{"https://github.com/octo/repo", "octo--repo", ".", "quoted"}},
        {"https://github.com/octo/repo", "cp -r \"/tmp/repo/a b\" ~/.claude/skills/y/", Spec{"https://github.com/octo/repo", "octo--repo", "a", "y"}},
        {"https://github.com/octo/repo", "cp -r '/tmp/repo/skills/z' ~/.claude/skills/z", Spec{"https://github.com/octo/repo", "octo--repo", "skills/z", "z"}},
        {"", copy, std::nullopt, invalidUrl},
        {"https://github.com/octo", copy, std::nullopt, invalidUrl},
        {"https://gitlab.example/octo/repo", copy, std::nullopt, invalidUrl},
        {"github.com/octo/repo", copy, std::nullopt, invalidUrl},
        {"https://github.com/%2E%2E/repo", copy, std::nullopt, invalidUrl},
        {"https://github.com/octo/..%2F..%2Fx", copy, std::nullopt, invalidUrl},
        {"https://github.com/oc~to/repo", copy, std::nullopt, invalidUrl},
        {"https://github.com/octo/.git", copy, std::nullopt, invalidUrl},
        {"https://github.com/octo/repo", "cp -r /tmp/repo/x ~/.codex/skills/x", std::nullopt, invalidCmd},
        {"https://github.com/octo/repo", "cp ~/.claude/skills/", std::nullopt, invalidCmd},
        {"https://github.com/octo/repo", "cp ~/.claude/skills/..", std::nullopt, invalidCmd},
        {"https://github.com/octo/repo", "cp ~/.claude/skills/../../.bashrc", std::nullopt, invalidCmd},
        {"https://github.com/octo/repo", "cp ~/.claude/skills/a/b", std::nullopt, invalidCmd},
        {"https://github.com/octo/repo", "cp ~/.claude/skills/.", std::nullopt, invalidCmd},
        {"https://github.com/octo/repo", "cp /tmp/repo/../../etc ~/.claude/skills/x", std::nullopt, invalidCmd},
        {"https://github.com/octo/repo", "cp /tmp/repo/skills/../../x ~/.claude/skills/x", std::nullopt, invalidCmd},
        {"https://github.com/octo/repo", "cp /tmp/repo//etc ~/.claude/skills/x", std::nullopt, invalidCmd},
    };
    for (const Case& c : cases) {
        const Skill skill = catalogSkill(c.url, c.cmd);
        const auto spec = SkillInstaller::installationSpec(skill);
        if (c.spec) {
            ASSERT_TRUE(spec.ok()) << c.url.toStdString() << " | " << c.cmd.toStdString() << ": " << spec.error().toStdString();
            EXPECT_EQ(*spec, *c.spec) << c.url.toStdString() << " | " << c.cmd.toStdString();
            continue;
        }
        ASSERT_FALSE(spec.ok()) << c.url.toStdString() << " | " << c.cmd.toStdString();
        EXPECT_EQ(spec.error(), c.error) << c.url.toStdString() << " | " << c.cmd.toStdString();
        // A bad plan touches nothing.
        const auto installed = SkillInstaller::installBlocking(skill, Target::Codex);
        EXPECT_EQ(installed.error(), c.error);
        EXPECT_FALSE(SkillInstaller::isInstalled(skill, Target::Claude));
    }
    EXPECT_FALSE(QFileInfo::exists(env.home() + "/.codex"));
    EXPECT_FALSE(QFileInfo::exists(env.dataFolder()));

    env.set("VELMORA_CODE_HOST", "code.example.org");
    EXPECT_EQ(SkillInstaller::installationSpec(catalogSkill("https://code.example.org/o/r", "~/.claude/skills/r"))->repoURL,
              "https://code.example.org/o/r");
    EXPECT_FALSE(SkillInstaller::installationSpec(catalogSkill("https://github.com/o/r", "~/.claude/skills/r")).ok());
}

TEST_F(InstallerTest, ClonesOnceAndLinksSkillsForEitherAgent) {
    makeToolsRepo();
    const auto alpha = SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Claude);
    ASSERT_TRUE(alpha.ok()) << alpha.error().toStdString();
    EXPECT_EQ(*alpha, InstallResult::Installed);

    const QFileInfo link(claude() + "/alpha");
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), repos() + "/octo--tools/skills/alpha");
    EXPECT_EQ(reposEntries(), QStringList{"octo--tools"});  // no temporary folder left behind
    EXPECT_TRUE(SkillInstaller::isInstalled(toolsSkill("alpha"), Target::Claude));
    EXPECT_FALSE(SkillInstaller::isInstalled(toolsSkill("alpha"), Target::Codex));

    // The clone is reused: no git at all from here on.
    SkillInstaller::setGitCandidatesForTesting({env.root() + "/no-git"});
    EXPECT_EQ(*SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Claude), InstallResult::AlreadyInstalled);
    const auto beta = SkillInstaller::installBlocking(toolsSkill("beta"), Target::Codex);
    ASSERT_TRUE(beta.ok()) << beta.error().toStdString();
    EXPECT_TRUE(QFileInfo::exists(codex() + "/beta/SKILL.md"));

    // A scanned record names a folder, not an install command.
    const auto scan = InstalledSkillsScanner::scanWithSummary();
    ASSERT_EQ(scan.installations.size(), 2);
    EXPECT_FALSE(SkillInstaller::isInstalled(scan.installations.first(), Target::Claude));
}

TEST_F(InstallerTest, AlreadyInstalledTouchesNothing) {
    // A clone of its own of the same repository.
    writeFile(claude() + "/alpha/SKILL.md", skillMd("alpha"));
    writeFile(claude() + "/alpha/.git/config", "[remote \"origin\"]\n\turl = https://github.com/octo/tools\n");
    SkillInstaller::setGitCandidatesForTesting({env.root() + "/no-git"});
    const auto result = SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Claude);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, InstallResult::AlreadyInstalled);
    // A skill of that name from elsewhere is in the way, and nothing is touched either.
    writeFile(claude() + "/beta/SKILL.md", skillMd("beta"));
    writeFile(claude() + "/beta/.git/config", "[remote \"origin\"]\n\turl = https://github.com/else/where\n");
    EXPECT_EQ(SkillInstaller::installBlocking(toolsSkill("beta"), Target::Claude).error(),
              "Skill already exists at target");
    EXPECT_FALSE(QFileInfo::exists(repos()));
}

// An entry counts as another repository's skill only on evidence: the checkout
// that holds its folder (links resolved; a clone, a worktree or a submodule)
// has remotes on the code host and none of them is this skill's repository.
// Everything else counts as installed, as the catalog's own "cp -r" leaves it,
// and a checkout of the user's own folders (home, an agent's folder or its
// skills folder, or a folder above one) is no evidence. The app's own link of
// the entry into Codex reads the same as the entry. The scanner's address of
// either entry reads only the resolved folder's own .git/config and only its
// "url = " lines.
TEST_F(InstallerTest, WhereTheEntryCameFromDecidesWhetherItIsThisSkill) {
    SkillInstaller::setGitCandidatesForTesting({env.root() + "/no-git"});
    const QString exists = LocalSkillCrossInstaller::targetExistsText();
    const QString entry = claude() + "/alpha";
    const QString src = env.home() + "/src";
    const QString ours = "https://github.com/octo/tools.git";
    const QString theirs = "https://github.com/else/tools.git";

    auto linkTo = [&](const QString& folder) {
        writeFile(folder + "/SKILL.md", skillMd("alpha"));
        QDir().mkpath(claude());
        ASSERT_TRUE(QFile::link(folder, entry));
    };
    // A clone of its own at the target, its remote written into the configuration.
    auto checkoutAtTarget = [&](const QByteArray& remote) {
        makeCheckout(entry, {});
        writeFile(entry + "/SKILL.md", skillMd("alpha"));
        appendFile(entry + "/.git/config", remote);
    };
    auto dotfiles = [&](const QString& folder, const QString& url,
                        const QMap<QString, QByteArray>& files = {{"settings.json", "{}"}}) {
        makeCheckout(folder, {{"origin", url}}, files);
    };
    auto worktreeOf = [&](const QString& url) {
        makeCheckout(src + "/main", {{"origin", url}}, {{"skills/alpha/SKILL.md", skillMd("alpha")}});
        git({"worktree", "add", "-q", src + "/feature"}, src + "/main");
        linkTo(src + "/feature/skills/alpha");
    };

    struct Case {
        const char* name;
        std::function<void()> make;
        bool installed;
        QString githubUrl = {};  // the scanner's address of the entry
    };
    const QList<Case> cases = {
        {"link into a subfolder of this repository's clone",
         [&] { makeCheckout(src + "/tools", {{"origin", ours}}); linkTo(src + "/tools/skills/alpha"); }, true},
        {"link into a subfolder of another repository's clone",
         [&] { makeCheckout(src + "/tools", {{"origin", theirs}}); linkTo(src + "/tools/skills/alpha"); }, false},
        {"link into a fork whose upstream is this repository",
         [&] {
             makeCheckout(src + "/tools", {{"origin", "https://github.com/me/tools"}, {"upstream", "git@github.com:octo/tools.git"}});
             linkTo(src + "/tools/skills/alpha");
         },
         true},
        {"checkout at the target, url=",
         [&] { checkoutAtTarget("[remote \"origin\"]\n\turl=https://github.com/octo/tools\n"); }, true},
        {"checkout at the target, URL = , other case and a trailing slash",
         [&] { checkoutAtTarget("[Remote \"origin\"]\n\tURL = https://github.com/Octo/Tools.git/\n"); }, true},
        {"checkout at the target, url= of another repository",
         [&] { checkoutAtTarget("[remote \"origin\"]\n\turl=https://github.com/else/tools\n"); }, false},
        {"checkout at the target, URL = of another repository",
         [&] { checkoutAtTarget("[remote \"origin\"]\n\tURL = git@github.com:else/tools.git\n"); }, false},
        {"checkout at the target, url = ",
         [&] { checkoutAtTarget("[remote \"origin\"]\n\turl = git@github.com:octo/tools.git\n"); }, true,
         "https://github.com/octo/tools"},
        {"worktree of this repository's clone", [&] { worktreeOf(ours); }, true},
        {"worktree of another repository's clone", [&] { worktreeOf(theirs); }, false},
        {"submodule of another repository",
         [&] {
             makeRepo("else/tools", {{"skills/alpha/SKILL.md", skillMd("alpha")}});
             makeCheckout(src + "/super", {});
             git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", hostRoot() + "/else/tools", "sub"},
                 src + "/super");
             git({"remote", "set-url", "origin", theirs}, src + "/super/sub");
             ASSERT_TRUE(QFileInfo(src + "/super/sub/.git").isFile());
             linkTo(src + "/super/sub/skills/alpha");
         },
         false},
        {"checkout without a remote", [&] { makeCheckout(src + "/tools", {}); linkTo(src + "/tools/skills/alpha"); }, true},
        {"checkout of another code host",
         [&] {
             makeCheckout(src + "/tools", {{"origin", "https://git.example.org/else/tools"}});
             linkTo(src + "/tools/skills/alpha");
         },
         true},
        {"plain copy", [&] { writeFile(entry + "/SKILL.md", skillMd("alpha")); }, true},
        {"link into no checkout", [&] { linkTo(env.home() + "/stuff/alpha"); }, true},
        // The user's own files under version control say nothing of one skill.
        {"plain copy in an agent folder kept in a repository",
         [&] {
             makeCheckout(env.home() + "/.claude", {{"origin", "https://github.com/me/dotfiles"}});
             writeFile(entry + "/SKILL.md", skillMd("alpha"));
         },
         true},
        {"link into no checkout in a home kept in a repository",
         [&] {
             makeCheckout(env.home(), {{"origin", "https://github.com/me/dotfiles"}});
             linkTo(env.home() + "/stuff/alpha");
         },
         true},
        {"copy in ~/.claude and ~/.codex, each kept in a repository",
         [&] {
             dotfiles(env.home() + "/.claude", "https://github.com/me/claude-config",
                      {{"skills/alpha/SKILL.md", skillMd("alpha")}});
             dotfiles(env.home() + "/.codex", "git@github.com:me/codex-config.git");
         },
         true},
        {"copy in a skills folder kept in a repository of its own",
         [&] { dotfiles(claude(), "https://github.com/me/skills", {{"alpha/SKILL.md", skillMd("alpha")}}); }, true},
        {"copy in ~/.claude, a link into a dotfiles repository",
         [&] {
             dotfiles(env.home() + "/dotfiles", "https://github.com/me/dotfiles",
                      {{"claude/skills/alpha/SKILL.md", skillMd("alpha")}});
             ASSERT_TRUE(QFile::link(env.home() + "/dotfiles/claude", env.home() + "/.claude"));
         },
         true},
        {"link into ~/.agents kept in a repository",
         [&] {
             dotfiles(env.home() + "/.agents", "https://github.com/me/agents-config");
             linkTo(env.home() + "/.agents/skills/alpha");
         },
         true},
        {"link into another repository's clone, agent folders kept in repositories",
         [&] {
             dotfiles(env.home() + "/.claude", "https://github.com/me/claude-config");
             dotfiles(env.home() + "/.codex", "https://github.com/me/codex-config");
             makeCheckout(src + "/tools", {{"origin", theirs}});
             linkTo(src + "/tools/skills/alpha");
         },
         false},
        {"link into another repository's clone inside a ~/.claude kept in a repository",
         [&] {
             dotfiles(env.home() + "/.claude", "https://github.com/me/claude-config");
             makeCheckout(claude() + "/else-tools", {{"origin", theirs}});
             linkTo(claude() + "/else-tools/skills/alpha");
         },
         false},
        // A configuration that cannot be read as a file says nothing, and a
        // pipe there never blocks.
        {"pipe as .git/config",
         [&] {
             writeFile(entry + "/SKILL.md", skillMd("alpha"));
             QDir().mkpath(entry + "/.git");
             ASSERT_EQ(::mkfifo(QFile::encodeName(entry + "/.git/config").constData(), 0600), 0);
         },
         true},
    };
    // The one scanned entry of an agent.
    auto scanned = [](const QString& origin) {
        QList<Skill> found;
        for (const Skill& s : InstalledSkillsScanner::scanWithSummary().installations)
            if (s.origin() == origin) found.append(s);
        EXPECT_EQ(found.size(), 1) << origin.toStdString();
        return found.value(0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(env.home()).removeRecursively();
        QDir(repos()).removeRecursively();
        QDir(hostRoot()).removeRecursively();
        c.make();
        if (::testing::Test::HasFatalFailure()) return;
        const QStringList before = reposEntries();
        const Skill claudeEntry = scanned("Claude");
        EXPECT_EQ(claudeEntry.githubUrl(), c.githubUrl);

        // The entry in Claude's folder, then the app's own link of it into Codex's.
        const auto linked = LocalSkillCrossInstaller::install(claudeEntry, Target::Codex);
        ASSERT_TRUE(linked.ok()) << linked.error().toStdString();
        EXPECT_EQ(*linked, InstallResult::Installed);
        EXPECT_EQ(*LocalSkillCrossInstaller::install(claudeEntry, Target::Codex), InstallResult::AlreadyInstalled);
        EXPECT_EQ(scanned("Codex").githubUrl(), c.githubUrl);
        for (const Target target : {Target::Claude, Target::Codex}) {
            SCOPED_TRACE(SkillInstaller::targetName(target).toStdString());
            EXPECT_EQ(SkillInstaller::isInstalled(toolsSkill("alpha"), target), c.installed);
            const auto result = SkillInstaller::installBlocking(toolsSkill("alpha"), target);
            if (c.installed) {
                EXPECT_TRUE(result.ok() && *result == InstallResult::AlreadyInstalled) << result.error().toStdString();
            } else {
                EXPECT_EQ(result.error(), exists);
            }
        }
        EXPECT_EQ(reposEntries(), before);  // nothing cloned, nothing replaced
        EXPECT_TRUE(QFileInfo::exists(entry + "/SKILL.md"));
        EXPECT_EQ(QFileInfo(codex() + "/alpha").canonicalFilePath(), QFileInfo(entry).canonicalFilePath());
    }
}

TEST_F(InstallerTest, MissingGitFailsAfterTheFoldersWereMade) {
    SkillInstaller::setGitCandidatesForTesting({env.root() + "/no-git", env.root() + "/bin"});
    QDir().mkpath(env.root() + "/bin");  // a folder is not an executable file
    const auto result = SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Codex);
    EXPECT_EQ(result.error(), "Git is not available");
    EXPECT_TRUE(QFileInfo(codex()).isDir());
    EXPECT_TRUE(QFileInfo(repos()).isDir());
    EXPECT_FALSE(SkillInstaller::gitExecutablePath());
}

TEST_F(InstallerTest, GitFailuresReportGitsOutputAndLeaveNoClone) {
    struct Case {
        const char* label;
        QByteArray body;
        QString error;
    };
    const Case cases[] = {
        // Standard input is closed (cat ends at once), no prompt is allowed and
        // credentials never reach the text.
        {"with output",
         "cat\necho \"prompt=$GIT_TERMINAL_PROMPT\"\necho 'fatal: could not read https://me:s3cret@github.com/octo/tools' >&2\n"
         "exit 128\n",
         "prompt=0\nfatal: could not read https://github.com/octo/tools"},
        {"silent", "exit 1\n", "Install failed"},
        {"blank output", "printf '  \\n\\t\\n'\nexit 1\n", "Install failed"},
        {"not UTF-8", "printf 'bad \\377 byte'\nexit 1\n", "Install failed"},
        {"killed", "kill -9 $$\n", "Install failed"},
        // Control characters go; the folder named is the cache's, not the temporary one.
        {"control characters and the clone folder",
         "printf 'remote: \\000bad\\001\\033 news\\r\\n'\nprintf \"fatal: could not create '%s'\\n\" \"$3\"\nexit 128\n",
         "remote: bad news\nfatal: could not create '" + repos() + "/octo--tools'"},
    };
    for (const Case& c : cases) {
        SkillInstaller::setGitCandidatesForTesting({script("git", c.body)});
        const auto result = SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Claude);
        EXPECT_EQ(result.error(), c.error) << c.label;
        EXPECT_TRUE(reposEntries().isEmpty()) << c.label << ": " << reposEntries().join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(claude() + "/alpha")) << c.label;
    }
}

TEST_F(InstallerTest, GitIsReadWhileItRunsAndStoppedAtTheTimeLimit) {
    // More output than a pipe holds: git must not stall on it.
    SkillInstaller::setGitCandidatesForTesting(
        {script("git", "head -c 3000000 /dev/zero | tr '\\000' 'x'\necho\necho END\nexit 2\n")});
    const auto loud = SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Claude);
    EXPECT_TRUE(loud.error().endsWith("\nEND"));

    // A stalled git, and the child it started, are stopped.
    const QString marker = env.root() + "/still-running";
    const QString childPid = env.root() + "/child.pid";
    SkillInstaller::setGitCandidatesForTesting({script(
        "git", "(sleep 1; touch '" + marker.toUtf8() + "') &\necho $! > '" + childPid.toUtf8() + "'\nsleep 30\n")});
    SkillInstaller::setGitTimeLimitForTesting(std::chrono::milliseconds(500));
    QElapsedTimer timer;
    timer.start();
    const auto stalled = SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Claude);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(stalled.error().startsWith("git did not finish within")) << stalled.error().toStdString();
    EXPECT_TRUE(reposEntries().isEmpty());
    // The child has ended, before it could leave its mark.
    bool ok = false;
    const int child = test::readFile(childPid).trimmed().toInt(&ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(test::waitFor([&] { return processEnded(child); }));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(InstallerTest, FailuresAfterTheClone) {
    makeToolsRepo();
    writeFile(env.root() + "/outside/SKILL.md", skillMd("outside"));
    makeRepo("octo/tricky",
             {{"README.md", "x"},
              {"skills/nested/SKILL.md", skillMd("nested")},
              {"skills/hop/SKILL.md", skillMd("hop")},
              {"skills/dangling/SKILL.md", skillMd("dangling")},
              {"skills/fine/SKILL.md", skillMd("fine")},
              {"skills/loop/SKILL.md", skillMd("loop")},
              {"shared/notes.md", "notes"}},
             {{"skills/escape", env.root() + "/outside"},
              {"skills/up", "../../.."},
              {"skills/leak/SKILL.md", env.root() + "/outside/SKILL.md"},
              {"skills/nested/docs/passwd", "/etc/passwd"},
              {"skills/hop/more", "../../hidden"},
              {"hidden/key", "../../../../../outside/SKILL.md"},
              {"skills/dangling/later", env.root() + "/not-there-yet"},
              {"skills/loop/a", "b"},
              {"skills/loop/b", "a"},
              {"skills/fine/notes.md", "../../shared/notes.md"},
              {"skills/fine/docs", "../../shared"}});
    writeFile(env.dataFolder() + "/SKILL.md", skillMd("data"));  // where skills/up leads

    // The skill's folder holds no SKILL.md.
    EXPECT_EQ(SkillInstaller::installBlocking(toolsSkill("gamma"), Target::Claude).error(), "Installed repo has no SKILL.md");
    EXPECT_TRUE(QFileInfo::exists(repos() + "/octo--tools/.git"));  // the clone stays for later installs

    // A plain folder of that name without SKILL.md is in the way.
    QDir().mkpath(claude() + "/beta");
    EXPECT_EQ(SkillInstaller::installBlocking(toolsSkill("beta"), Target::Claude).error(), "Could not read install path");
    EXPECT_TRUE(QDir(claude() + "/beta").isEmpty());

    // A dangling link in the way: the platform's own error.
    QDir().mkpath(codex());
    ASSERT_TRUE(QFile::link(env.root() + "/gone", codex() + "/alpha"));
    EXPECT_EQ(SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Codex).error(), "File exists");

    // Links in the cloned repository must not lead out of it: neither the
    // skill's folder nor any file in it, also through a folder it links to.
    for (const char* name : {"escape", "up", "leak", "nested", "hop", "dangling", "loop"}) {
        const Skill tricky = catalogSkill(
            "https://github.com/octo/tricky",
            QStringLiteral("cp -r /tmp/tricky/skills/%1 ~/.claude/skills/%1").arg(QString::fromLatin1(name)));
        EXPECT_EQ(SkillInstaller::installBlocking(tricky, Target::Claude).error(), "Could not read install path") << name;
        EXPECT_FALSE(QFileInfo::exists(claude() + "/" + name)) << name;
    }
    // Links that stay inside the clone are fine.
    const auto fine = SkillInstaller::installBlocking(
        catalogSkill("https://github.com/octo/tricky", "cp -r /tmp/tricky/skills/fine ~/.claude/skills/fine"), Target::Claude);
    EXPECT_TRUE(fine.ok()) << fine.error().toStdString();
}

TEST_F(InstallerTest, CacheFolderInTheWayIsNotCloned) {
    makeToolsRepo();
    writeFile(repos() + "/octo--tools/leftover.txt", "x");
    const auto result = SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Claude);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error().contains("octo--tools")) << result.error().toStdString();
    EXPECT_EQ(QDir(repos() + "/octo--tools").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"leftover.txt"});

    // An empty folder of that name is replaced by the clone.
    QDir(repos() + "/octo--tools").removeRecursively();
    QDir().mkpath(repos() + "/octo--tools");
    EXPECT_TRUE(SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Claude).ok());
}

TEST_F(InstallerTest, InterruptedClonesLeftoversAreRemovedBeforeTheNextClone) {
    makeToolsRepo();
    writeFile(repos() + "/.clone-octo--tools-Ab12Cd/repo/.git/HEAD", "partial");
    writeFile(repos() + "/.clone-octo--other-Ef34Gh/repo/.git/HEAD", "another repository's");
    // A clone still running in another process holds its folder's lock.
    writeFile(repos() + "/.clone-octo--tools-Ij56Kl/repo/.git/HEAD", "running");
    const int fd = ::open(QFile::encodeName(repos() + "/.clone-octo--tools-Ij56Kl").constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    const auto result = SkillInstaller::installBlocking(toolsSkill("alpha"), Target::Claude);
    ::close(fd);
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    QStringList entries = reposEntries();
    entries.sort();
    EXPECT_EQ(entries, (QStringList{".clone-octo--other-Ef34Gh", ".clone-octo--tools-Ij56Kl", "octo--tools"}));
}

TEST_F(InstallerTest, ConcurrentInstallsOfOneRepositoryCloneOnce) {
    makeToolsRepo();
    const QString log = env.root() + "/git.log";
    SkillInstaller::setGitCandidatesForTesting(
        {script("git", "echo \"$1\" >> '" + log.toUtf8() + "'\nsleep 0.3\nexec /usr/bin/git \"$@\"\n")});
    QFuture<Expected<InstallResult>> first = SkillInstaller::install(toolsSkill("alpha"), Target::Claude);
    QFuture<Expected<InstallResult>> second = SkillInstaller::install(toolsSkill("beta"), Target::Codex);
    ASSERT_TRUE(test::waitFor([&] { return first.isFinished() && second.isFinished(); }, 60000));
    EXPECT_TRUE(first.result().ok()) << first.result().error().toStdString();
    EXPECT_TRUE(second.result().ok()) << second.result().error().toStdString();
    EXPECT_EQ(test::readFile(log), "clone\n");
    EXPECT_TRUE(QFileInfo::exists(claude() + "/alpha/SKILL.md"));
    EXPECT_TRUE(QFileInfo::exists(codex() + "/beta/SKILL.md"));
    EXPECT_EQ(reposEntries(), QStringList{"octo--tools"});
}

// The built-in catalog holds skills of different repositories under one folder
// name. Each counts as installed only when the entry is its own repository's.
TEST_F(InstallerTest, AnotherRepositorysSkillOfTheSameNameIsNotThisSkill) {
    const auto path = builtin::resourcePath("skills", "json");
    ASSERT_TRUE(path);
    const auto catalog = catalog::decodeSkills(test::readFile(*path));
    ASSERT_TRUE(catalog.ok());
    auto record = [&](const QString& id) {
        for (const Skill& s : *catalog)
            if (s.id() == id) return s;
        ADD_FAILURE() << id.toStdString();
        return Skill();
    };
    const Skill anthropic = record("anthropics/skills/brand-guidelines");
    const Skill sentry = record("getsentry/skills/brand-guidelines");
    makeRepo("anthropics/skills", {{"skills/brand-guidelines/SKILL.md", skillMd("brand-guidelines")}});
    makeRepo("getsentry/skills", {{"skills/brand-guidelines/SKILL.md", skillMd("brand-guidelines")}});
    const QString exists = LocalSkillCrossInstaller::targetExistsText();

    struct Case {
        const char* name;
        Skill first;
        Skill second;
    };
    for (const Case& c : {Case{"anthropic first", anthropic, sentry}, Case{"sentry first", sentry, anthropic}}) {
        SCOPED_TRACE(c.name);
        QDir(claude()).removeRecursively();
        ASSERT_TRUE(SkillInstaller::installBlocking(c.first, Target::Claude).ok());
        EXPECT_TRUE(SkillInstaller::isInstalled(c.first, Target::Claude));
        EXPECT_FALSE(SkillInstaller::isInstalled(c.second, Target::Claude));
        EXPECT_EQ(SkillInstaller::installBlocking(c.second, Target::Claude).error(), exists);
        EXPECT_EQ(*SkillInstaller::installBlocking(c.first, Target::Claude), InstallResult::AlreadyInstalled);
        // The entry still leads to the first repository's folder.
        EXPECT_TRUE(QFileInfo(claude() + "/brand-guidelines").canonicalFilePath().contains(
            SkillInstaller::installationSpec(c.first)->repoCacheName));
    }

    // A clone of its own whose remote names the repository (in the SSH form).
    QDir(codex()).removeRecursively();
    writeFile(codex() + "/brand-guidelines/SKILL.md", skillMd("brand-guidelines"));
    writeFile(codex() + "/brand-guidelines/.git/config",
              "[remote \"origin\"]\n\turl = git@github.com:getsentry/skills.git\n");
    EXPECT_TRUE(SkillInstaller::isInstalled(sentry, Target::Codex));
    EXPECT_FALSE(SkillInstaller::isInstalled(anthropic, Target::Codex));
    EXPECT_EQ(SkillInstaller::installBlocking(anthropic, Target::Codex).error(), exists);

    // Linking the installed Claude entry (Sentry's, a link into its clone in
    // the cache) over a Codex clone of the same repository, and of the other.
    const auto scan = InstalledSkillsScanner::scanWithSummary();
    Skill claudeEntry;
    for (const Skill& s : scan.installations)
        if (s.origin() == QStringLiteral("Claude")) claudeEntry = s;
    ASSERT_FALSE(claudeEntry.installCmd().isEmpty());
    EXPECT_EQ(*LocalSkillCrossInstaller::install(claudeEntry, Target::Codex), InstallResult::AlreadyInstalled);
    writeFile(codex() + "/brand-guidelines/.git/config",
              "[remote \"origin\"]\n\turl = https://github.com/anthropics/skills\n");
    EXPECT_EQ(LocalSkillCrossInstaller::install(claudeEntry, Target::Codex).error(), exists);
    EXPECT_FALSE(QFileInfo(codex() + "/brand-guidelines").isSymLink());
    QDir(codex() + "/brand-guidelines").removeRecursively();
    ASSERT_TRUE(QFile::link(QFileInfo(claude() + "/brand-guidelines").canonicalFilePath(), codex() + "/brand-guidelines"));
    EXPECT_EQ(*LocalSkillCrossInstaller::install(claudeEntry, Target::Codex), InstallResult::AlreadyInstalled);
}

TEST_F(InstallerTest, CrossInstallLinksTheResolvedFolderUnderTheEntryName) {
    writeFile(env.root() + "/store/b/SKILL.md", skillMd("b"));
    QDir().mkpath(claude());
    ASSERT_TRUE(QFile::link(env.root() + "/store/b", claude() + "/a"));
    writeFile(claude() + "/plain/SKILL.md", skillMd("plain"));
    const auto scan = InstalledSkillsScanner::scanWithSummary();
    ASSERT_EQ(scan.installations.size(), 2);
    Skill linked, plain;
    for (const Skill& s : scan.installations) (s.installCmd().endsWith("/a") ? linked : plain) = s;

    const auto result = LocalSkillCrossInstaller::install(linked, Target::Codex);
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(*result, InstallResult::Installed);
    EXPECT_EQ(QFileInfo(codex() + "/a").symLinkTarget(), env.root() + "/store/b");  // never a link to a link
    EXPECT_EQ(*LocalSkillCrossInstaller::install(linked, Target::Codex), InstallResult::AlreadyInstalled);

    // Something of that name without SKILL.md is in the way.
    QDir().mkpath(codex() + "/plain");
    EXPECT_EQ(LocalSkillCrossInstaller::install(plain, Target::Codex).error(), "Skill already exists at target");
    EXPECT_TRUE(QDir(codex() + "/plain").isEmpty());
    // A plain copy of that name, saying nothing of where it came from, is the skill.
    writeFile(codex() + "/plain/SKILL.md", skillMd("plain"));
    EXPECT_EQ(*LocalSkillCrossInstaller::install(plain, Target::Codex), InstallResult::AlreadyInstalled);
    EXPECT_FALSE(QFileInfo(codex() + "/plain").isSymLink());

    // Into a folder given directly, created when missing.
    EXPECT_TRUE(LocalSkillCrossInstaller::install(plain, env.root() + "/new/root").ok());
    EXPECT_TRUE(QFileInfo::exists(env.root() + "/new/root/plain/SKILL.md"));

    // The record's folder is gone, or was never a folder path.
    QDir(env.root() + "/store").removeRecursively();
    EXPECT_EQ(LocalSkillCrossInstaller::install(linked, env.root() + "/other").error(), "Local skill is missing SKILL.md");
    Skill relative = plain;
    relative.setInstallCmd("plain");
    EXPECT_EQ(LocalSkillCrossInstaller::install(relative, env.root() + "/other").error(), "Local skill is missing SKILL.md");
    EXPECT_FALSE(QFileInfo::exists(env.root() + "/other"));
}
