/*
 * Implements the shared test helpers: environment overrides that are undone in reverse, deadlines
 * stretched by one factor, waits on the event loop, runners for child processes, probes of local
 * sockets and a threaded HTTP server on the loopback address. TempEnvironment makes every change
 * through set or unset, which record the first earlier value and reload Settings. Every wait takes
 * its deadline from scaled(), which reads timeScale() once per process. LocalHttpServer shares its
 * routes, request log and worker list under one mutex between the test thread, its accept thread
 * and one thread per connection.
 */
#include "TestSupport.h"

#include "Async.h"
#include "LocalSocketAddress.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace velmora::test {

// The folders exist before the variables point at them, so each Settings::reload in set finds real
// paths; the cache folder is only named here, not created.
TempEnvironment::TempEnvironment() {
    EXPECT_TRUE(m_dir.isValid());
    QDir().mkpath(home());
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    set("HOME", home().toUtf8());
    set("XDG_DATA_HOME", dataHome().toUtf8());
    set("XDG_CONFIG_HOME", configHome().toUtf8());
    set("XDG_CACHE_HOME", (root() + QStringLiteral("/cache")).toUtf8());
    Settings::reload();
}

TempEnvironment::~TempEnvironment() {
    // Walking backwards and restoring each saved entry returns every touched variable to its state
    // before this object, removing those that were unset then.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
    Settings::reload();
}

// Only the first change of a name is saved; later calls return early, so a second set cannot
// replace the original value with a test value. A variable that is set but empty is saved as an
// empty array, which differs from nullopt for an unset one.
void TempEnvironment::remember(const char* name) {
    for (const auto& s : m_saved)
        if (s.first == name) return;
    if (qEnvironmentVariableIsSet(name))
        m_saved.emplace_back(QByteArray(name), qgetenv(name));
    else
        m_saved.emplace_back(QByteArray(name), std::nullopt);
}

QString TempEnvironment::useRuntimeFolder() {
    const QString runtime = root() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // Owner-only rights (0700), the mode expected of an XDG runtime folder.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set("XDG_RUNTIME_DIR", runtime.toUtf8());
    return runtime;
}

// Reloading after every change lets code that reads Settings see the new environment without a
// separate call.
void TempEnvironment::set(const char* name, const QByteArray& value) {
    remember(name);
    qputenv(name, value);
    Settings::reload();
}

void TempEnvironment::unset(const char* name) {
    remember(name);
    qunsetenv(name);
    Settings::reload();
}

// Parsed on the first call and kept in a function-local static, so the factor stays fixed for the
// whole run. An empty, non-numeric, infinite, zero or negative value falls back to 4; only a
// non-empty value that is rejected prints a warning.
double timeScale() {
    static const double scale = [] {
        constexpr double kDefault = 4.0;
        const QByteArray text = qgetenv("VELMORA_TEST_TIME_SCALE").trimmed();
        if (text.isEmpty()) return kDefault;
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok && std::isfinite(value) && value > 0) return value;
        std::fprintf(stderr, "VELMORA_TEST_TIME_SCALE=%s is not a positive number; using %g\n", text.constData(),
                     kDefault);
        return kDefault;
    }();
    return scale;
}

// Rounds up, so a small positive wait never shrinks to 0: with factor 4, 15000 gives 60000; with
// 0.1, 3 gives ceil(0.3) = 1. Products at or above INT_MAX are clamped rather than converted.
int scaled(int milliseconds) {
    const double value = std::ceil(milliseconds * timeScale());
    return value >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

// The condition is tested before each round and once more after the last round of events before
// the deadline ends the wait. Each round handles up to 20 ms of events and sleeps 1 ms, so an idle
// loop does not spin.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(scaled(timeoutMs));
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void processEventsFor(int milliseconds) {
    // A precise timer of our own: the dispatcher fires due timers in the order
    // of their due times, so by the time it has fired, every timer due before
    // it has fired too, even when this process was not scheduled for a while.
    auto fired = std::make_shared<bool>(false);
    // Negative durations are clamped to 0; the timer is parented to the application object, so it
    // fires on the main thread's loop that is run below.
    QTimer::singleShot(std::max(milliseconds, 0), Qt::PreciseTimer, QCoreApplication::instance(),
                       [fired] { *fired = true; });
    while (!*fired) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!*fired) QThread::msleep(1);
    }
    // Handlers of the timers that fired may have posted events; the round trip delivers them
    // before returning.
    processQueuedEvents();
}

