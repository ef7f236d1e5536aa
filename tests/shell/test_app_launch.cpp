// The built application's command line, run as a user would: the commands that
// need no display, the election of one instance among starts that come at the
// same moment, a lock file that cannot be used, an elected start that dies,
// folders of another account, and what a start leaves on the terminal.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

#include <csignal>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

class AppLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = env.useRuntimeFolder();
    }

    // The test's environment without any display: no X, no Wayland, no platform.
    QProcessEnvironment withoutDisplay() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) e.remove(name);
        // Nothing reaches off this machine: no catalog server, no analytics.
        for (const char* name : {"VELMORA_CATALOG_SERVER", "VELMORA_ANALYTICS_APP_ID", "VELMORA_RELEASE_FEED"})
            e.insert(name, QString());
        if (geteuid() == 0) e.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return e;
    }
    // A desktop-less start that can still run: the offscreen platform.
    QProcessEnvironment offscreen() const {
        QProcessEnvironment e = withoutDisplay();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("VELMORA_DIAGNOSTICS", "1");
        return e;
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments, const QProcessEnvironment& environment,
                                    QProcess::ProcessChannelMode channels = QProcess::MergedChannels) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(channels);
        process->start(QStringLiteral(VELMORA_APP_PATH), arguments);
        EXPECT_TRUE(process->waitForStarted(test::scaled(10000)));
        return process;
    }

    struct Outcome {
        bool finished = false;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        int exitCode = -1;
        QString output;  // standard output
        QString errors;  // standard error
        std::string both() const { return (output + QStringLiteral("\n--- standard error:\n") + errors).toStdString(); }
    };
    Outcome run(const QStringList& arguments, const QProcessEnvironment& environment) {
        auto process = start(arguments, environment, QProcess::SeparateChannels);
        Outcome outcome;
        outcome.finished = process->waitForFinished(test::scaled(30000));
        outcome.exitStatus = process->exitStatus();
        outcome.exitCode = process->exitCode();
        outcome.output = QString::fromUtf8(process->readAllStandardOutput());
        outcome.errors = QString::fromUtf8(process->readAllStandardError());
        return outcome;
    }

    test::TempEnvironment env;
    QString runtime;
};

}  // namespace

// Answers go to standard output, the application's errors to standard error.
TEST_F(AppLaunchTest, CommandsWithoutADisplayAnswerInsteadOfAborting) {
    struct Case {
        QStringList arguments;
        int exitCode;
        QString output;  // a part of what is printed
        bool onStandardError;
    };
    const QList<Case> cases = {
        {{"--help"}, 0, "--toggle", false},
        {{"--version"}, 0, "velmora " VELMORA_VERSION, false},
        {{"--toggle"}, 1, "[Velmora] No running instance answered", true},
        {{}, 1, "[Velmora] Cannot start: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)", true},
        {{"--no-such-option"}, 1, "Unknown option 'no-such-option'", true},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments, withoutDisplay());
        const QString what = c.arguments.join(' ');
        ASSERT_TRUE(outcome.finished) << what.toStdString();
        EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit) << what.toStdString() << "\n" << outcome.both();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << what.toStdString() << "\n" << outcome.both();
        const QString& expected = c.onStandardError ? outcome.errors : outcome.output;
        const QString& other = c.onStandardError ? outcome.output : outcome.errors;
        EXPECT_TRUE(expected.contains(c.output)) << what.toStdString() << "\n" << outcome.both();
        EXPECT_TRUE(other.isEmpty()) << what.toStdString() << "\n" << outcome.both();
    }
    // The plain start says it in one line.
    const Outcome plain = run({}, withoutDisplay());
    EXPECT_EQ(plain.errors.count('\n'), 1) << plain.both();
}

