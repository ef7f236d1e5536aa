// The single-instance lock and socket with `velmora --toggle`, a lock file that
// cannot be used, and the shortcut's modifier rules.

#include "Async.h"
#include "GlobalHotkey.h"
#include "SingleInstance.h"
#include "TestSupport.h"
#include "WakeObserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = env.useRuntimeFolder();
    }
    // requestToggle blocks, so it runs off the main thread while the server answers here.
    bool toggleFromAnotherProcess() {
        auto future = async::runBlocking([socket = socketPath()] {
            return SingleInstance::requestToggle(socket, 3000) == SingleInstance::ToggleResult::Toggled;
        });
        EXPECT_TRUE(test::waitFor([&] { return future.isFinished(); }));
        return future.result();
    }
    QString socketPath() const { return SingleInstance::socketPathIn(runtime); }
    QString lockPath() const { return SingleInstance::lockPathIn(runtime); }
    test::TempEnvironment env;
    QString runtime;
};

}  // namespace

TEST_F(SingleInstanceTest, ToggleReachesTheRunningInstance) {
    EXPECT_EQ(SingleInstance::runtimeFolder(), runtime);
    EXPECT_EQ(SingleInstance().socketPath(), socketPath());
    EXPECT_FALSE(toggleFromAnotherProcess());  // nobody runs yet

    auto first = std::make_unique<SingleInstance>();
    ASSERT_EQ(first->listen(), SingleInstance::Listen::Listening);
    int toggles = 0;
    QObject::connect(first.get(), &SingleInstance::toggleRequested, [&] { ++toggles; });
    EXPECT_TRUE(toggleFromAnotherProcess());
    EXPECT_TRUE(toggleFromAnotherProcess());
    EXPECT_EQ(toggles, 2);

    // A second instance does not take the socket over.
    SingleInstance second;
    EXPECT_EQ(second.listen(), SingleInstance::Listen::AnotherInstance);
    EXPECT_TRUE(first->isListening());
    EXPECT_TRUE(toggleFromAnotherProcess());
    EXPECT_EQ(toggles, 3);

    // An instance that stops takes its socket away, and the next one listens.
    first->close();
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_FALSE(toggleFromAnotherProcess());
    first.reset();
    EXPECT_EQ(second.listen(), SingleInstance::Listen::Listening);
}

TEST_F(SingleInstanceTest, UnknownRequestsToggleNothing) {
    SingleInstance instance;
    ASSERT_EQ(instance.listen(), SingleInstance::Listen::Listening);
    int toggles = 0;
    QObject::connect(&instance, &SingleInstance::toggleRequested, [&] { ++toggles; });
    struct Case {
        QByteArray request;
        QByteArray reply;
    };
    // A line that never ends is cut off without a reply.
    const Case cases[] = {{"quit\n", "unknown\n"}, {QByteArray(200, 'x'), QByteArray()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.left(10).toStdString());
        QLocalSocket socket;
        socket.connectToServer(instance.socketPath());
        ASSERT_TRUE(socket.waitForConnected(test::scaled(2000)));
        socket.write(c.request);
        socket.flush();
        QByteArray reply;
        ASSERT_TRUE(test::waitFor([&] {
            reply += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        }));
        reply += socket.readAll();
        EXPECT_EQ(reply, c.reply);
    }
    EXPECT_EQ(toggles, 0);
    // The server still answers a request it knows.
    EXPECT_TRUE(toggleFromAnotherProcess());
    EXPECT_EQ(toggles, 1);
}

