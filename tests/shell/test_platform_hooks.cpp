// The single-instance lock and socket with `velmora --toggle`, and the
// shortcut's modifier rules.

#include "Async.h"
#include "GlobalHotkey.h"
#include "SingleInstance.h"
#include "TestSupport.h"
#include "WakeObserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <memory>

using namespace velmora;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString runtime = env.root() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.set("XDG_RUNTIME_DIR", runtime.toUtf8());
    }
    // sendToggle blocks, so it runs off the main thread while the server answers here.
    bool toggleFromAnotherProcess() {
        auto future = async::runBlocking([] { return SingleInstance::sendToggle(3000); });
        EXPECT_TRUE(test::waitFor([&] { return future.isFinished(); }));
        return future.result();
    }
    test::TempEnvironment env;
};

}  // namespace

TEST_F(SingleInstanceTest, ToggleReachesTheRunningInstance) {
    EXPECT_TRUE(SingleInstance::socketPath().startsWith(env.root()));
    EXPECT_FALSE(toggleFromAnotherProcess());  // nobody runs yet

    SingleInstance first;
    ASSERT_TRUE(first.listen());
    int toggles = 0;
    QObject::connect(&first, &SingleInstance::toggleRequested, [&] { ++toggles; });
    EXPECT_TRUE(toggleFromAnotherProcess());
    EXPECT_TRUE(toggleFromAnotherProcess());
    EXPECT_EQ(toggles, 2);

    // A second instance does not take the socket over.
    SingleInstance second;
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(first.isListening());
}

TEST_F(SingleInstanceTest, UnknownRequestsToggleNothing) {
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    int toggles = 0;
    QObject::connect(&instance, &SingleInstance::toggleRequested, [&] { ++toggles; });
    for (const QByteArray& request : {QByteArray("quit\n"), QByteArray(200, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath());
        ASSERT_TRUE(socket.waitForConnected(test::scaled(2000)));
        socket.write(request);
        socket.flush();
        test::waitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 1000);
    }
    EXPECT_EQ(toggles, 0);
}

TEST_F(SingleInstanceTest, StaleSocketOfACrashedInstanceIsReplaced) {
    // A file left where the socket goes, which nobody answers on.
    {
        QFile leftover(SingleInstance::socketPath());
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    SingleInstance instance;
    EXPECT_TRUE(instance.listen());
    int toggles = 0;
    QObject::connect(&instance, &SingleInstance::toggleRequested, [&] { ++toggles; });
    EXPECT_TRUE(toggleFromAnotherProcess());
    EXPECT_EQ(toggles, 1);
}

TEST_F(SingleInstanceTest, ALosingStartWaitsForTheInstanceToListenAndTogglesItOnce) {
    SingleInstance first;
    ASSERT_EQ(first.elect(100), SingleInstance::Role::Instance);
    EXPECT_TRUE(QFile::exists(SingleInstance::lockPath()));
    int toggles = 0;
    QObject::connect(&first, &SingleInstance::toggleRequested, [&] { ++toggles; });

    // The holder never listens: a start gives up after its patience.
    EXPECT_EQ(SingleInstance().elect(200), SingleInstance::Role::NoAnswer);

    // The holder listens a while after the start came: the start waits for it.
    auto second = async::runBlocking([] { return SingleInstance().elect(10000); });
    test::processEventsFor(300);
    EXPECT_FALSE(second.isFinished());
    ASSERT_TRUE(first.listen());
    ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }));
    EXPECT_EQ(second.result(), SingleInstance::Role::ToggledRunning);
    EXPECT_EQ(toggles, 1);
}

TEST_F(SingleInstanceTest, AStartTakesOverWhenTheHolderEndsBeforeListening) {
    auto first = std::make_unique<SingleInstance>();
    ASSERT_TRUE(first->tryLock());
    auto second = async::runBlocking([] {
        SingleInstance instance;
        const SingleInstance::Role role = instance.elect(10000);
        return role == SingleInstance::Role::Instance && instance.listen();
    });
    test::processEventsFor(200);
    EXPECT_FALSE(second.isFinished());
    first.reset();  // a start that ended (or crashed) before it listened
    ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }));
    EXPECT_TRUE(second.result());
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
