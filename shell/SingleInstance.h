#pragma once

// One running instance per user. Starts elect the instance with a lock on a file
// in the user's runtime folder (XDG_RUNTIME_DIR, private to the user): the start
// that takes the lock is the instance, and only the instance listens on the
// local socket beside it. The kernel lets the lock go when the process ends, so
// a crash leaves nothing that blocks the next start; a socket file left behind
// is replaced by the next holder of the lock.
//
// A start that finds the lock taken asks the instance to show or hide its panel
// and leaves; so does `velmora --toggle`, which is how Wayland desktops (no
// global key grab) bind a shortcut to the panel.
//
// Protocol: the client writes one line, "toggle\n"; the server answers "ok\n".
// The client needs no Qt application object (it runs before one exists).

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace velmora {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's and the lock file's full paths for this user.
    static QString socketPath();
    static QString lockPath();

    // Takes the instance lock without waiting; true when this object holds it
    // (also when it already did).
    bool tryLock();
    bool holdsLock() const { return m_lockFd >= 0; }

    // What a start does before anything else. `Instance`: this start holds the
    // lock and is the one instance. `ToggledRunning`: another instance holds it
    // and answered a toggle. `NoAnswer`: another instance holds the lock but did
    // not answer within `patienceMs`. While the holder is still starting (not
    // listening yet) the request is retried; should the holder end meanwhile,
    // this start takes the lock after all.
    enum class Role { Instance, ToggledRunning, NoAnswer };
    Role elect(int patienceMs = kStartPatienceMs);

    // Starts listening; needs the lock (taken here when free). False when
    // another instance holds the lock or the socket cannot be made.
    bool listen();
    bool isListening() const { return m_server.isListening(); }
    // Stops answering (the lock stays held until this object goes).
    void close();

    // Asks the running instance to toggle its panel. `NotListening`: nobody
    // listens on the socket. `NoAnswer`: the request went out but no "ok" came
    // back in time; it is not sent again, since it may still be carried out.
    enum class ToggleResult { Toggled, NotListening, NoAnswer };
    static ToggleResult requestToggle(int timeoutMs = 2000);
    static bool sendToggle(int timeoutMs = 2000) { return requestToggle(timeoutMs) == ToggleResult::Toggled; }

    // How long a losing start waits for the instance to listen and answer.
    static constexpr int kStartPatienceMs = 15000;

Q_SIGNALS:
    void toggleRequested();

private:
    void onNewConnection();
    QLocalServer m_server;
    int m_lockFd = -1;
};

}  // namespace velmora