// What a crashed instance leaves where the socket goes: a socket that nobody
// listens on is replaced; anything else is left alone, and the start runs
// without a socket. With or without a usable lock file.
TEST_F(SingleInstanceTest, StaleSocketIsReplacedAndNothingElseIsRemoved) {
    enum class Leftover { StaleSocket, File, Folder };
    struct Case {
        const char* label;
        Leftover leftover;
        bool folderAtLock;
    };
    const Case cases[] = {
        {"stale socket", Leftover::StaleSocket, false},
        {"stale socket, folder at the lock's path", Leftover::StaleSocket, true},
        {"file", Leftover::File, false},
        {"file, folder at the lock's path", Leftover::File, true},
        {"folder", Leftover::Folder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(lockPath());  // the lock file of the case before
        if (c.folderAtLock) {
            ASSERT_TRUE(QDir().mkdir(lockPath()));
        }
        switch (c.leftover) {
        case Leftover::StaleSocket:
            ASSERT_TRUE(test::leaveStaleSocket(socketPath()));
            break;
        case Leftover::File:
            test::writeFile(socketPath(), "kept");
            break;
        case Leftover::Folder:
            ASSERT_TRUE(QDir().mkdir(socketPath()));
            break;
        }
        auto instance = std::make_unique<SingleInstance>();
        EXPECT_EQ(instance->elect(60000), SingleInstance::Role::Instance);  // at once: nobody listens
        int toggles = 0;
        QObject::connect(instance.get(), &SingleInstance::toggleRequested, [&] { ++toggles; });
        if (c.leftover == Leftover::StaleSocket) {
            EXPECT_EQ(instance->listen(), SingleInstance::Listen::Listening);
            EXPECT_TRUE(toggleFromAnotherProcess());
            EXPECT_EQ(toggles, 1);
            instance.reset();
            EXPECT_FALSE(QFileInfo::exists(socketPath()));
        } else {
            EXPECT_EQ(instance->listen(), SingleInstance::Listen::Failed);
            EXPECT_EQ(instance->listenProblem(), "something other than a socket lies there");
            instance.reset();
            if (c.leftover == Leftover::File) {
                EXPECT_EQ(test::readFile(socketPath()), "kept");
                QFile::remove(socketPath());
            } else {
                EXPECT_TRUE(QFileInfo(socketPath()).isDir());
                QDir().rmdir(socketPath());
            }
        }
        if (c.folderAtLock) {
            ASSERT_TRUE(QDir().rmdir(lockPath()));
        }
    }
}

TEST_F(SingleInstanceTest, ALosingStartWaitsForTheInstanceToListenAndTogglesItOnce) {
    SingleInstance first;
    ASSERT_EQ(first.elect(100), SingleInstance::Role::Instance);
    EXPECT_TRUE(QFile::exists(first.lockPath()));
    int toggles = 0;
    QObject::connect(&first, &SingleInstance::toggleRequested, [&] { ++toggles; });

    // The holder never listens: a start gives up after its patience.
    EXPECT_EQ(SingleInstance().elect(200), SingleInstance::Role::NoAnswer);

    // The holder listens a while after the start came: the start waits for it.
    auto second = async::runBlocking([] { return SingleInstance().elect(10000); });
    test::processEventsFor(300);
    EXPECT_FALSE(second.isFinished());
    ASSERT_EQ(first.listen(), SingleInstance::Listen::Listening);
    ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }));
    EXPECT_EQ(second.result(), SingleInstance::Role::ToggledRunning);
    EXPECT_EQ(toggles, 1);
}

TEST_F(SingleInstanceTest, AStartTakesOverWhenTheHolderEndsBeforeListening) {
    auto first = std::make_unique<SingleInstance>();
    ASSERT_EQ(first->tryLock(), SingleInstance::Lock::Taken);
    auto second = async::runBlocking([] {
        SingleInstance instance;
        const SingleInstance::Role role = instance.elect(10000);
        return role == SingleInstance::Role::Instance && instance.listen() == SingleInstance::Listen::Listening;
    });
    test::processEventsFor(200);
    EXPECT_FALSE(second.isFinished());
    first.reset();  // a start that ended (or crashed) before it listened
    ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }));
    EXPECT_TRUE(second.result());
}

