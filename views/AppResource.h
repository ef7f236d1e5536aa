#pragma once

// The application's own resource files (the README view's libraries). Looked up
// in the Qt resource system first (":/resources/<name>.<extension>", built into
// the binary); development builds also look in the source tree's resources/
// folder, where only a regular file owned by the user and not writable by others
// counts, so no other user can plant a file there.

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora::views::AppResource {

// The first candidate that holds the resource, or none.
std::optional<QString> path(const QString& name, const QString& extension);

// The resource's bytes, or none when it is missing or unreadable.
std::optional<QByteArray> read(const QString& name, const QString& extension);

// The candidates in lookup order (the development folder only in development
// builds).
QStringList candidates(const QString& name, const QString& extension);

// True when a file in the development folder may be used: a regular file (not a
// link), owned by the effective user, not writable by others.
bool isTrustedDevelopmentFile(const QString& path);

}  // namespace velmora::views::AppResource
