#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>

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
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof(address.sun_path))) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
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

// A short exclusive lock on the runtime folder, held while a start claims the
// socket. The folder is the user's own and private, so nothing can be planted
// in its place. Should the lock not come (another program holding the folder
// for long, a file system without locks), the claim goes on without it.
class FolderGuard {
public:
    explicit FolderGuard(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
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

}  // namespace

QString SingleInstance::runtimeFolder() {
    // Qt checks that the runtime folder belongs to the user and is private
    // (creating a private one when XDG_RUNTIME_DIR is not set).
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    return runtime;
}

QString SingleInstance::socketPathIn(const QString& folder) { return folder + QStringLiteral("/velmora.socket"); }

QString SingleInstance::lockPathIn(const QString& folder) { return folder + QStringLiteral("/velmora.lock"); }

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(runtimeFolder(), parent) {}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder), m_socketPath(socketPathIn(folder)), m_lockPath(lockPathIn(folder)) {}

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

SingleInstance::Claim SingleInstance::claimSocket() {
    const auto failed = [this](const QString& problem) {
        m_listenProblem = problem;
        return Claim::Failed;
    };
    if (m_listenFd >= 0) return Claim::Bound;
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path))) return failed(QStringLiteral("the path is too long"));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    FolderGuard guard(m_folder);
    // A second try after a stale socket was removed, and one more should the
    // listener have gone between the bind and the check.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Fd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
        if (socket.fd < 0) return failed(errorText(errno));
        // bind() never replaces what lies at the path: it fails instead.
        if (::bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            struct stat entry {};
            // Only the user may connect (the runtime folder is private too).
            if (::lstat(path.constData(), &entry) != 0 || ::chmod(path.constData(), 0600) != 0 ||
                ::listen(socket.fd, SOMAXCONN) != 0) {
                const int error = errno;
                ::unlink(path.constData());
                return failed(errorText(error));
            }
            m_socketDevice = entry.st_dev;
            m_socketInode = entry.st_ino;
            m_listenFd = std::exchange(socket.fd, -1);
            m_listenProblem.clear();
            return Claim::Bound;
        }
        if (errno != EADDRINUSE) return failed(errorText(errno));

        struct stat entry {};
        if (::lstat(path.constData(), &entry) != 0) {
            if (errno == ENOENT) continue;  // its listener just removed it
            return failed(errorText(errno));
        }
        if (!S_ISSOCK(entry.st_mode)) return failed(QStringLiteral("something other than a socket lies there"));
        Fd other{connectTo(m_socketPath)};
        if (other.fd >= 0 || errno == EAGAIN) return Claim::OtherListens;  // EAGAIN: its queue is full
        if (errno == ENOENT) continue;
        if (errno != ECONNREFUSED) return failed(errorText(errno));
        // Nobody listens: a socket left by an instance that crashed. Under the
        // folder's lock no other start binds or removes it meanwhile.
        if (::unlink(path.constData()) != 0 && errno != ENOENT) return failed(errorText(errno));
    }
    return failed(QStringLiteral("it is taken and given up again while this start tries to bind it"));
}

SingleInstance::Role SingleInstance::elect(int patienceMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const Lock lock = tryLock();
        if (lock == Lock::Taken) return Role::Instance;
        if (lock == Lock::Unusable) {
            // Without the lock the socket elects: the start that binds it is
            // the instance. When nobody can bind it, nobody can be found there
            // either, and the start runs.
            if (claimSocket() != Claim::OtherListens) return Role::Instance;
        }
        const int left = int(qMax<qint64>(patienceMs - clock.elapsed(), 1));
        switch (requestToggle(m_socketPath, left)) {
        case ToggleResult::Toggled:
            return Role::ToggledRunning;
        case ToggleResult::NoAnswer:
            return Role::NoAnswer;
        case ToggleResult::NotListening:
            break;
        }
        // The holder of the lock does not listen yet, or the listener has just
        // gone: try again.
        if (clock.elapsed() >= patienceMs) return Role::NoAnswer;
        std::this_thread::sleep_for(kRetryPause);
    }
}

SingleInstance::Listen SingleInstance::listen() {
    if (isListening()) return Listen::Listening;
    if (m_listenFd < 0) {
        if (tryLock() == Lock::HeldElsewhere) return Listen::AnotherInstance;
        switch (claimSocket()) {
        case Claim::Bound:
            break;
        case Claim::OtherListens:
            return Listen::AnotherInstance;
        case Claim::Failed:
            return Listen::Failed;
        }
    }
    // Connections that came before (starts waiting for an answer) are taken
    // as soon as the event loop runs.
    m_notifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return Listen::Listening;
}

void SingleInstance::close() {
    delete std::exchange(m_notifier, nullptr);
    if (m_listenFd < 0) return;
    // Removed while this socket still listens: until then no start takes it
    // for stale, so what lies at the path is this socket unless someone else
    // removed it.
    const QByteArray path = QFile::encodeName(m_socketPath);
    struct stat entry {};
    if (::lstat(path.constData(), &entry) == 0 && entry.st_dev == m_socketDevice && entry.st_ino == m_socketInode)
        ::unlink(path.constData());
    ::close(std::exchange(m_listenFd, -1));
}

SingleInstance::ToggleResult SingleInstance::requestToggle(const QString& socketPath, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    Fd socket{connectTo(socketPath)};
    if (socket.fd < 0) return ToggleResult::NotListening;

    static constexpr char request[] = "toggle\n";
    const ssize_t written = ::send(socket.fd, request, sizeof(request) - 1, MSG_NOSIGNAL);
    if (written != ssize_t(sizeof(request) - 1)) return ToggleResult::NotListening;

    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kMaxLine) {
        if (!waitFor(socket.fd, POLLIN, clock, timeoutMs)) return ToggleResult::NoAnswer;
        char buffer[kMaxLine];
        const ssize_t n = ::recv(socket.fd, buffer, sizeof(buffer), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        answer.append(buffer, n);
    }
    return answer.left(answer.indexOf('\n')).trimmed() == "ok" ? ToggleResult::Toggled : ToggleResult::NoAnswer;
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none left (EAGAIN)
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
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
        if (!socket->canReadLine()) {
            // A line that never ends is not a request.
            if (socket->bytesAvailable() > kMaxLine) socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(kMaxLine).trimmed();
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