// Only a lock held by another process means another instance. Whatever else lies
// at the lock's path is reported, left as it is and never followed; the socket
// then elects: the first start binds it at once and runs, and a later start
// reaches it there.
TEST_F(SingleInstanceTest, UnusableLockFileIsNoOtherInstance) {
    const QString lock = lockPath();
    const QString elsewhere = env.root() + "/elsewhere";
    test::writeFile(elsewhere, "kept");
    struct Case {
        const char* label;
        std::function<bool()> plant;
        const char* problem;
        bool asRoot = false;  // needs to give a file away
    };
    const Case cases[] = {
        {"folder", [&] { return QDir().mkdir(lock); }, "it is a folder"},
        {"dangling link", [&] { return QFile::link(env.root() + "/nowhere", lock); }, "it is a symbolic link"},
        {"link to a file", [&] { return QFile::link(elsewhere, lock); }, "it is a symbolic link"},
        {"pipe", [&] { return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0; }, "it is not a regular file"},
        {"file of another user",
         [&] {
             test::writeFile(lock, QByteArray());
             return ::chown(QFile::encodeName(lock).constData(), 65534, 65534) == 0;
         },
         "it belongs to another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.asRoot && ::geteuid() != 0) continue;
        ASSERT_TRUE(c.plant());
        const QFileInfo before(lock);

        SingleInstance first;
        EXPECT_EQ(first.tryLock(), SingleInstance::Lock::Unusable);
        EXPECT_EQ(first.lockProblem(), QString::fromLatin1(c.problem));
        EXPECT_EQ(first.elect(60000), SingleInstance::Role::Instance);  // at once: nobody listens
        EXPECT_FALSE(first.holdsLock());
        // The socket elects instead: the start binds it before it builds anything.
        EXPECT_TRUE(QFileInfo::exists(socketPath()));
        int toggles = 0;
        QObject::connect(&first, &SingleInstance::toggleRequested, [&] { ++toggles; });

        // A start that comes before the instance answers waits for it, toggles
        // it, and does not take its socket over.
        auto second = async::runBlocking([] {
            SingleInstance instance;
            const SingleInstance::Role role = instance.elect(10000);
            return role == SingleInstance::Role::ToggledRunning && !instance.lockProblem().isEmpty() &&
                   instance.listen() == SingleInstance::Listen::AnotherInstance;
        });
        test::processEventsFor(300);
        EXPECT_FALSE(second.isFinished());
        ASSERT_EQ(first.listen(), SingleInstance::Listen::Listening);
        ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }));
        EXPECT_TRUE(second.result());
        EXPECT_EQ(toggles, 1);
        EXPECT_TRUE(first.isListening());

        first.close();
        EXPECT_FALSE(QFileInfo::exists(socketPath()));
        const QFileInfo after(lock);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        EXPECT_EQ(test::readFile(elsewhere), "kept");
        QFile::remove(lock) || QDir(lock).removeRecursively();
        ASSERT_FALSE(QFileInfo(lock).exists() || QFileInfo(lock).isSymLink());
    }
}

TEST(GlobalHotkey, AltCountsWithCapsLockAndNumLockOnly) {
    constexpr std::uint16_t shift = 1, lock = 2, control = 4, alt = 8, numLock = 16, super = 64, button1 = 256;
    struct Case {
        std::uint16_t state;
        bool matches;
    };
    const QList<Case> cases = {
        {alt, true},           {std::uint16_t(alt | lock), true},     {std::uint16_t(alt | numLock), true},
        {std::uint16_t(alt | lock | numLock), true},                   {std::uint16_t(alt | button1), true},
        {0, false},            {lock, false},                          {std::uint16_t(alt | shift), false},
        {std::uint16_t(alt | control), false},                         {std::uint16_t(alt | super), false},
    };
    for (const Case& c : cases) EXPECT_EQ(GlobalHotkey::matchesModifiers(c.state), c.matches) << c.state;
    EXPECT_EQ(GlobalHotkey::modifierVariants().size(), 4u);
    for (std::uint16_t variant : GlobalHotkey::modifierVariants()) EXPECT_TRUE(GlobalHotkey::matchesModifiers(variant));
}

TEST(GlobalHotkey, WithoutX11NothingIsGrabbed) {
    GlobalHotkey hotkey;
    EXPECT_FALSE(hotkey.registerShortcut());  // the tests run on the offscreen platform
    EXPECT_FALSE(hotkey.isRegistered());
}

TEST(WakeObserver, OnlyTheEndOfSleepCountsAsWaking) {
    WakeObserver observer;
    int wakes = 0;
    QObject::connect(&observer, &WakeObserver::didWake, [&] { ++wakes; });
    // What logind sends: PrepareForSleep(true) before sleeping, (false) after.
    QMetaObject::invokeMethod(&observer, "onPrepareForSleep", Q_ARG(bool, true));
    EXPECT_EQ(wakes, 0);
    QMetaObject::invokeMethod(&observer, "onPrepareForSleep", Q_ARG(bool, false));
    EXPECT_EQ(wakes, 1);
}
