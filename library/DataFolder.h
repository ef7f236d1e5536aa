#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>

namespace velmora {

// The per-user data folder: the first generic data location
// ($XDG_DATA_HOME, normally ~/.local/share) plus "velmora". Holds metadata.json,
// the refreshed catalog files, readmes/ and repos/.
namespace datafolder {

// The folder's path; creates nothing.
QString path();
// The folder's path, after creating it with any missing parents (a failure to
// create it is ignored; later reads and writes in it then fail where they happen).
QString ensure();

}  // namespace datafolder

namespace files {

// Reads a whole file. None when it is missing or cannot be read (a folder
// included). The buffer has spare room past the end, so the JSON parser can read
// it in place without a padded copy.
std::optional<QByteArray> readAll(const QString& path);
// The rest of an open device, with the same spare room; the device's error
// state tells whether it was read whole.
QByteArray readRest(QIODevice& device);

// Replaces the file atomically (temporary file in the same folder, then rename),
// so a concurrent reader sees the whole old or the whole new file. Returns the
// error's description on failure; the old file then stays as it was.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes);

}  // namespace files

// Built-in resources (the Qt resource system). Tests may point the lookup at a
// folder of their own, which then replaces the built-in files entirely.
namespace builtin {

// Path of the built-in resource `name`.`extension` (for example "skills",
// "json"), or none when there is no such resource.
std::optional<QString> resourcePath(const QString& name, const QString& extension);

// Test hook: serve resources from this folder instead (empty: built-in again).
void setOverrideDirectoryForTesting(const QString& directory);

}  // namespace builtin

}  // namespace velmora
