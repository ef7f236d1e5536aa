#pragma once

// Reads the remote addresses of a git checkout from its configuration file.
// One reader serves two callers that look at different places and read
// different syntaxes:
//  - the scanner's displayed address: the folder's own .git/config, every line
//    written "url = <value>", wherever it stands;
//  - the installed test: the checkout that encloses the folder (a .git folder,
//    or a .git file naming the git dir, as worktrees and submodules have), read
//    as git reads it, the "url" keys of its [remote "<name>"] sections.
// Every file is read only as a small regular file: a pipe, a device or a large
// file there gives no configuration, and nothing ever blocks.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::gitconfig {

enum class Location {
    // <folder>/.git/config and nothing else.
    FolderItself,
    // The nearest checkout that holds the folder: the folder and then each
    // folder above it is asked for a ".git" entry; the first one found is the
    // checkout, whatever it holds.
    EnclosingCheckout,
};

enum class Syntax {
    // Lines that, trimmed of spaces and tabs, begin with "url = " (one space
    // each side): the rest of the line, trimmed, in any section. The file must
    // be valid UTF-8.
    UrlLines,
    // git's own syntax: the values of the key "url" (any case) in sections
    // [remote "<name>"] (section name in any case, also the old form
    // [remote.<name>]); spaces around "=" optional, quoted values, escapes,
    // continued lines and comments. A file git would refuse gives nothing.
    Git,
};

struct Options {
    Location location = Location::FolderItself;
    Syntax syntax = Syntax::UrlLines;
    // EnclosingCheckout: the walk up ends, without looking at it, at a folder
    // that is one of these or holds one of them (links resolved).
    QStringList stopAt;
};

// The remote addresses in file order, or none when there is no checkout or its
// configuration cannot be read. An empty list: a checkout without remotes. The
// folder's links are resolved first; a folder that does not exist has none.
std::optional<QStringList> remoteUrls(const QString& folder, const Options& options);

// The configuration file of the checkout, by the options' location rule; none
// when there is no checkout. Worktrees read the configuration of the main git
// dir (the "commondir" of the worktree's git dir).
std::optional<QString> configPath(const QString& folder, const Options& options);

// The parsing step alone: a configuration file's bytes give its remote
// addresses, or none when the syntax rejects the file.
std::optional<QStringList> parseRemoteUrls(const QByteArray& config, Syntax syntax);

}  // namespace velmora::gitconfig