void processQueuedEvents() {
    // Posted events are delivered in the order they were posted.
    auto delivered = std::make_shared<bool>(false);
    // Queues a marker call behind everything already posted; once it has run, every earlier post
    // has been delivered.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [delivered] { *delivered = true; }, Qt::QueuedConnection);
    // Fails the test instead of hanging when the marker is never reached (60 s with the default
    // factor of 4).
    QDeadlineTimer deadline(scaled(15000));
    while (!*delivered) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the event queue was not worked through";
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

bool waitForBackgroundWork(int timeoutMs) {
    QDeadlineTimer deadline(scaled(timeoutMs));
    // Idle only when none of the three pools has an active thread at the moment of the check.
    const auto idle = [] {
        for (QThreadPool* pool : {async::computePool(), async::blockingPool(), QThreadPool::globalInstance()})
            if (pool->activeThreadCount() > 0) return false;
        return true;
    };
    // Results delivered on this thread may start further work: idle twice in a
    // row, with the queue worked through in between.
    for (int quiet = 0; quiet < 2;) {
        while (!idle()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        processQueuedEvents();
        // A busy check after the round trip resets the count to 0, so the loop ends only after two
        // consecutive idle checks, each following a drained queue; the round trip itself uses its
        // own deadline.
        quiet = idle() ? quiet + 1 : 0;
    }
    return true;
}

// A timeout is recorded as a test failure but the function still returns the exit code and output
// that QProcess holds at that point; standard error is not captured.
ToolRun runTool(const QStringList& args, int timeoutMs) {
    QProcess process;
    process.start(QStringLiteral(VELMORA_TOOL_PATH), args);
    EXPECT_TRUE(process.waitForFinished(scaled(timeoutMs))) << "velmora-tool " << args.join(' ').toStdString();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// Merged channels put both standard output and error into the failure message; the folder is made
// first so the command can run where nothing exists yet.
void git(const QStringList& args, const QString& folder) {
    QDir().mkpath(folder);
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/git"), args);
    if (!p.waitForFinished(scaled(60000))) {
        ADD_FAILURE() << "git " << args.join(QLatin1Char(' ')).toStdString() << " did not end";
        return;
    }
    EXPECT_EQ(p.exitCode(), 0) << "git " << args.join(QLatin1Char(' ')).toStdString() << ": "
                               << p.readAll().toStdString();
}

// --print-address makes the daemon write its bus address as the first line of standard output;
// unix:dir= places its socket in the private temporary folder. When starting fails, m_pid stays 0
// and the address stays empty.
SessionBus::SessionBus() {
    EXPECT_TRUE(m_dir.isValid());
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                      QStringLiteral("--address=unix:dir=") + m_dir.path()});
    if (!m_process->waitForStarted(scaled(30000))) {
        ADD_FAILURE() << "dbus-daemon did not start: " << m_process->errorString().toStdString();
        return;
    }
    m_pid = m_process->processId();
    QDeadlineTimer deadline(scaled(10000));
    // Waits for a whole line, not just any bytes, and gives up when the daemon exits or the
    // deadline passes; the wait is clamped to at least 1 ms, since the remaining time reaches 0 at
    // the deadline.
    while (!m_process->canReadLine() && m_process->state() == QProcess::Running && !deadline.hasExpired())
        m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    if (m_process->canReadLine()) m_address = QString::fromUtf8(m_process->readLine()).trimmed();
    if (m_address.isEmpty())
        ADD_FAILURE() << "dbus-daemon gave no address: " << m_process->readAllStandardError().toStdString();
}

SessionBus::~SessionBus() { stop(); }

// Returns true at once when the daemon never started or has already ended, so the destructor after
// an explicit stop does nothing. terminate sends SIGTERM with a grace period; kill follows only if
// that wait fails.
bool SessionBus::stop() {
    if (!m_process || m_process->state() == QProcess::NotRunning) return true;
    m_process->terminate();
    if (!m_process->waitForFinished(scaled(5000))) {
        m_process->kill();
        m_process->waitForFinished(scaled(5000));
    }
    const bool ended = m_process->state() == QProcess::NotRunning;
    EXPECT_TRUE(ended) << "dbus-daemon " << m_pid << " did not end";
    return ended;
}

// Signal 0 sends nothing and only tests for the process; EPERM means it exists under another user.
// Ids of 0 or below are refused, since kill treats them as process groups.
bool processExists(qint64 pid) {
    if (pid <= 0) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A failing ASSERT here returns from this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A missing or unreadable file gives an empty array, just as an empty file does.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// bind refuses a path where a file already exists, so the function then returns false.
bool leaveStaleSocket(const QString& path) {
    sockaddr_un address;
    if (!localSocketAddress(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                      ::listen(fd, 1) == 0;
    ::close(fd);  // the file stays, and connecting to it is refused
    return made;
}

int connectionsTo(const QString& socketPath) {
    // Lines "Num RefCount Protocol Flags Type St Inode Path". The server's end
    // of each connection carries the listener's path too; the listener alone
    // has the flag __SO_ACCEPTCON (00010000).
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly)) return -1;
    const QByteArray path = QFile::encodeName(socketPath);
    bool listening = false;
    int count = 0;
    // simplified() collapses runs of spaces before splitting; lines with fewer than eight fields
    // have no path and are skipped. For example, one listener line and two other lines with the
    // path give 2; the same lines without a listener give -1.
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields.at(7) != path) continue;
        if (fields.at(3) == "00010000")
            listening = true;
        else
            ++count;
    }
    return listening ? count : -1;
}

