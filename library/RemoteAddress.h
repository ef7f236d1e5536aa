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

// A remote address taken apart, with every part that can carry a secret left
// out: the user part (user name, password, token), the query and the fragment.
struct Address {
    QString scheme;     // "https", "ssh"...; empty in git's short form
    QString authority;  // the host and its port as written ("github.com:443")
    QString host;       // the host alone
    QString path;       // from the "/" after the authority on, or after ":" in the short form
    bool shortForm = false;

    // "scheme://authority/path", or "authority:path" in the short form.
    QString text() const;
};

// Reads a remote address in the form "scheme://[user[:password]@]host[:port]/path"
// or git's short form "[user[:password]@]host:path" (also when what stands
// before "://" is no scheme). Control characters are removed first; the query
// ("?...") and the fragment ("#...") are dropped whatever they hold, and the
// user part runs to the authority's last "@". None for a local path, for a
// port that is not a number and for a host that is no host name (as when an
// "@" of the user part is percent-encoded, and a password reads as the port or
// the user name as part of the host).
std::optional<Address> splitAddress(const QString& value);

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