// With the lock file, and with a folder at its path (the socket then elects):
// starts at the same moment, starts half a second apart (login autostart and a
// click), and starts after a crash that left its socket behind.
TEST_F(AppLaunchTest, FourStartsAtOnceLeaveExactlyOneThatTheOthersToggled) {
    const QString lock = runtime + QStringLiteral("/velmora.lock");
    const QString socket = runtime + QStringLiteral("/velmora.socket");
    struct Round {
        const char* label;
        bool folderAtLock;
        bool apart;        // half a second between two starts
        bool staleSocket;  // left by an instance that crashed
    };
    const Round rounds[] = {
        {"at once", false, false, false},
        {"apart", false, true, false},
        {"at once after a crash", false, false, true},
        {"at once, folder at the lock's path", true, false, false},
        {"apart, folder at the lock's path", true, true, false},
        {"at once after a crash, folder at the lock's path", true, false, true},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.label);
        if (round.folderAtLock && !QFileInfo(lock).isDir()) {
            QFile::remove(lock);
            ASSERT_TRUE(QDir().mkdir(lock));
        }
        if (round.staleSocket) {
            ASSERT_TRUE(test::leaveStaleSocket(socket));
        }
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 4; ++i) {
            if (round.apart && i > 0) test::processEventsFor(500);
            starts.push_back(start({}, offscreen()));
        }

        // Three starts toggle the one that won and leave; the winner stays.
        auto ended = [&] {
            int n = 0;
            for (const auto& p : starts) n += p->state() == QProcess::NotRunning;
            return n;
        };
        ASSERT_TRUE(test::waitFor([&] { return ended() >= 3; }, 60000)) << "only " << ended() << " starts ended";
        ASSERT_EQ(ended(), 3);
        QProcess* winner = nullptr;
        for (const auto& p : starts) {
            if (p->state() != QProcess::NotRunning) {
                winner = p.get();
                continue;
            }
            const QString output = QString::fromUtf8(p->readAll());
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << output.toStdString();
            EXPECT_EQ(p->exitCode(), 0) << output.toStdString();
            EXPECT_TRUE(output.contains("[Velmora] Already running")) << output.toStdString();
        }
        ASSERT_NE(winner, nullptr);

        // Each of the three toggles reached the winner once: shown, hidden, shown.
        auto toggles = [&](const QString& log) {
            return log.count("[AppDelegate] Panel shown") + log.count("[AppDelegate] Panel hidden");
        };
        QString log;
        EXPECT_TRUE(test::waitFor(
            [&] {
                log += QString::fromUtf8(winner->readAll());
                return toggles(log) >= 3;
            },
            10000));
        EXPECT_EQ(log.count("[AppDelegate] Panel shown"), 2) << log.toStdString();
        EXPECT_EQ(log.count("[AppDelegate] Panel hidden"), 1) << log.toStdString();
        // The one left has answered the three starts and is still up: none of
        // them became a second copy that stays.
        EXPECT_EQ(ended(), 3);
        EXPECT_EQ(winner->state(), QProcess::Running);

        // `velmora --toggle` reaches it from a terminal without a display.
        const Outcome toggled = run({"--toggle"}, withoutDisplay());
        EXPECT_EQ(toggled.exitCode, 0) << toggled.both();
        EXPECT_TRUE(test::waitFor(
            [&] {
                log += QString::fromUtf8(winner->readAll());
                return toggles(log) >= 4;
            },
            10000));

        winner->terminate();
        ASSERT_TRUE(winner->waitForFinished(test::scaled(15000)));
        EXPECT_EQ(winner->exitCode(), 0);
        // It took its socket away; what lies at the lock's path stays.
        EXPECT_FALSE(QFileInfo::exists(socket));
        EXPECT_EQ(QFileInfo(lock).isDir(), round.folderAtLock);
    }
}

