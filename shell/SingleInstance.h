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
// Only a lock held by another process means another instance. A lock file that
// cannot be used at all (a folder or a link at its path, a file of another
// user, a folder without write access) is reported through lockProblem(), and
// the start runs without the election: it still asks a listening instance to
// toggle first, and starts when nobody listens. Nothing at the lock's path is
// ever removed or followed through a link.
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
    // The instance of this user: socket and lock in runtimeFolder(), read once here.
    explicit SingleInstance(QObject* parent = nullptr);
    // The same with the socket and the lock in `folder`.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder, or the temporary folder when there is none. Qt
    // may warn each time it is asked (a missing XDG_RUNTIME_DIR): ask once.
    static QString runtimeFolder();
    static QString socketPathIn(const QString& folder);
    static QString lockPathIn(const QString& folder);

    QString socketPath() const { return m_socketPath; }
    QString lockPath() const { return m_lockPath; }

    // Takes the instance lock without waiting. `Taken`: this object holds it
    // (also when it already did). `HeldElsewhere`: another process holds it.
    // `Unusable`: the lock file cannot be opened or locked; lockProblem() says why.
    enum class Lock { Taken, HeldElsewhere, Unusable };
    Lock tryLock();
    bool holdsLock() const { return m_lockFd >= 0; }
    // Why the last tryLock() found the lock file unusable; empty otherwise.
    QString lockProblem() const { return m_lockProblem; }

    // What a start does before anything else. `Instance`: this start holds the
    // lock and is the one instance, or the lock is unusable and nobody listens
    // (lockProblem() is then set). `ToggledRunning`: a running instance answered
    // a toggle. `NoAnswer`: another instance holds the lock (or, without a
    // usable lock, accepted the request) but did not answer within
    // `patienceMs`. While the holder is still starting (not listening yet) the
    // request is retried; should the holder end meanwhile, this start takes the
    // lock after all.
    enum class Role { Instance, ToggledRunning, NoAnswer };
    Role elect(int patienceMs = kStartPatienceMs);

    // Starts listening. Needs the lock (taken here when free); without a usable
    // lock, listens unless another process already does. False when another
    // instance holds the lock or listens, or the socket cannot be made.
    bool listen();
    bool isListening() const { return m_server.isListening(); }
    // Stops answering (the lock stays held until this object goes).
    void close();

    // Asks the instance listening on `socketPath` to toggle its panel.
    // `NotListening`: nobody listens there. `NoAnswer`: the request went out but
    // no "ok" came back in time; it is not sent again, since it may still be
    // carried out.
    enum class ToggleResult { Toggled, NotListening, NoAnswer };
    static ToggleResult requestToggle(const QString& socketPath, int timeoutMs = 2000);

    // How long a losing start waits for the instance to listen and answer.
    static constexpr int kStartPatienceMs = 15000;

Q_SIGNALS:
    void toggleRequested();

private:
    Lock unusable(const QString& problem);
    void onNewConnection();

    QString m_socketPath;
    QString m_lockPath;
    QLocalServer m_server;
    int m_lockFd = -1;
    QString m_lockProblem;
};

}  // namespace velmora
