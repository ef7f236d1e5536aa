// The built application's command line, run as a user would: the commands that
// need no display, and the election of one instance among starts that come at
// the same moment.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

#include <unistd.h>

using namespace velmora;

namespace {

class AppLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = env.root() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.set("XDG_RUNTIME_DIR", runtime.toUtf8());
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

    std::unique_ptr<QProcess> start(const QStringList& arguments, const QProcessEnvironment& environment) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(VELMORA_APP_PATH), arguments);
        EXPECT_TRUE(process->waitForStarted(test::scaled(10000)));
        return process;
    }

    struct Outcome {
        bool finished = false;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        int exitCode = -1;
        QString output;
    };
    Outcome run(const QStringList& arguments, const QProcessEnvironment& environment) {
        auto process = start(arguments, environment);
        Outcome outcome;
        outcome.finished = process->waitForFinished(test::scaled(30000));
        outcome.exitStatus = process->exitStatus();
        outcome.exitCode = process->exitCode();
        outcome.output = QString::fromUtf8(process->readAll());
        return outcome;
    }

    test::TempEnvironment env;
    QString runtime;
};

}  // namespace

TEST_F(AppLaunchTest, CommandsWithoutADisplayAnswerInsteadOfAborting) {
    struct Case {
        QStringList arguments;
        int exitCode;
        QString output;  // a part of what is printed
    };
    const QList<Case> cases = {
        {{"--help"}, 0, "--toggle"},
        {{"--version"}, 0, "velmora " VELMORA_VERSION},
        {{"--toggle"}, 1, "[Velmora] No running instance answered"},
        {{}, 1, "[Velmora] Cannot start: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {{"--no-such-option"}, 1, "Unknown option 'no-such-option'"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments, withoutDisplay());
        const QString what = c.arguments.join(' ');
        ASSERT_TRUE(outcome.finished) << what.toStdString();
        EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit) << what.toStdString() << "\n" << outcome.output.toStdString();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << what.toStdString() << "\n" << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(c.output)) << what.toStdString() << "\n" << outcome.output.toStdString();
    }
    // The plain start says it in one line.
    const Outcome plain = run({}, withoutDisplay());
    EXPECT_EQ(plain.output.count('\n'), 1) << plain.output.toStdString();
}

TEST_F(AppLaunchTest, FourStartsAtOnceLeaveExactlyOneThatTheOthersToggled) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 4; ++i) starts.push_back(start({}, offscreen()));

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
        EXPECT_EQ(toggled.exitCode, 0) << toggled.output.toStdString();
        EXPECT_TRUE(test::waitFor(
            [&] {
                log += QString::fromUtf8(winner->readAll());
                return toggles(log) >= 4;
            },
            10000));

        winner->terminate();
        ASSERT_TRUE(winner->waitForFinished(test::scaled(15000)));
        EXPECT_EQ(winner->exitCode(), 0);
    }
}
