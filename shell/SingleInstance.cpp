#include "SingleInstance.h"

#include "LocalSocketAddress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr qint64 kMaxLine = 64;
// Pause between two tries of a start that waits for the instance to listen.
constexpr auto kRetryPause = std::chrono::milliseconds(50);
// Pause of the server after accept() failed for want of descriptors or memory:
// the connection stays queued, and the server takes it up again after this.
constexpr int kAcceptPauseMs = 250;

// A file descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, const QElapsedTimer& clock, int timeoutMs) {
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Connects a local stream socket to `path` without waiting; -1 with errno set
// when that fails. A local connect completes at once: ECONNREFUSED or ENOENT
// means nobody listens, EAGAIN a listener whose queue of connections is full.
int connectTo(const QString& path) {
    sockaddr_un address;
    if (!localSocketAddress(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// A short exclusive lock on the private folder, held while a start claims the
// socket or an instance removes it. Should the lock not come (another program
// holding the folder for long, a file system without locks), held() is false,
// and the caller binds and removes nothing.
class FolderGuard {
public:
    explicit FolderGuard(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
        if (m_fd < 0) return;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK || clock.elapsed() >= kFolderLockPatienceMs) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(std::exchange(m_fd, -1));
    }
    ~FolderGuard() {
        if (m_fd >= 0) ::close(m_fd);  // lets the lock go
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

    bool held() const { return m_fd >= 0; }

private:
    // A claim takes well under a millisecond; this covers a crowd of starts on
    // a busy machine.
    static constexpr qint64 kFolderLockPatienceMs = 3000;
    int m_fd;
};

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why the lock file at `path` could not be opened: what lies there when that is
// the cause, otherwise the system's reason.
QString openProblem(const QByteArray& path, int error) {
    struct stat entry {};
    if (::lstat(path.constData(), &entry) == 0) {
        if (S_ISLNK(entry.st_mode)) return QStringLiteral("it is a symbolic link");
        if (S_ISDIR(entry.st_mode)) return QStringLiteral("it is a folder");
    }
    return errorText(error);
}

// Why `folder` cannot hold the lock and the socket; empty when it is a folder
// (not a link to one) of this user's that nobody else may read, write or enter.
QString whyNotPrivate(const QString& folder) {
    struct stat entry {};
    if (::lstat(QFile::encodeName(folder).constData(), &entry) != 0) return errorText(errno);
    if (S_ISLNK(entry.st_mode)) return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(entry.st_mode)) return QStringLiteral("it is not a folder");
    if (entry.st_uid != ::geteuid()) return QStringLiteral("it belongs to another user");
    if ((entry.st_mode & 077) != 0)
        return QStringLiteral("others have access to it (mode %1)").arg(entry.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

// Whether the client at the other end has closed its connection. (A client
// that only ends its writing is still there for the answer.)
bool clientHasLeft(QLocalSocket* socket) {
    if (socket->state() != QLocalSocket::ConnectedState) return true;
    pollfd p{int(socket->socketDescriptor()), 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

}  // namespace

QString SingleInstance::privateFolder(QString* problem) {
    // Qt checks the runtime folder too (and makes a private one in the
    // temporary folder when XDG_RUNTIME_DIR is not set), but when it refuses
    // one it answers with none, and it looks through a link; so the answer is
    // checked here once more.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && whyNotPrivate(runtime).isEmpty()) {
        if (problem) problem->clear();
        return runtime;
    }
    // Another account may have taken Qt's name in the shared temporary folder
    // first. A folder of Velmora's own beside it then: mkdir() neither follows
    // a link nor replaces what lies at the path, and whoever made what lies
    // there, it is checked before it is used.
    const QString fallback = QDir::tempPath() + QStringLiteral("/velmora-%1").arg(::geteuid());
    QString reason;
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST)
        reason = errorText(errno);
    else
        reason = whyNotPrivate(fallback);
    if (problem) *problem = reason.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(fallback, reason);
    return reason.isEmpty() ? fallback : QString();
}

QString SingleInstance::socketPathIn(const QString& folder) { return folder + QStringLiteral("/velmora.socket"); }

QString SingleInstance::lockPathIn(const QString& folder) { return folder + QStringLiteral("/velmora.lock"); }

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(QString(), parent) {
    m_folder = privateFolder(&m_folderProblem);
    if (m_folder.isEmpty()) return;
    m_socketPath = socketPathIn(m_folder);
    m_lockPath = lockPathIn(m_folder);
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent) : QObject(parent), m_folder(folder) {
    if (m_folder.isEmpty()) {
        m_folderProblem = QStringLiteral("none was given");
        return;
    }
    m_socketPath = socketPathIn(m_folder);
    m_lockPath = lockPathIn(m_folder);
}

SingleInstance::~SingleInstance() {
    close();
    // Closing the descriptor lets the lock go. The lock file itself stays:
    // removing it would let two starts lock two different files.
    if (m_lockFd >= 0) ::close(m_lockFd);
}

SingleInstance::Lock SingleInstance::unusable(const QString& problem) {
    m_lockProblem = problem;
    return Lock::Unusable;
}

SingleInstance::Lock SingleInstance::tryLock() {
    if (m_lockFd >= 0) return Lock::Taken;
    if (m_folder.isEmpty()) return unusable(QStringLiteral("there is no private folder for it"));
    const QByteArray path = QFile::encodeName(m_lockPath);
    // Never through a link; non-blocking, so that a pipe or a device planted at
    // the path cannot hold the start up (they are refused below). Close-on-exec:
    // a program started from here (git) must not keep the lock.
    Fd file{::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600)};
    if (file.fd < 0) return unusable(openProblem(path, errno));
    struct stat entry {};
    if (::fstat(file.fd, &entry) != 0) return unusable(errorText(errno));
    if (!S_ISREG(entry.st_mode)) return unusable(QStringLiteral("it is not a regular file"));
    // A lock file another user made could be held by that user for ever.
    if (entry.st_uid != ::geteuid()) return unusable(QStringLiteral("it belongs to another user"));
    int rc;
    do {
        rc = ::flock(file.fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            m_lockProblem.clear();
            return Lock::HeldElsewhere;
        }
        return unusable(errorText(errno));
    }
    m_lockFd = std::exchange(file.fd, -1);
    m_lockProblem.clear();
    return Lock::Taken;
}

SingleInstance::Claim SingleInstance::claimSocket(int& listener) {
    const auto failed = [this](const QString& problem) {
        m_socketProblem = problem;
        return Claim::Failed;
    };
    if (m_listenFd >= 0) return Claim::Bound;
    if (m_folder.isEmpty()) return failed(QStringLiteral("there is no private folder for it"));
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address;
    if (!localSocketAddress(m_socketPath, address)) return failed(QStringLiteral("the path is too long"));

    // Without the folder's lock another start may be between its bind and its
    // listen, its socket refusing connections like a stale one: nothing is
    // bound or removed then.
    const FolderGuard guard(m_folder);
    if (!guard.held()) return failed(QStringLiteral("its folder cannot be locked to claim it"));
    // A second try after a stale socket was removed, and one more should the
    // listener have gone between the bind and the check.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Fd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
        if (socket.fd < 0) return failed(errorText(errno));
        // bind() never replaces what lies at the path: it fails instead.
        if (::bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            struct stat entry {};
            // Only the user may connect (the folder is private too).
            if (::lstat(path.constData(), &entry) != 0 || ::chmod(path.constData(), 0600) != 0 ||
                ::listen(socket.fd, SOMAXCONN) != 0) {
                const int error = errno;
                ::unlink(path.constData());  // the socket just bound here, under the folder's lock
                return failed(errorText(error));
            }
            m_socketDevice = entry.st_dev;
            m_socketInode = entry.st_ino;
            m_listenFd = std::exchange(socket.fd, -1);
            m_socketProblem.clear();
            return Claim::Bound;
        }
        if (errno != EADDRINUSE) return failed(errorText(errno));

        struct stat entry {};
        if (::lstat(path.constData(), &entry) != 0) {
            if (errno == ENOENT) continue;  // its listener just removed it
            return failed(errorText(errno));
        }
        if (!S_ISSOCK(entry.st_mode)) return failed(QStringLiteral("something other than a socket lies there"));
        listener = connectTo(m_socketPath);
        if (listener >= 0 || errno == EAGAIN) return Claim::OtherListens;  // EAGAIN: its queue is full
        if (errno == ENOENT) continue;
        if (errno != ECONNREFUSED) return failed(errorText(errno));
        // Nobody listens: a socket left by an instance that crashed. Under the
        // folder's lock no other start binds or removes it meanwhile.
        if (::unlink(path.constData()) != 0 && errno != ENOENT) return failed(errorText(errno));
    }
    return failed(QStringLiteral("it is taken and given up again while this start tries to bind it"));
}

SingleInstance::Role SingleInstance::elect(int patienceMs) {
    if (m_folder.isEmpty()) return Role::Instance;  // no guard: nothing to elect with
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The holder of the lock, or (the lock file being unusable) any start,
        // claims the socket. A start that binds it, or that nobody can be
        // found for (the socket cannot be made), is the instance.
        Fd listener;
        if (tryLock() != Lock::HeldElsewhere && claimSocket(listener.fd) != Claim::OtherListens)
            return Role::Instance;
        // Another start holds the lock or listens on the socket. (A holder of
        // the lock that finds the socket taken has found an instance elected
        // by the socket while the lock file could not be used.) The request
        // goes over the connection the claim made, if any.
        const int left = int(qMax<qint64>(patienceMs - clock.elapsed(), 1));
        switch (listener.fd >= 0 ? toggleOver(listener.fd, left) : requestToggle(m_socketPath, left)) {
        case ToggleResult::Toggled:
            return Role::ToggledRunning;
        case ToggleResult::NoAnswer:
            return Role::NoAnswer;
        case ToggleResult::NotListening:
            break;
        }
        // The holder of the lock has not bound the socket yet, or the instance
        // has just ended: try again.
        if (clock.elapsed() >= patienceMs) return Role::NoAnswer;
        std::this_thread::sleep_for(kRetryPause);
    }
}

