#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr qint64 kMaxLine = 64;
// Pause between two tries of a start that waits for the instance to listen.
constexpr auto kRetryPause = std::chrono::milliseconds(50);

QString runtimeFolder() {
    // Qt checks that the runtime folder belongs to the user and is private
    // (creating a private one when XDG_RUNTIME_DIR is not set).
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    return runtime;
}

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

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() {
    m_server.close();
    // Closing the descriptor lets the lock go. The lock file itself stays:
    // removing it would let two starts lock two different files.
    if (m_lockFd >= 0) ::close(m_lockFd);
}

QString SingleInstance::socketPath() { return runtimeFolder() + QStringLiteral("/velmora.socket"); }

QString SingleInstance::lockPath() { return runtimeFolder() + QStringLiteral("/velmora.lock"); }

bool SingleInstance::tryLock() {
    if (m_lockFd >= 0) return true;
    // Close-on-exec: a program started from here (git) must not keep the lock.
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

SingleInstance::Role SingleInstance::elect(int patienceMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (tryLock()) return Role::Instance;
        const int left = int(qMax<qint64>(patienceMs - clock.elapsed(), 1));
        switch (requestToggle(left)) {
        case ToggleResult::Toggled:
            return Role::ToggledRunning;
        case ToggleResult::NoAnswer:
            return Role::NoAnswer;
        case ToggleResult::NotListening:
            break;
        }
        if (clock.elapsed() >= patienceMs) return Role::NoAnswer;
        std::this_thread::sleep_for(kRetryPause);
    }
}

bool SingleInstance::listen() {
    if (m_server.isListening()) return true;
    if (!tryLock()) return false;
    // Holding the lock, nobody else listens there: any file at the path is a
    // socket left by an instance that ended without removing it.
    const QString path = socketPath();
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

void SingleInstance::close() { m_server.close(); }

SingleInstance::ToggleResult SingleInstance::requestToggle(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path))) return ToggleResult::NotListening;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    Fd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return ToggleResult::NotListening;
    // A local connect completes at once: refused or missing means nobody listens.
    int rc;
    do {
        rc = ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return ToggleResult::NotListening;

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