// A lock file that cannot be used is no other instance: the start says why in one
// line and runs, and the next start still finds it through its socket. Nothing
// at the lock's path is removed or followed.
TEST_F(AppLaunchTest, UnusableLockFileIsReportedOnceAndTheStartRuns) {
    enum class Plant { Folder, DanglingLink };
    struct Case {
        const char* label;
        Plant plant;
        bool fallbackRuntime;  // no XDG_RUNTIME_DIR: Qt's folder in the temporary folder
        const char* reason;
    };
    const Case cases[] = {
        {"folder", Plant::Folder, false, "it is a folder"},
        {"dangling link", Plant::DanglingLink, false, "it is a symbolic link"},
        {"folder in the fallback runtime folder", Plant::Folder, true, "it is a folder"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString caseRoot = env.root() + QStringLiteral("/lock-case-%1").arg(++number);
        QProcessEnvironment e = offscreen();
        QString folder;
        if (c.fallbackRuntime) {
            const QString temporary = caseRoot + QStringLiteral("/tmp");
            const passwd* user = ::getpwuid(::geteuid());
            ASSERT_NE(user, nullptr);
            folder = temporary + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
            e.remove("XDG_RUNTIME_DIR");
            e.insert("TMPDIR", temporary);
        } else {
            folder = caseRoot + QStringLiteral("/runtime");
            e.insert("XDG_RUNTIME_DIR", folder);
        }
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString lock = folder + QStringLiteral("/velmora.lock");
        const QString linkTarget = caseRoot + QStringLiteral("/nowhere/velmora.lock");
        if (c.plant == Plant::Folder)
            ASSERT_TRUE(QDir().mkdir(lock));
        else
            ASSERT_TRUE(QFile::link(linkTarget, lock));
        const QString line = QStringLiteral("[Velmora] Cannot use the lock file %1 (%2)").arg(lock, QLatin1String(c.reason));

        auto first = start({}, e);
        QString log;
        const auto read = [&] {
            log += QString::fromUtf8(first->readAll());
            return log;
        };
        // It runs, and has bound its socket at once (the socket elects).
        const QString socket = folder + QStringLiteral("/velmora.socket");
        test::waitFor([&] { return QFileInfo::exists(socket) || first->state() == QProcess::NotRunning; }, 60000);
        ASSERT_TRUE(QFileInfo::exists(socket)) << read().toStdString();

        // A second start finds it through the socket, waits for it to answer,
        // toggles it and leaves. What went wrong goes to standard error.
        const Outcome second = run({}, e);
        EXPECT_EQ(second.exitCode, 0) << second.both();
        EXPECT_EQ(second.errors.count(line), 1) << second.both();
        EXPECT_TRUE(second.output.contains("[Velmora] Already running")) << second.both();
        EXPECT_FALSE(second.output.contains(line)) << second.both();
        // The folder is asked for once, not at every try.
        EXPECT_LE(second.errors.count("QStandardPaths"), 1) << second.both();
        EXPECT_TRUE(test::waitFor([&] { return read().contains("[AppDelegate] Panel shown"); }, 10000)) << log.toStdString();

        // `velmora --toggle` reaches it too.
        QProcessEnvironment plain = e;
        for (const char* name : {"QT_QPA_PLATFORM", "VELMORA_DIAGNOSTICS"}) plain.remove(name);
        const Outcome toggled = run({"--toggle"}, plain);
        EXPECT_EQ(toggled.exitCode, 0) << toggled.both();
        EXPECT_TRUE(test::waitFor([&] { return read().contains("[AppDelegate] Panel hidden"); }, 10000)) << log.toStdString();

        const QFileInfo left(lock);
        if (c.plant == Plant::Folder) {
            EXPECT_TRUE(left.isDir() && !left.isSymLink());
        } else {
            EXPECT_TRUE(left.isSymLink());
            EXPECT_EQ(left.symLinkTarget(), linkTarget);
            EXPECT_FALSE(QFileInfo::exists(linkTarget));
        }

        // The lock file can be used again while this instance runs: the next
        // start takes the lock, finds the instance on the socket, toggles it
        // and leaves before it builds anything (the shortcut is part of the
        // launch).
        ASSERT_TRUE(c.plant == Plant::Folder ? QDir().rmdir(lock) : QFile::remove(lock));
        const Outcome third = run({}, e);
        EXPECT_EQ(third.exitCode, 0) << third.both();
        EXPECT_TRUE(third.output.contains("[Velmora] Already running")) << third.both();
        EXPECT_FALSE(third.errors.contains("[Velmora] Cannot use the lock file")) << third.both();
        EXPECT_FALSE(third.errors.contains("[GlobalHotkey]")) << third.both();
        EXPECT_TRUE(test::waitFor([&] { return read().count("[AppDelegate] Panel shown") == 2; }, 10000))
            << log.toStdString();

        first->terminate();
        ASSERT_TRUE(first->waitForFinished(test::scaled(15000)));
        EXPECT_EQ(first->exitCode(), 0);
        read();
        EXPECT_EQ(log.count(line), 1) << log.toStdString();
        EXPECT_FALSE(log.contains("did not answer")) << log.toStdString();
    }
}

// The start that won the election dies during its launch, before it answers:
// the starts waiting for its answer elect again, and one of them runs.
TEST_F(AppLaunchTest, AWaitingStartRunsWhenTheElectedStartDiesDuringItsLaunch) {
    const QString lock = runtime + QStringLiteral("/velmora.lock");
    const QString socket = runtime + QStringLiteral("/velmora.socket");
    struct Round {
        const char* label;
        bool folderAtLock;
    };
    const Round rounds[] = {{"lock file", false}, {"folder at the lock's path", true}};
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.label);
        if (round.folderAtLock) {
            QFile::remove(lock);
            ASSERT_TRUE(QDir().mkdir(lock));
        }
        auto elected = start({}, offscreen());
        // It claims the socket in its election, and answers only after its
        // launch; it is held in between, once it listens and has let the
        // folder's lock go (which it takes only to claim the socket).
        const auto claimed = [&] {
            if (test::connectionsTo(socket) < 0) return false;
            const int folder = ::open(QFile::encodeName(runtime).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool free = folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) == 0;
            if (folder >= 0) ::close(folder);
            return free;
        };
        test::waitFor([&] { return claimed() || elected->state() == QProcess::NotRunning; }, 60000);
        ASSERT_TRUE(claimed()) << elected->readAll().toStdString();
        ASSERT_EQ(::kill(pid_t(elected->processId()), SIGSTOP), 0);

        std::vector<std::unique_ptr<QProcess>> waiting;
        for (int i = 0; i < 3; ++i) waiting.push_back(start({}, offscreen()));
        EXPECT_TRUE(test::waitFor([&] { return test::connectionsTo(socket) == 3; }, 60000))
            << test::connectionsTo(socket) << " connections";
        ASSERT_EQ(::kill(pid_t(elected->processId()), SIGKILL), 0);
        ASSERT_TRUE(elected->waitForFinished(test::scaled(15000)));

        auto ended = [&] {
            int n = 0;
            for (const auto& p : waiting) n += p->state() == QProcess::NotRunning;
            return n;
        };
        ASSERT_TRUE(test::waitFor([&] { return ended() >= 2; }, 60000)) << "only " << ended() << " starts ended";
        QProcess* winner = nullptr;
        for (const auto& p : waiting) {
            if (p->state() != QProcess::NotRunning) {
                winner = p.get();
                continue;
            }
            const QString output = QString::fromUtf8(p->readAll());
            EXPECT_EQ(p->exitCode(), 0) << output.toStdString();
            EXPECT_TRUE(output.contains("[Velmora] Already running")) << output.toStdString();
        }
        ASSERT_NE(winner, nullptr);
        QString log;
        EXPECT_TRUE(test::waitFor(
            [&] {
                log += QString::fromUtf8(winner->readAll());
                return log.contains("[AppDelegate] Panel hidden");
            },
            10000))
            << log.toStdString();
        EXPECT_EQ(log.count("[AppDelegate] Panel shown"), 1) << log.toStdString();
        EXPECT_EQ(ended(), 2);

        winner->terminate();
        ASSERT_TRUE(winner->waitForFinished(test::scaled(15000)));
        EXPECT_EQ(winner->exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(socket));
    }
}

