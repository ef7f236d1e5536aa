#pragma once

// Helpers for text that comes from outside: remote addresses from a git
// configuration or git's own output, and small files read from skill folders.

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora::remote {

// Removes user names, passwords and tokens from addresses in a text:
// "scheme://user:pass@" becomes "scheme://" wherever it appears (whatever stands
// before "://"), the short form "user:pass@host:path" or "user@host:path" loses
// its "user:pass@", and query values of secret-looking names (access_token,
// token, password, api_key...) are emptied. Control characters other than line
// feeds are removed first.
QString withoutCredentials(const QString& text);

// Removes control characters (NUL, escape, bell and the like) from a program's
// output; line feeds and tabs stay, a carriage return becomes a line feed.
QString withoutControlCharacters(const QString& text);

}  // namespace velmora::remote

namespace velmora::files {

// The bytes of a regular file (after following links) of at most maxBytes;
// none for anything else (a folder, a device, a pipe, a larger file) or on a
// read error. Never blocks on a pipe.
std::optional<QByteArray> readSmallRegularFile(const QString& path, qint64 maxBytes);
// Whether readSmallRegularFile would succeed, found by reading the file through
// without keeping it.
bool isReadableRegularFile(const QString& path, qint64 maxBytes);

// Strict UTF-8 decoding: none when the bytes are not valid UTF-8. A byte-order
// mark stays in the text.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

}  // namespace velmora::files
