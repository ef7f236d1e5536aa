#pragma once

// The address of a local (AF_UNIX) stream socket at a path in the file system,
// for bind() and connect(). Header only, so that the tests share it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>

namespace velmora {

// Fills `address` for the socket file at `path`; false when the path does not
// fit (sun_path holds 107 bytes and the terminating zero).
inline bool localSocketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || name.size() >= qsizetype(sizeof(address.sun_path))) return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

}  // namespace velmora