// Without XDG_RUNTIME_DIR, Qt's runtime folder lies in the shared temporary
// folder. Another account has made it first and listens where the lock and
// the socket used to go when Qt refused it, the bare temporary folder: Velmora
// runs all the same, and never connects there. When no private folder can be
// had at all, it runs unguarded and says so in one line.
TEST_F(AppLaunchTest, AnotherAccountsFoldersAndSocketsAreNeverUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give folders to another account";
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const QString uid = QString::number(::geteuid());
    const QString line = QStringLiteral("[Velmora] No private folder for the instance lock and socket");
    struct Case {
        const char* label;
        bool fallbackTaken;  // the other account has made <temp>/velmora-<uid> too
    };
    const Case cases[] = {{"runtime folder of another account", false}, {"no private folder to be had", true}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString temporary = env.root() + QStringLiteral("/shared-tmp-%1").arg(++number);
        ASSERT_TRUE(QDir().mkpath(temporary));
        ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), 01777), 0);
        const auto giveAway = [](const QString& path) {
            return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
        };
        const QString runtimeFolder = temporary + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
        const QString fallback = temporary + QStringLiteral("/velmora-") + uid;
        ASSERT_TRUE(QDir().mkdir(runtimeFolder) && giveAway(runtimeFolder));
        if (c.fallbackTaken) {
            ASSERT_TRUE(QDir().mkdir(fallback) && giveAway(fallback));
        }
        test::RecordingListener stranger(temporary + QStringLiteral("/velmora.socket"));
        ASSERT_TRUE(stranger.isListening());
        ASSERT_TRUE(giveAway(temporary + QStringLiteral("/velmora.socket")));

        QProcessEnvironment e = offscreen();
        e.remove("XDG_RUNTIME_DIR");
        e.insert("TMPDIR", temporary);
        QProcessEnvironment plain = e;
        for (const char* name : {"QT_QPA_PLATFORM", "VELMORA_DIAGNOSTICS"}) plain.remove(name);
        auto first = start({}, e, QProcess::SeparateChannels);
        QString output, errors;
        const auto read = [&] {
            output += QString::fromUtf8(first->readAllStandardOutput());
            errors += QString::fromUtf8(first->readAllStandardError());
        };

        if (!c.fallbackTaken) {
            const QString socket = fallback + QStringLiteral("/velmora.socket");
            test::waitFor([&] { return QFileInfo::exists(socket) || first->state() == QProcess::NotRunning; }, 60000);
            ASSERT_TRUE(QFileInfo::exists(socket)) << (read(), output + errors).toStdString();
            struct stat entry {};
            ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &entry), 0);
            EXPECT_TRUE(S_ISDIR(entry.st_mode) && entry.st_uid == ::geteuid() && (entry.st_mode & 0777) == 0700);

            // The next start and `velmora --toggle` find it there.
            const Outcome second = run({}, e);
            EXPECT_EQ(second.exitCode, 0) << second.both();
            EXPECT_TRUE(second.output.contains("[Velmora] Already running")) << second.both();
            const Outcome toggled = run({"--toggle"}, plain);
            EXPECT_EQ(toggled.exitCode, 0) << toggled.both();
            EXPECT_TRUE(test::waitFor([&] { return read(), output.contains("[AppDelegate] Panel hidden"); }, 10000))
                << output.toStdString();
        } else {
            // It runs (its launch grabs the shortcut, or says why not), and so
            // does the next start: nothing guards either.
            EXPECT_TRUE(test::waitFor([&] { return read(), errors.contains("[GlobalHotkey]"); }, 60000))
                << (output + errors).toStdString();
            const Outcome toggled = run({"--toggle"}, plain);
            EXPECT_EQ(toggled.exitCode, 1) << toggled.both();
            EXPECT_TRUE(toggled.errors.contains("[Velmora] No running instance answered")) << toggled.both();
            auto second = start({}, e, QProcess::SeparateChannels);
            QString secondErrors;
            EXPECT_TRUE(test::waitFor(
                [&] {
                    secondErrors += QString::fromUtf8(second->readAllStandardError());
                    return secondErrors.contains("[GlobalHotkey]");
                },
                60000))
                << secondErrors.toStdString();
            EXPECT_EQ(secondErrors.count(line), 1) << secondErrors.toStdString();
            second->terminate();
            ASSERT_TRUE(second->waitForFinished(test::scaled(15000)));
        }

        first->terminate();
        ASSERT_TRUE(first->waitForFinished(test::scaled(15000)));
        EXPECT_EQ(first->exitCode(), 0);
        read();
        EXPECT_EQ(errors.count(line), c.fallbackTaken ? 1 : 0) << errors.toStdString();
        EXPECT_EQ(stranger.connections(), 0);
    }
}

