// The single-instance lock and socket with `velmora --toggle`: the private
// folder they live in, a lock file that cannot be used, an instance that ends
// before it answers; and the shortcut's modifier rules.

#include "Async.h"
#include "GlobalHotkey.h"
#include "LocalSocketAddress.h"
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

#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

using Role = SingleInstance::Role;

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
    // A start's election off the main thread, while the instance answers here.
    static QFuture<Role> electElsewhere(int patienceMs = 10000) {
        return async::runBlocking([patienceMs] { return SingleInstance().elect(patienceMs); });
    }
    QString socketPath() const { return SingleInstance::socketPathIn(runtime); }
    QString lockPath() const { return SingleInstance::lockPathIn(runtime); }
    test::TempEnvironment env;
    QString runtime;
};

}  // namespace

TEST_F(SingleInstanceTest, ToggleReachesTheRunningInstance) {
    EXPECT_EQ(SingleInstance::privateFolder(), runtime);
    EXPECT_EQ(SingleInstance().socketPath(), socketPath());
    EXPECT_FALSE(toggleFromAnotherProcess());  // nobody runs yet

    auto first = std::make_unique<SingleInstance>();
    ASSERT_EQ(first->elect(100), Role::Instance);
    EXPECT_TRUE(first->holdsLock() && first->ownsSocket() && first->isGuarded());
    EXPECT_FALSE(first->isAnswering());
    ASSERT_TRUE(first->startAnswering());
    int toggles = 0;
    QObject::connect(first.get(), &SingleInstance::toggleRequested, [&] { ++toggles; });
    EXPECT_TRUE(toggleFromAnotherProcess());
    EXPECT_TRUE(toggleFromAnotherProcess());
    EXPECT_EQ(toggles, 2);

    // A second start toggles it and does not take the socket over.
    auto second = electElsewhere();
    ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }));
    EXPECT_EQ(second.result(), Role::ToggledRunning);
    EXPECT_EQ(toggles, 3);
    EXPECT_TRUE(first->isAnswering());

    // An instance that stops takes its socket away, and the next start runs.
    first->close();
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_FALSE(toggleFromAnotherProcess());
    first.reset();
    SingleInstance third;
    EXPECT_EQ(third.elect(100), Role::Instance);
    EXPECT_TRUE(third.startAnswering());
}

// Only "toggle" toggles. A line that never ends is cut off without a reply, and
// a client that sends nothing is dropped, so that idle clients do not hold
// descriptors for ever.
TEST_F(SingleInstanceTest, OtherRequestsToggleNothing) {
    SingleInstance instance;
    ASSERT_EQ(instance.elect(100), Role::Instance);
    ASSERT_TRUE(instance.startAnswering());
    int toggles = 0;
    QObject::connect(&instance, &SingleInstance::toggleRequested, [&] { ++toggles; });
    struct Case {
        QByteArray request;
        QByteArray reply;
    };
    const Case cases[] = {{"quit\n", "unknown\n"}, {QByteArray(200, 'x'), QByteArray()}, {QByteArray(), QByteArray()}};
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

// Out of descriptors, the server cannot take a waiting request; it takes it up
// once there are descriptors again.
TEST_F(SingleInstanceTest, ARequestWaitsOutAShortageOfDescriptors) {
    SingleInstance instance;
    ASSERT_EQ(instance.elect(100), Role::Instance);
    ASSERT_TRUE(instance.startAnswering());
    int toggles = 0;
    QObject::connect(&instance, &SingleInstance::toggleRequested, [&] { ++toggles; });

    // A request that waits in the queue (the event loop has not run since).
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(client, 0);
    sockaddr_un address;
    ASSERT_TRUE(localSocketAddress(instance.socketPath(), address));
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::send(client, "toggle\n", 7, MSG_NOSIGNAL), 7);
    // No descriptor is to be had: the limit is the lowest free one.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(client);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit scarce = saved;
    scarce.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &scarce), 0);
    test::processEventsFor(300);
    char answer[8] = {};
    const ssize_t early = ::recv(client, answer, sizeof(answer), 0);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(early, -1);  // nothing yet: the server could not take the request
    EXPECT_EQ(toggles, 0);

    QByteArray reply;
    EXPECT_TRUE(test::waitFor([&] {
        const ssize_t n = ::recv(client, answer, sizeof(answer), 0);
        if (n > 0) reply.append(answer, n);
        return reply.contains('\n') || n == 0;
    }));
    ::close(client);
    EXPECT_EQ(reply, "ok\n");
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
        EXPECT_EQ(instance->elect(60000), Role::Instance);  // at once: nobody listens
        int toggles = 0;
        QObject::connect(instance.get(), &SingleInstance::toggleRequested, [&] { ++toggles; });
        if (c.leftover == Leftover::StaleSocket) {
            EXPECT_TRUE(instance->ownsSocket());
            EXPECT_TRUE(instance->startAnswering());
            EXPECT_TRUE(toggleFromAnotherProcess());
            EXPECT_EQ(toggles, 1);
            instance.reset();
            EXPECT_FALSE(QFileInfo::exists(socketPath()));
        } else {
            EXPECT_FALSE(instance->ownsSocket());
            EXPECT_EQ(instance->socketProblem(), "something other than a socket lies there");
            // With the lock it is still the only instance; with neither, nothing guards it.
            EXPECT_EQ(instance->isGuarded(), !c.folderAtLock);
            EXPECT_FALSE(instance->startAnswering());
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

TEST_F(SingleInstanceTest, ALosingStartWaitsForTheInstanceToAnswerAndTogglesItOnce) {
    SingleInstance first;
    ASSERT_EQ(first.elect(100), Role::Instance);
    EXPECT_TRUE(QFile::exists(first.lockPath()));
    // The socket is claimed in the election, before the instance builds anything.
    EXPECT_TRUE(QFileInfo::exists(socketPath()));
    int toggles = 0;
    QObject::connect(&first, &SingleInstance::toggleRequested, [&] { ++toggles; });

    // The instance never answers: a start gives up after its patience, and its
    // request, left in the queue, is not carried out later.
    EXPECT_EQ(SingleInstance().elect(200), Role::NoAnswer);

    // The instance answers a while after the start came: the start waits for it.
    // (Two connections wait then: the one the start before left, and its own.)
    auto second = electElsewhere();
    ASSERT_TRUE(test::waitFor([&] { return test::connectionsTo(socketPath()) == 2; }));
    EXPECT_FALSE(second.isFinished());
    ASSERT_TRUE(first.startAnswering());
    ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }));
    EXPECT_EQ(second.result(), Role::ToggledRunning);
    EXPECT_EQ(toggles, 1);
}

