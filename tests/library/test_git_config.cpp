#include "GitConfig.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

using namespace velmora;
using velmora::test::TempEnvironment;
using velmora::test::writeFile;
using gitconfig::Location;
using gitconfig::Syntax;

namespace {

// What git itself reads as the remotes' addresses in a configuration file: the
// values of remote.<name>.url in file order (empty and valueless ones left
// out), or none when git refuses the file.
std::optional<QStringList> gitsOwnReading(const QString& file) {
    QProcess git;
    git.start(QStringLiteral("/usr/bin/git"),
              {"config", "--file", file, "--null", "--get-regexp", "^remote\\..+\\.url$"});
    if (!git.waitForFinished(test::scaled(60000)) || git.exitStatus() != QProcess::NormalExit) return std::nullopt;
    if (git.exitCode() == 1) return QStringList();
    if (git.exitCode() != 0) return std::nullopt;
    QStringList urls;
    for (const QByteArray& entry : git.readAllStandardOutput().split('\0')) {
        const qsizetype newline = entry.indexOf('\n');
        if (newline >= 0 && newline + 1 < entry.size()) urls.append(QString::fromUtf8(entry.mid(newline + 1)));
    }
    return urls;
}

class GitConfigTest : public ::testing::Test {
protected:
    TempEnvironment env;

    static void git(const QStringList& args, const QString& cwd) { test::git(args, cwd); }
};

}  // namespace

