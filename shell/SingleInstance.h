#pragma once

// One running instance per user. The first instance listens on a local socket in
// the user's runtime folder (XDG_RUNTIME_DIR, private to the user); a later
// `velmora --toggle` connects and asks it to show or hide the panel, which is how
// Wayland desktops (no global key grab) bind a shortcut to the panel.
//
// Protocol: the client writes one line, "toggle\n"; the server answers "ok\n".

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace velmora {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);

    // The socket's full path for this user.
    static QString socketPath();

    // Starts listening. False when another instance already answers on the
    // socket; a stale socket left by a crashed instance is replaced.
    bool listen();
    bool isListening() const { return m_server.isListening(); }

    // Asks the running instance to toggle its panel; false when none answers.
    static bool sendToggle(int timeoutMs = 2000);

Q_SIGNALS:
    void toggleRequested();

private:
    void onNewConnection();
    QLocalServer m_server;
};

}  // namespace velmora