// Whatever ends before it answers, a start waiting for it runs instead: a holder
// of the lock that had not bound the socket yet, or an instance (elected by the
// lock or, the lock file being unusable, by the socket) whose start waits on
// its socket.
TEST_F(SingleInstanceTest, AWaitingStartRunsWhenTheInstanceEndsBeforeAnswering) {
    struct Case {
        const char* label;
        bool folderAtLock;
        bool claimedSocket;  // the first start ends after its election, not between lock and socket
    };
    const Case cases[] = {
        {"holder of the lock, no socket yet", false, false},
        {"holder of the lock and the socket", false, true},
        {"holder of the socket, folder at the lock's path", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(lockPath());  // the lock file of the case before
        if (c.folderAtLock) {
            ASSERT_TRUE(QDir().mkdir(lockPath()));
        }
        auto first = std::make_unique<SingleInstance>();
        if (c.claimedSocket) {
            ASSERT_EQ(first->elect(100), Role::Instance);
        } else {
            ASSERT_EQ(first->tryLock(), SingleInstance::Lock::Taken);
        }
        auto second = async::runBlocking([] {
            SingleInstance instance;
            const Role role = instance.elect(10000);
            return role == Role::Instance && instance.ownsSocket() && instance.startAnswering();
        });
        if (c.claimedSocket) {
            ASSERT_TRUE(test::waitFor([&] { return test::connectionsTo(socketPath()) == 1; }));
        } else {
            test::processEventsFor(200);
        }
        EXPECT_FALSE(second.isFinished());
        first.reset();  // a start that ended (or crashed) before it answered
        ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }));
        EXPECT_TRUE(second.result());
        if (c.folderAtLock) {
            ASSERT_TRUE(QDir().rmdir(lockPath()));
        }
    }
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
        EXPECT_EQ(first.elect(60000), Role::Instance);  // at once: nobody listens
        EXPECT_FALSE(first.holdsLock());
        // The socket elects instead: the start binds it before it builds anything.
        EXPECT_TRUE(first.ownsSocket());
        EXPECT_TRUE(QFileInfo::exists(socketPath()));
        int toggles = 0;
        QObject::connect(&first, &SingleInstance::toggleRequested, [&] { ++toggles; });

        // A start that comes before the instance answers waits for it, toggles
        // it, and does not take its socket over.
        auto second = async::runBlocking([] {
            SingleInstance instance;
            const Role role = instance.elect(10000);
            return role == Role::ToggledRunning && !instance.lockProblem().isEmpty() && !instance.ownsSocket();
        });
        ASSERT_TRUE(test::waitFor([&] { return test::connectionsTo(socketPath()) == 1; }));
        EXPECT_FALSE(second.isFinished());
        ASSERT_TRUE(first.startAnswering());
        ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }));
        EXPECT_TRUE(second.result());
        EXPECT_EQ(toggles, 1);
        EXPECT_TRUE(first.isAnswering());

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