// A start leaves nothing on standard error but its own warnings and those of the
// platform: the web engine's report of its graphics set-up (a block of "GL Type
// ..." lines) shows only when asked for, through VELMORA_DIAGNOSTICS=1 or
// logging rules of the user's own in the environment that name its category.
// Rules of the user's that name other categories leave it off, and so does a
// rule in the user's qtlogging.ini, which the program's own rule overrides.
TEST_F(AppLaunchTest, StartKeepsTheWebEngineReportOffStandardError) {
    // Lines of the test's own platform, which a desktop start does not print: the
    // offscreen platform has no OpenGL, no system tray and no X11 to grab the
    // shortcut on. The sandbox line comes with QTWEBENGINE_DISABLE_SANDBOX,
    // which running as root needs.
    const QStringList platformLines = {
        QStringLiteral("Sandboxing disabled by user."),
        QStringLiteral("No suitable graphics backend found"),
        QStringLiteral("WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context creation failed."),
        QStringLiteral("qt.core.qobject.connect: QObject::connect: No such signal "
                       "QPlatformNativeInterface::systemTrayWindowChanged(QScreen*)"),
        QStringLiteral("[GlobalHotkey] No X11 display: Alt+S is not grabbed; bind \"velmora --toggle\" instead"),
    };
    struct Case {
        const char* label;
        bool diagnostics;
        const char* rules;   // QT_LOGGING_RULES, if set
        const char* config;  // the file QT_LOGGING_CONF names, if set
        bool reportShown;
        const char* userConfig = nullptr;  // $XDG_CONFIG_HOME/QtProject/qtlogging.ini, if any
    };
    const Case cases[] = {
        {"plain start", false, nullptr, nullptr, false},
        {"diagnostics", true, nullptr, nullptr, true},
        {"rules for other categories", false, "qt.qpa.*=false;qt.network.ssl.warning=false", nullptr, false},
        {"a rule for the report", false, "qt.qpa.*=false;qt.webenginecontext.info=true", nullptr, true},
        {"a pattern that covers the report", false, "qt.webenginecontext*=true", nullptr, true},
        {"a file of rules for other categories", false, nullptr, "[Rules]\nqt.qpa.*=false\n", false},
        {"a file with a rule for the report", false, nullptr, "[Rules]\nqt.webenginecontext.info=true\n", true},
        {"the user's qtlogging.ini with a rule for the report", false, nullptr, nullptr, false,
         "[Rules]\nqt.webenginecontext.info=true\n"},
    };
    const QString configFile = env.root() + QStringLiteral("/qtlogging.ini");
    const QString userConfigFile = env.configHome() + QStringLiteral("/QtProject/qtlogging.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QProcessEnvironment e = offscreen();
        for (const char* name : {"VELMORA_DIAGNOSTICS", "QT_LOGGING_RULES", "QT_LOGGING_CONF"}) e.remove(name);
        if (c.diagnostics) e.insert("VELMORA_DIAGNOSTICS", "1");
        if (c.rules) e.insert("QT_LOGGING_RULES", c.rules);
        if (c.config) {
            test::writeFile(configFile, c.config);
            e.insert("QT_LOGGING_CONF", configFile);
        }
        QFile::remove(userConfigFile);
        if (c.userConfig) test::writeFile(userConfigFile, c.userConfig);
        auto process = start({}, e, QProcess::SeparateChannels);
        // Answers come after the launch, which builds the panel and its web
        // view. A request it does not know toggles nothing.
        QLocalSocket probe;
        const bool answered = test::waitFor(
            [&] {
                if (probe.canReadLine()) return probe.readLine() == "unknown\n";
                if (probe.state() == QLocalSocket::UnconnectedState) {
                    probe.connectToServer(runtime + QStringLiteral("/velmora.socket"));
                    probe.write("hello\n");
                }
                return false;
            },
            60000);
        ASSERT_TRUE(answered);
        process->terminate();
        ASSERT_TRUE(process->waitForFinished(test::scaled(15000)));
        EXPECT_EQ(process->exitCode(), 0);
        const QString errors = QString::fromUtf8(process->readAllStandardError());
        // The web engine's context was made: its own lines are there.
        EXPECT_TRUE(errors.contains("No suitable graphics backend found")) << errors.toStdString();
        EXPECT_EQ(errors.contains("GL Type"), c.reportShown) << errors.toStdString();
        if (c.reportShown) continue;
        QStringList foreign;
        for (const QString& line : errors.split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty() && !platformLines.contains(line.trimmed())) foreign.append(line);
        }
        EXPECT_TRUE(foreign.isEmpty()) << errors.toStdString();
    }
}