RecordingListener::RecordingListener(const QString& path) : m_path(path) {
    sockaddr_un address;
    if (!localSocketAddress(path, address)) return;
    // Non-blocking, so accept4 in connections() returns as soon as the backlog is empty instead of
    // waiting.
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) return;
    // Any failing step closes the descriptor and leaves m_fd at -1, so isListening() reports
    // false.
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(QFile::encodeName(path).constData(), 0777) != 0 || ::listen(m_fd, 64) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// The file is removed only when the constructor succeeded.
RecordingListener::~RecordingListener() {
    if (m_fd < 0) return;
    ::close(m_fd);
    QFile::remove(m_path);
}

// Accepts and closes each pending connection and counts it, stopping at the first failed accept
// (an empty backlog on this non-blocking socket). The count accumulates across calls; with m_fd at
// -1 it stays 0.
int RecordingListener::connections() {
    for (;;) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) break;
        ::close(client);
        ++m_connections;
    }
    return m_connections;
}

// ---------------------------------------------------------------------------

LocalHttpServer::LocalHttpServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listener, 64) != 0) {
        ADD_FAILURE() << "cannot listen on 127.0.0.1";
        return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // The accept thread starts only after bind and listen succeeded; otherwise m_port stays 0 and
    // no thread runs.
    m_thread = std::thread([this] { serve(); });
}

// Joining the accept thread first means no worker can be added after the swap below; the flag also
// cuts short the delays and trickling of running workers.
LocalHttpServer::~LocalHttpServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listener);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out under the lock and joined outside it, because the workers take the same
        // mutex in handle.
        workers.swap(m_workers);
    }
    for (auto& w : workers)
        if (w.joinable()) w.join();
}

QString LocalHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void LocalHttpServer::setRoute(const QString& path, Response response) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(response);
}

void LocalHttpServer::setRoute(const QString& path, int status, const QByteArray& body) {
    Response r;
    r.status = status;
    r.body = body;
    setRoute(path, r);
}

void LocalHttpServer::removeRoute(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_routes.remove(path);
}

// Bodies are recorded only for requests that carried a non-empty one, so bodiless requests for the
// path add nothing.
QList<QByteArray> LocalHttpServer::requestBodies(const QString& path) const {
    std::lock_guard lock(m_mutex);
    QList<QByteArray> out;
    for (const auto& entry : m_bodies)
        if (entry.first == path) out.append(entry.second);
    return out;
}

