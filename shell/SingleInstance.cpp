#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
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

// Connects a local stream socket to `path`; -1 when nobody listens there. A
// local connect completes at once: refused or missing means nobody listens.
int connectTo(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof(address.sun_path))) return -1;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    Fd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return -1;
    int rc;
    do {
        rc = ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? std::exchange(socket.fd, -1) : -1;
}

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
    : QObject(parent), m_socketPath(socketPathIn(folder)), m_lockPath(lockPathIn(folder)) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() {
    m_server.close();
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

SingleInstance::Role SingleInstance::elect(int patienceMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const Lock lock = tryLock();
        if (lock == Lock::Taken) return Role::Instance;
        const int left = int(qMax<qint64>(patienceMs - clock.elapsed(), 1));
        switch (requestToggle(m_socketPath, left)) {
        case ToggleResult::Toggled:
            return Role::ToggledRunning;
        case ToggleResult::NoAnswer:
            return Role::NoAnswer;
        case ToggleResult::NotListening:
            break;
        }
        // Without a usable lock there is no holder to wait for: nobody listens,
        // so this start runs.
        if (lock == Lock::Unusable) return Role::Instance;
        if (clock.elapsed() >= patienceMs) return Role::NoAnswer;
        std::this_thread::sleep_for(kRetryPause);
    }
}

bool SingleInstance::listen() {
    if (m_server.isListening()) return true;
    switch (tryLock()) {
    case Lock::Taken:
        break;
    case Lock::HeldElsewhere:
        return false;
    case Lock::Unusable: {
        // Without the lock, a socket someone listens on belongs to another
        // start and is left alone.
        Fd other{connectTo(m_socketPath)};
        if (other.fd >= 0) return false;
        break;
    }
    }
    // Nobody else listens there: any file at the path is a socket left by an
    // instance that ended without removing it.
    QLocalServer::removeServer(m_socketPath);
    return m_server.listen(m_socketPath);
}

void SingleInstance::close() { m_server.close(); }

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
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, n);
    }
    return answer.left(answer.indexOf('\n')).trimmed() == "ok" ? ToggleResult::Toggled : ToggleResult::NoAnswer;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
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
}

}  // namespace velmora