// git's syntax, checked against git itself on every case.
TEST_F(GitConfigTest, GitSyntaxReadsRemotesAsGitDoes) {
    struct Case {
        const char* label;
        QByteArray config;
        std::optional<QStringList> urls;
    };
    const Case cases[] = {
        {"usual", "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = https://github.com/o/r.git\n"
                  "\tfetch = +refs/heads/*:refs/remotes/origin/*\n",
         QStringList{"https://github.com/o/r.git"}},
        {"no spaces around =", "[remote \"origin\"]\n\turl=https://github.com/o/r\n", QStringList{"https://github.com/o/r"}},
        {"key and section name in any case", "[REMOTE \"Up\"]\n\tURL = a\n[Remote \"o\"]\n  Url  =  b  \n",
         QStringList{"a", "b"}},
        {"key on the header's line", "[remote \"o\"] url = a\n", QStringList{"a"}},
        {"old form of the subsection", "[remote.origin]\n\turl = a\n", QStringList{"a"}},
        {"subsection with escapes", "[remote \"a\\\"b\\\\c\"]\n\turl = a\n", QStringList{"a"}},
        {"not a remote's url", "[core]\n\turl = a\n[remote]\n\turl = b\n[remotes \"o\"]\n\turl = c\n"
                               "[url \"https://github.com/\"]\n\tinsteadOf = gh:\n[remote \"o\"]\n\tpushurl = d\n",
         QStringList{}},
        {"comments", "# [remote \"x\"]\n; url = z\n[remote \"o\"] ; note\n\turl = a # tail\n\turl = b;tail\n",
         QStringList{"a", "b"}},
        {"quotes, inner spaces and escapes", "[remote \"o\"]\n\turl = \"a # b\" c  d\\t\n", QStringList{"a # b c  d\t"}},
        {"continued line", "[remote \"o\"]\n\turl = https://github.com/\\\no/r\n", QStringList{"https://github.com/o/r"}},
        {"CRLF and a byte-order mark", "\xEF\xBB\xBF[remote \"o\"]\r\n\turl = a\r\n", QStringList{"a"}},
        {"no final line feed", "[remote \"o\"]\n\turl = a", QStringList{"a"}},
        {"valueless and empty keys", "[remote \"o\"]\n\turl\n\turl =\n\turl = a\n", QStringList{"a"}},
        {"not UTF-8 elsewhere", "[user]\n\tname = Ren\xE9\n[remote \"o\"]\n\turl = a\n", QStringList{"a"}},
        {"empty file", "", QStringList{}},
        // Files git refuses give nothing.
        {"unterminated quote", "[remote \"o\"]\n\turl = \"a\n", std::nullopt},
        {"unknown escape", "[remote \"o\"]\n\turl = a\\q\n", std::nullopt},
        {"header without its end", "[remote \"o\"\n\turl = a\n", std::nullopt},
        {"line feed in a subsection", "[remote \"o\n\"]\n\turl = a\n", std::nullopt},
        {"key without =", "[remote \"o\"]\n\turl a\n", std::nullopt},
        {"key beginning with a digit", "[remote \"o\"]\n\t1url = a\n", std::nullopt},
        {"text before any section", "url = a\n", QStringList{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = env.root() + "/checked.gitconfig";
        writeFile(file, c.config);
        EXPECT_EQ(gitsOwnReading(file), c.urls) << "git reads it otherwise";
        EXPECT_EQ(gitconfig::parseRemoteUrls(c.config, Syntax::Git), c.urls);
    }
}

TEST_F(GitConfigTest, UrlLinesAreTheLinesWrittenUrlSpaceEqualsSpace) {
    const QByteArray config = "[remote \"o\"]\n\turl = a \n\turl=b\n\tURL = c\n[core]\n  url =   d\t\n";
    EXPECT_EQ(gitconfig::parseRemoteUrls(config, Syntax::UrlLines), QStringList({"a", "d"}));
    EXPECT_EQ(gitconfig::parseRemoteUrls("url = caf\xE9\n", Syntax::UrlLines), std::nullopt);
}

TEST_F(GitConfigTest, FindsTheCheckoutThatHoldsAFolder) {
    const QString clone = env.home() + "/src/clone";
    git({"init", "-q"}, clone);
    git({"remote", "add", "origin", "https://github.com/o/r.git"}, clone);
    QDir().mkpath(clone + "/skills/a/deeper");
    const gitconfig::Options walk{Location::EnclosingCheckout, Syntax::Git, {env.home()}};
    const gitconfig::Options itself{Location::FolderItself, Syntax::Git, {}};

    EXPECT_EQ(gitconfig::remoteUrls(clone + "/skills/a", walk), QStringList{"https://github.com/o/r.git"});
    EXPECT_EQ(gitconfig::remoteUrls(clone, itself), QStringList{"https://github.com/o/r.git"});
    EXPECT_EQ(gitconfig::remoteUrls(clone + "/skills/a", itself), std::nullopt);

    // The walk ends at a folder it is told to stop at, or one holding it.
    EXPECT_EQ(gitconfig::remoteUrls(clone + "/skills/a", {Location::EnclosingCheckout, Syntax::Git, {clone + "/skills"}}),
              std::nullopt);
    EXPECT_EQ(gitconfig::remoteUrls(clone + "/skills/a",
                                    {Location::EnclosingCheckout, Syntax::Git, {clone + "/skills/a/deeper"}}),
              std::nullopt);
    // A checkout at the stop folder itself is not looked at; one above it never.
    git({"init", "-q"}, env.home());
    QDir().mkpath(env.home() + "/plain/a");
    EXPECT_EQ(gitconfig::remoteUrls(env.home() + "/plain/a", walk), std::nullopt);

    // The nearest .git ends the walk even when it is of no use: a pipe there,
    // or a .git file that names no git dir.
    QDir().mkpath(clone + "/skills/b");
    ASSERT_EQ(::mkfifo(QFile::encodeName(clone + "/skills/b/.git").constData(), 0600), 0);
    EXPECT_EQ(gitconfig::remoteUrls(clone + "/skills/b", walk), std::nullopt);
    writeFile(clone + "/skills/c/.git", "not a gitdir line\n");
    EXPECT_EQ(gitconfig::remoteUrls(clone + "/skills/c", walk), std::nullopt);
    // A .git file with a relative path to the git dir, as in a submodule.
    writeFile(clone + "/skills/d/.git", "gitdir: ../../.git\r\n");
    EXPECT_EQ(gitconfig::remoteUrls(clone + "/skills/d", walk), QStringList{"https://github.com/o/r.git"});
    // A folder that does not exist is in no checkout.
    EXPECT_EQ(gitconfig::remoteUrls(clone + "/missing", walk), std::nullopt);
}
