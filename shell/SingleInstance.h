#pragma once

// One running instance per user. Starts elect the instance with a lock on a file
// in the user's runtime folder (XDG_RUNTIME_DIR, private to the user): the start
// that takes the lock is the instance, and only the instance listens on the
// local socket beside it. The kernel lets the lock go when the process ends, so
// a crash leaves nothing that blocks the next start.
//
// A start that finds the lock taken asks the instance to show or hide its panel
// and leaves; so does `velmora --toggle`, which is how Wayland desktops (no
// global key grab) bind a shortcut to the panel.
//
// Only a lock held by another process means another instance. A lock file that
// cannot be used at all (a folder or a link at its path, a file of another
// user, a pipe) is reported through lockProblem(), and the socket itself elects
// the instance: a start binds it at once, before it builds anything, and
// answers on it once it has launched. A bind refused because someone listens
// there means another instance, which the start toggles (waiting for its
// answer) before it leaves. Nothing at the lock's path is ever removed or
// followed through a link.
//
// The socket is bound without removing what lies at its path. Only a socket
// that refuses connections (left by an instance that crashed) is removed, and
// then the bind is tried once more; anything else at the path is left alone.
// Claiming the socket (bind, the check for a listener, the removal of a stale
// socket, listen) holds a short lock on the runtime folder, so that two starts
// never both see a socket stale and both replace it. An instance removes its
// socket when it stops, while it still listens, so the removal never hits a
// socket of a later start. (QLocalServer is not used to listen: it removes the
// file at its path after it has stopped listening, which could be the socket
// of a start that has taken the path meanwhile.)
//
// Protocol: the client writes one line, "toggle\n"; the server answers "ok\n",
// or "unknown\n" to any other line. The client needs no Qt application object
// (it runs before one exists).

#include <QObject>
#include <QString>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;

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
    // lock, or (the lock being unusable) has bound the socket, or nobody can
    // bind it (listenProblem() says why). `ToggledRunning`: a running instance
    // answered a toggle. `NoAnswer`: another instance holds the lock or the
    // socket but did not answer within `patienceMs`. While a holder of the
    // lock is still starting (not listening yet) the request is retried;
    // should the holder end meanwhile, this start takes the lock after all.
    enum class Role { Instance, ToggledRunning, NoAnswer };
    Role elect(int patienceMs = kStartPatienceMs);

    // Starts answering on the socket, binding it first when elect() has not.
    // `AnotherInstance`: another process holds the lock or listens on the
    // socket. `Failed`: the socket cannot be made; listenProblem() says why.
    enum class Listen { Listening, AnotherInstance, Failed };
    Listen listen();
    bool isListening() const { return m_notifier != nullptr; }
    // Why the socket could not be bound; empty otherwise.
    QString listenProblem() const { return m_listenProblem; }
    // Stops answering and removes the socket (the lock stays held until this
    // object goes).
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
    enum class Claim { Bound, OtherListens, Failed };
    Claim claimSocket();
    Lock unusable(const QString& problem);
    void acceptConnections();
    void serve(QLocalSocket* socket);

    QString m_folder;
    QString m_socketPath;
    QString m_lockPath;
    int m_lockFd = -1;
    QString m_lockProblem;
    // The bound, listening socket and the file it made at m_socketPath.
    int m_listenFd = -1;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    QSocketNotifier* m_notifier = nullptr;
    QString m_listenProblem;
};

}  // namespace velmora
