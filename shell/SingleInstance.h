#pragma once

// One running instance per user. Starts elect the instance with a lock on a file
// in a folder of the user's own that nobody else can write (privateFolder()):
// the start that takes the lock is the instance. The kernel lets the lock go
// when the process ends, so a crash leaves nothing that blocks the next start.
//
// The instance claims the local socket beside the lock at once, in the
// election, before it builds anything: it binds the socket and listens, so
// that the starts that come meanwhile queue up there, and it answers them once
// it has launched (startAnswering()). A start that finds the lock taken, or
// the socket claimed, asks the instance to show or hide its panel and leaves;
// so does `velmora --toggle`, which is how Wayland desktops (no global key
// grab) bind a shortcut to the panel. A start whose request is cut off without
// an answer (the instance ended before it answered) runs the election again, so
// whatever ends, one of the waiting starts runs.
//
// Only a lock held by another process means another instance. A lock file that
// cannot be used at all (a folder or a link at its path, a file of another
// user, a pipe) is reported through lockProblem(), and the socket alone elects
// the instance: the start that binds it runs. Nothing at the lock's path is
// ever removed or followed through a link.
//
// The socket is bound without removing what lies at its path. Only a socket
// that refuses connections (left by an instance that crashed) is removed, and
// then the bind is tried once more; anything else at the path is left alone.
// Claiming the socket (bind, the check for a listener, the removal of a stale
// socket, listen) holds a short lock on the folder, so that two starts never
// both see a socket stale and both replace it; without that lock a start
// neither binds nor removes anything. An instance removes its socket when it
// stops, while it still listens, so the removal never hits a socket of a later
// start. (QLocalServer is not used to listen: it removes the file at its path
// after it has stopped listening, which could be the socket of a start that
// has taken the path meanwhile.)
//
// When no private folder can be had, a start runs without any of this: it
// neither locks, nor binds, nor connects anywhere.
//
// Protocol: the client writes one line, "toggle\n"; the server answers "ok\n",
// or "unknown\n" to any other line, and drops a client that has sent no line
// within kClientPatienceMs. The client needs no Qt application object (it runs
// before one exists).

#include <QObject>
#include <QString>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;

namespace velmora {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The instance of this user: socket and lock in privateFolder(), read once here.
    explicit SingleInstance(QObject* parent = nullptr);
    // The same with the socket and the lock in `folder`, which the caller has
    // made sure is private. An empty folder: no single-instance guard.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The folder for the lock and the socket: the user's runtime folder
    // (XDG_RUNTIME_DIR, or the one Qt makes in the temporary folder) when it
    // is a folder, not a link, of this user's with no access for anyone else;
    // otherwise <temp>/velmora-<uid>, made private when missing and checked
    // the same way. Empty when neither will do; `problem` then says why. Qt
    // may warn each time it is asked (a missing XDG_RUNTIME_DIR): ask once.
    static QString privateFolder(QString* problem = nullptr);
    static QString socketPathIn(const QString& folder);
    static QString lockPathIn(const QString& folder);

    // Empty when there is no private folder (folderProblem() says why).
    QString folder() const { return m_folder; }
    QString folderProblem() const { return m_folderProblem; }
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

    // What a start does before anything else. `Instance`: this start runs. It
    // has claimed the socket (ownsSocket()) unless the socket cannot be made
    // (socketProblem() says why), and holds the lock unless the lock file is
    // unusable; with neither, or without a private folder, nothing keeps other
    // starts from running beside it (isGuarded()). `ToggledRunning`: a running
    // instance answered a toggle. `NoAnswer`: another instance holds the lock
    // or the socket but did not answer within `patienceMs`. While a holder of
    // the lock has not bound the socket yet, the request is retried; should
    // the instance end before it answers, the election runs again.
    enum class Role { Instance, ToggledRunning, NoAnswer };
    Role elect(int patienceMs = kStartPatienceMs);

    // Whether this object has bound the socket and listens on it: requests
    // queue up there until startAnswering().
    bool ownsSocket() const { return m_listenFd >= 0; }
    // Why elect() could not claim the socket; empty otherwise.
    QString socketProblem() const { return m_socketProblem; }
    // Whether other starts find this instance: it holds the lock or the socket.
    bool isGuarded() const { return holdsLock() || ownsSocket(); }

    // Answers the requests on the claimed socket from now on, those that came
    // before first. False when this object owns no socket.
    bool startAnswering();
    bool isAnswering() const { return m_notifier != nullptr; }
    // Stops answering and removes the socket (the lock stays held until this
    // object goes).
    void close();

    // Asks the instance listening on `socketPath` to toggle its panel.
    // `NotListening`: nobody listens there, or the listener let the connection
    // go without an answer (it ended or dropped it): the request was not
    // carried out. `NoAnswer`: the request went out but no "ok" came back in
    // time; it is not sent again, since it may still be carried out.
    enum class ToggleResult { Toggled, NotListening, NoAnswer };
    static ToggleResult requestToggle(const QString& socketPath, int timeoutMs = 2000);

    // How long a losing start waits for the instance to listen and answer.
    static constexpr int kStartPatienceMs = 15000;
    // How long the server waits for a client's line before it drops the client.
    static constexpr int kClientPatienceMs = 3000;

Q_SIGNALS:
    void toggleRequested();

private:
    // `OtherListens`: someone listens on the socket; the connection made to
    // find out is left in `listener` (-1 when its queue was full).
    enum class Claim { Bound, OtherListens, Failed };
    Claim claimSocket(int& listener);
    static ToggleResult toggleOver(int connection, int timeoutMs);
    Lock unusable(const QString& problem);
    void acceptConnections();
    void serve(QLocalSocket* socket);

    QString m_folder;
    QString m_folderProblem;
    QString m_socketPath;
    QString m_lockPath;
    int m_lockFd = -1;
    QString m_lockProblem;
    // The bound, listening socket and the file it made at m_socketPath.
    int m_listenFd = -1;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    QSocketNotifier* m_notifier = nullptr;
    QString m_socketProblem;
};

}  // namespace velmora
