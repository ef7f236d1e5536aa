#pragma once

// Helpers shared by the tests: a temporary HOME and XDG folders, waiting on the
// event loop, files, and a real HTTP server on 127.0.0.1.

#include <QByteArray>
#include <QMap>
#include <QString>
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

    // Sets an environment variable for the life of this object.
    void set(const char* name, const QByteArray& value);
    void unset(const char* name);

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
    void remember(const char* name);
};

// Runs the event loop until `done` holds or the time runs out; true when it held.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000);
// Runs the event loop for a while.
void processEventsFor(int milliseconds);

// Runs the built velmora-tool with these arguments and waits for it to end.
struct ToolRun {
    int exitCode = -1;
    QString out;  // standard output
};
ToolRun runTool(const QStringList& args, int timeoutMs = 60000);

// Writes a file, creating its folders. Fails the test on error.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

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

}  // namespace velmora::test
