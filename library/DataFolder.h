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
// so a concurrent reader sees the whole old or the whole new file; a link at
// the path is replaced itself, not followed. Returns the error's description
// on failure; the old file then stays as it was.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes);

// A new file being written in a folder, invisible until placeAt() puts it in
// place atomically; dropped unplaced, it leaves nothing behind. Where the file
// system allows it the file has no name until it is placed, so not even a
// killed process leaves a partial file.
class StagedFile {
public:
    explicit StagedFile(const QString& folder);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The description of the last failure.
    QString errorString() const { return m_error; }
    qint64 size() const { return m_size; }

    // Appends the bytes; false on a write error.
    bool write(const char* data, qint64 size);
    // The whole content (with the parser's spare room past the end); none on a
    // read error or when it is larger than maxBytes.
    std::optional<QByteArray> readAll(qint64 maxBytes) const;
    // Flushes the file to disk and moves it over `path` atomically. The error's
    // description on failure; the file is then still unplaced.
    std::optional<QString> placeAt(const QString& path);

private:
    int m_fd = -1;
    QString m_folder;
    QString m_namedPath;  // when the file system gave no unnamed file
    QString m_error;
    qint64 m_size = 0;
};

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