bool SingleInstance::startAnswering() {
    if (m_notifier) return true;
    if (m_listenFd < 0) return false;
    // Connections that came before (starts waiting for an answer) are taken
    // as soon as the event loop runs.
    m_notifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::close() {
    delete std::exchange(m_notifier, nullptr);
    if (m_listenFd < 0) return;
    // Removed while this socket still listens: until then no start takes it
    // for stale, so what lies at the path is this socket unless someone else
    // removed it. Without the folder's lock it stays, and the next start
    // replaces it as stale.
    {
        const FolderGuard guard(m_folder);
        const QByteArray path = QFile::encodeName(m_socketPath);
        struct stat entry {};
        if (guard.held() && ::lstat(path.constData(), &entry) == 0 && entry.st_dev == m_socketDevice &&
            entry.st_ino == m_socketInode)
            ::unlink(path.constData());
    }
    ::close(std::exchange(m_listenFd, -1));
}

SingleInstance::ToggleResult SingleInstance::requestToggle(const QString& socketPath, int timeoutMs) {
    Fd socket{connectTo(socketPath)};
    if (socket.fd < 0) return ToggleResult::NotListening;
    return toggleOver(socket.fd, timeoutMs);
}

SingleInstance::ToggleResult SingleInstance::toggleOver(int connection, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    static constexpr char request[] = "toggle\n";
    const ssize_t written = ::send(connection, request, sizeof(request) - 1, MSG_NOSIGNAL);
    if (written != ssize_t(sizeof(request) - 1)) return ToggleResult::NotListening;

    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kMaxLine) {
        if (!waitFor(connection, POLLIN, clock, timeoutMs)) return ToggleResult::NoAnswer;
        char buffer[kMaxLine];
        const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n > 0) {
            answer.append(buffer, n);
            continue;
        }
        // Closed (or reset) before a whole answer came: a listener that ended
        // with the request still queued, or one that dropped it. The server
        // carries a request out only after it has answered it, so it was not.
        if (answer.isEmpty()) return ToggleResult::NotListening;
        break;
    }
    return answer.left(answer.indexOf('\n')).trimmed() == "ok" ? ToggleResult::Toggled : ToggleResult::NoAnswer;
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // none left
            // Out of descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM):
            // the connection stays queued and the notifier would fire again at
            // once. Rest a moment instead; idle clients are dropped meanwhile.
            m_notifier->setEnabled(false);
            QTimer::singleShot(kAcceptPauseMs, this, [this] {
                if (m_notifier) m_notifier->setEnabled(true);
            });
            return;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    const auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A client that sends no line in time holds a descriptor for nothing.
    QTimer::singleShot(kClientPatienceMs, socket, drop);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, drop]() {
        if (!socket->canReadLine()) {
            // A line that never ends is not a request.
            if (socket->bytesAvailable() > kMaxLine) drop();
            return;
        }
        const QByteArray line = socket->readLine(kMaxLine).trimmed();
        if (clientHasLeft(socket)) {
            // A start that gave up waiting has left; its request goes with it.
            drop();
            return;
        }
        if (line == "toggle") {
            socket->write("ok\n");
            Q_EMIT toggleRequested();
        } else {
            socket->write("unknown\n");
        }
        socket->flush();
        socket->disconnectFromServer();
    });
}

}  // namespace velmora