// Without XDG_RUNTIME_DIR, Qt's runtime folder lies in the shared temporary
// folder, where another account may have made it first, or left a link. The
// lock and the socket then go to a folder of Velmora's own that only this user
// can use; when that cannot be had either, a start runs unguarded, and never
// connects to what someone else left in the temporary folder.
TEST_F(SingleInstanceTest, TheLockAndTheSocketLiveOnlyInAPrivateFolder) {
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const bool root = ::geteuid() == 0;
    enum class Plant { Nothing, OtherUsersFolder, OpenFolder, DanglingLink, LinkToPrivateFolder };
    struct Case {
        const char* label;
        Plant atRuntime;   // at <temp>/runtime-<user>
        Plant atFallback;  // at <temp>/velmora-<uid>
        bool runtimeUsed;
        const char* problem;  // empty: the fallback is used
        bool asRoot = false;  // needs to give a folder away
    };
    const Case cases[] = {
        {"nothing planted", Plant::Nothing, Plant::Nothing, true, ""},
        {"runtime folder of another user", Plant::OtherUsersFolder, Plant::Nothing, false, "", true},
        {"runtime folder open to others", Plant::OpenFolder, Plant::Nothing, false, ""},
        {"dangling link at the runtime folder", Plant::DanglingLink, Plant::Nothing, false, ""},
        {"link to a private folder at the runtime folder", Plant::LinkToPrivateFolder, Plant::Nothing, false, ""},
        {"both folders of another user", Plant::OtherUsersFolder, Plant::OtherUsersFolder, false,
         "it belongs to another user", true},
        {"fallback open to others", Plant::DanglingLink, Plant::OpenFolder, false,
         "others have access to it (mode 0755)"},
        {"dangling link at the fallback", Plant::DanglingLink, Plant::DanglingLink, false, "it is a symbolic link"},
    };
    env.unset("XDG_RUNTIME_DIR");
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.asRoot && !root) continue;
        // A shared temporary folder of the test's own, like /tmp.
        const QString temporary = env.root() + QStringLiteral("/tmp-%1").arg(++number);
        ASSERT_TRUE(QDir().mkpath(temporary));
        ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), 01777), 0);
        env.set("TMPDIR", temporary.toUtf8());
        const QString runtimeFolder = temporary + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
        const QString fallback = temporary + QStringLiteral("/velmora-%1").arg(::geteuid());
        const auto plant = [&](Plant what, const QString& path) {
            const QByteArray name = QFile::encodeName(path);
            switch (what) {
            case Plant::Nothing:
                return true;
            case Plant::OtherUsersFolder:
                return ::mkdir(name.constData(), 0700) == 0 && ::chown(name.constData(), 65534, 65534) == 0;
            case Plant::OpenFolder:
                return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), 0755) == 0;
            case Plant::DanglingLink:
                return QFile::link(temporary + QStringLiteral("/nowhere"), path);
            case Plant::LinkToPrivateFolder: {
                const QString target = env.root() + QStringLiteral("/private-%1").arg(number);
                return ::mkdir(QFile::encodeName(target).constData(), 0700) == 0 && QFile::link(target, path);
            }
            }
            return false;
        };
        ASSERT_TRUE(plant(c.atRuntime, runtimeFolder));
        ASSERT_TRUE(plant(c.atFallback, fallback));
        // What the old fallback, the bare temporary folder, would have used.
        test::RecordingListener stranger(SingleInstance::socketPathIn(temporary));
        ASSERT_TRUE(stranger.isListening());
        ASSERT_EQ(::chown(QFile::encodeName(SingleInstance::socketPathIn(temporary)).constData(), 65534, 65534), root ? 0 : -1);

        QString problem = QStringLiteral("not asked");
        const QString folder = SingleInstance::privateFolder(&problem);
        SingleInstance instance;
        EXPECT_EQ(instance.folder(), folder);
        EXPECT_EQ(instance.elect(60000), Role::Instance);  // at once: nobody else runs
        if (*c.problem) {
            EXPECT_EQ(folder, QString());
            EXPECT_EQ(problem, fallback + QStringLiteral(": ") + QLatin1String(c.problem));
            EXPECT_EQ(instance.folderProblem(), problem);
            EXPECT_FALSE(instance.isGuarded());
            EXPECT_FALSE(instance.startAnswering());
        } else {
            EXPECT_EQ(folder, c.runtimeUsed ? runtimeFolder : fallback);
            EXPECT_EQ(problem, QString());
            struct stat entry {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &entry), 0);
            EXPECT_TRUE(S_ISDIR(entry.st_mode));
            EXPECT_EQ(entry.st_uid, ::geteuid());
            EXPECT_EQ(entry.st_mode & 0777, 0700u);
            EXPECT_TRUE(instance.holdsLock() && instance.ownsSocket());
            EXPECT_TRUE(QFileInfo::exists(SingleInstance::socketPathIn(folder)));
            // A second start finds this one there.
            ASSERT_TRUE(instance.startAnswering());
            auto second = electElsewhere();
            ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }));
            EXPECT_EQ(second.result(), Role::ToggledRunning);
        }
        EXPECT_EQ(stranger.connections(), 0);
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
