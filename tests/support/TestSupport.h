#pragma once

// Helpers shared by the tests: a temporary HOME and XDG folders, waiting on the
// event loop, files, a real HTTP server on 127.0.0.1, and a private D-Bus
// session bus.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <ostream>

class QProcess;

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << ']';
}

namespace velmora::test {

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME at fresh
// folders for the life of the object, and reloads the settings. The previous
// values come back on destruction.
class TempEnvironment {
public:
    TempEnvironment();
    ~TempEnvironment();
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }
    // The application's data folder inside dataHome (not created).
    QString dataFolder() const { return dataHome() + QStringLiteral("/velmora"); }

    // A private runtime folder (mode 0700) under root(), as XDG_RUNTIME_DIR for
    // the life of this object; returns its path.
    QString useRuntimeFolder();

    // Sets an environment variable for the life of this object.
    void set(const char* name, const QByteArray& value);
    void unset(const char* name);

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
    void remember(const char* name);
};

// Deadlines. Every wait of a test for something to happen has a deadline that
// is multiplied by one factor, timeScale(): VELMORA_TEST_TIME_SCALE, a positive
// number, or 4 when it is unset. The factor only says how long a test waits
// before it gives up; what the test checks is the same, and a test whose
// awaited thing never happens still fails (after the longer wait). A busy
// machine stretches the work the tests wait for: beside as many busy loops as
// cores, `ctest -j8` ran the web view tests in twice their time, and with a
// load average of 20 to 26 a page load took more than three times as long as
// on an idle machine. 4 leaves room beyond that (the web view tests pass even
// pinned to one CPU beside seven busy loops on it); the deadlines only cost
// time when a test fails, so the default holds for CI and for a busy laptop
// alike. Raise it for slower machines (sanitizers, emulation).
double timeScale();
// `milliseconds` times timeScale(): for a deadline of the test's own, such as
// QProcess::waitForFinished or QTest::qWaitForWindowExposed.
int scaled(int milliseconds);

// Runs the event loop until `done` holds or the deadline (timeoutMs, scaled)
// passes; true when it held.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000);

// Runs the event loop for `milliseconds` (not scaled), and on until every timer
// of the application that was due by then has fired and the events it posted
// have been delivered, however late a busy machine lets this process run. So
// after processEventsFor(N) a timer of N milliseconds or less, started before,
// has had its effect (a coarse timer's within its 5 % slack). It is no wait
// for anything else: work on other threads, other processes or the network is
// awaited with waitFor or the calls below, and "nothing happened" is checked
// after a positive sign that the window of interest is over.
void processEventsFor(int milliseconds);

// A round trip through the event queue: every event and queued call posted to
// this thread before the call has been delivered when it returns (among them
// the results of background work that finished before it).
void processQueuedEvents();

// Waits until the application's thread pools have run every task started so
// far, and the results that they posted have been delivered; tasks started by
// those results are awaited too. The positive sign that no background work of
// the test is still to come. False when the (scaled) deadline passed first.
bool waitForBackgroundWork(int timeoutMs = 15000);

// Runs the built velmora-tool with these arguments and waits for it to end
// (timeoutMs, scaled).
struct ToolRun {
    int exitCode = -1;
    QString out;  // standard output
};
ToolRun runTool(const QStringList& args, int timeoutMs = 60000);

// Runs git with these arguments in `folder` (made when missing) and waits for
// it; fails the test when it does not end well, with git's output.
void git(const QStringList& args, const QString& folder);

// Writes a file, creating its folders. Fails the test on error.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Leaves at `path` what a process that crashed while it listened leaves: a
// local socket file that nobody listens on. False when it cannot be made.
bool leaveStaleSocket(const QString& path);

// How many connections clients have made to the socket listening at `path`,
// whether its listener has accepted them or not (read from /proc/net/unix); -1
// when nobody listens there. A sign that a client has connected to a listener
// that takes nothing yet.
int connectionsTo(const QString& socketPath);

// A local socket that listens at `path` (mode 0777, as anyone could leave one
// in a shared folder) and only records who connects; closed and removed with
// the object.
class RecordingListener {
public:
    explicit RecordingListener(const QString& path);
    ~RecordingListener();
    RecordingListener(const RecordingListener&) = delete;
    RecordingListener& operator=(const RecordingListener&) = delete;

    bool isListening() const { return m_fd >= 0; }
    // The connections made so far (those whose clients have gone included).
    int connections();

private:
    QString m_path;
    int m_fd = -1;
    int m_connections = 0;
};

// A small HTTP/1.1 server on 127.0.0.1, on a thread of its own, for tests of the
// network clients. Each connection gets one answer and is closed.
class LocalHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        int delayMs = 0;                        // wait before answering
        QMap<QByteArray, QByteArray> headers = {};  // extra headers
        bool omitContentLength = false;
        int trickleMs = 0;                      // send the body a byte at a time, this far apart
    };

    LocalHttpServer();
    ~LocalHttpServer();

    // "http://127.0.0.1:PORT"
    QString baseUrl() const;
    quint16 port() const { return m_port; }

    // Answers requests for `path` (without the query) with `response`; other
    // paths get 404.
    void setRoute(const QString& path, Response response);
    void setRoute(const QString& path, int status, const QByteArray& body);
    void removeRoute(const QString& path);

    // Paths requested so far, in order.
    QStringList requests() const;
    int requestCount(const QString& path) const;
    void clearRequests();
    // Bodies of the requests for `path` (as sized by Content-Length), in order.
    QList<QByteArray> requestBodies(const QString& path) const;

private:
    void serve();
    void handle(int client);

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QMap<QString, Response> m_routes;
    QStringList m_requests;
    QList<QPair<QString, QByteArray>> m_bodies;
    std::vector<std::thread> m_workers;
};

// A private D-Bus session bus for the life of the object: dbus-daemon run in
// the foreground as a child of the test (no launcher in between that could
// leave it behind), on a socket in a temporary folder of its own. It is ended
// on destruction (or by stop()), and waited for, so no process or folder of it
// outlives the test.
class SessionBus {
public:
    // Starts the daemon and waits for its address; address() is empty (and the
    // test has failed) when it could not start.
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    QString address() const { return m_address; }
    // The daemon's process id (0 when it did not start) and its socket folder.
    qint64 processId() const { return m_pid; }
    QString folder() const { return m_dir.path(); }

    // Ends the daemon and waits for it; true when it has ended.
    bool stop();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_address;
    qint64 m_pid = 0;
};

// True while a process with this id exists (running, or ended and not yet
// waited for).
bool processExists(qint64 pid);

// Records the addresses that the application asks to open, in place of the
// desktop: QDesktopServices::setUrlHandler(scheme, &recorder, "open").
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace velmora::test
