#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace velmora {

namespace {
constexpr qint64 kMaxLine = 64;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

QString SingleInstance::socketPath() {
    // Qt checks that the runtime folder belongs to the user and is private
    // (creating a private one when XDG_RUNTIME_DIR is not set).
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    return runtime + QStringLiteral("/velmora.socket");
}

bool SingleInstance::listen() {
    const QString path = socketPath();
    // Someone answers there: another instance. Otherwise any file left there is
    // a stale socket of an instance that ended without removing it.
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) return false;
    }
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

bool SingleInstance::sendToggle(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write("toggle\n");
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readLine(kMaxLine).trimmed() == "ok";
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