QStringList LocalHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int LocalHttpServer::requestCount(const QString& path) const {
    std::lock_guard lock(m_mutex);
    return int(m_requests.count(path));
}

// Only the path log is cleared; the recorded bodies stay.
void LocalHttpServer::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// The 50 ms poll timeout bounds how long the loop takes to notice m_stop; each accepted client
// gets its own thread, kept for the destructor to join.
void LocalHttpServer::serve() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, client] { handle(client); });
    }
}

// Statuses not listed get the generic phrase.
static const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

void LocalHttpServer::handle(int client) {
    QByteArray request;
    char buffer[4096];
    // Reads until the blank line that ends the headers; each wait is limited to 5 s times the
    // factor, and a timeout or a closed peer stops reading with what has arrived.
    while (!request.contains("\r\n\r\n")) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, scaled(5000)) <= 0) break;
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, n);
    }
    // The body, when the request announces one.
    const qsizetype headerEnd = request.indexOf("\r\n\r\n");
    qsizetype bodyLength = 0;
    if (headerEnd >= 0) {
        for (const QByteArray& header : request.left(headerEnd).split('\n')) {
            const QByteArray h = header.trimmed();
            // The header name is matched case-insensitively, and mid(15) skips the 15 characters
            // of "content-length:". A later header overrides an earlier one; an unparsable value
            // gives 0.
            if (h.toLower().startsWith("content-length:")) bodyLength = h.mid(15).trimmed().toLongLong();
        }
        // Reads on until the bytes after the blank line reach the announced length: with the
        // header ending at offset 100 and a length of 10, the request needs 114 bytes.
        while (request.size() - (headerEnd + 4) < bodyLength) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, scaled(5000)) <= 0) break;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, n);
        }
    }
    // mid drops any bytes beyond Content-Length; without complete headers there is no body.
    const QByteArray requestBody = headerEnd >= 0 ? request.mid(headerEnd + 4, bodyLength) : QByteArray();
    const QByteArray line = request.left(request.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    // The second field of the request line is the target, with the query dropped so routes match
    // on the path: GET /a?x=1 is logged and routed as /a.
    QString path = parts.size() >= 2 ? QString::fromUtf8(parts[1]) : QString();
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    if (q >= 0) path.truncate(q);

    Response response;
    bool found = false;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(path);
        if (!requestBody.isEmpty()) m_bodies.append({path, requestBody});
        auto it = m_routes.constFind(path);
        if (it != m_routes.constEnd()) {
            response = *it;
            found = true;
        }
    }
    if (!found) {
        response.status = 404;
        response.body = "not found";
    }
    // Waits in 10 ms steps, checking m_stop between them, so a delay of 15 ms lasts about 20 ms.
    for (int waited = 0; waited < response.delayMs && !m_stop; waited += 10) QThread::msleep(10);

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    // Without Content-Length, the client can only find the end of the body when the connection
    // closes.
    if (!response.omitContentLength) out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (auto it = response.headers.constBegin(); it != response.headers.constEnd(); ++it)
        out += it.key() + ": " + it.value() + "\r\n";
    out += "Connection: close\r\n\r\n";
    // 204 and 304 answers never carry the body, although the Content-Length header still gives the
    // route's body size unless it is omitted.
    const bool withBody = response.status != 304 && response.status != 204;
    if (withBody && response.trickleMs <= 0) out += response.body;
    qsizetype sent = 0;
    while (sent < out.size()) {
        // MSG_NOSIGNAL turns a write to a departed client into an error instead of SIGPIPE; the
        // loop covers partial sends.
        ssize_t n = ::send(client, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
    }
    if (withBody && response.trickleMs > 0) {
        // Every byte, including the last, is followed by the full wait, unless m_stop is set.
        for (qsizetype i = 0; i < response.body.size() && !m_stop; ++i) {
            if (::send(client, response.body.constData() + i, 1, MSG_NOSIGNAL) <= 0) break;
            for (int waited = 0; waited < response.trickleMs && !m_stop; waited += 10) QThread::msleep(10);
        }
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
}

}  // namespace velmora::test
