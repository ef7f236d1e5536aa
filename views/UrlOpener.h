#pragma once

// Opening addresses outside the application (the default browser or mail
// program). Every view goes through here, so tests replace the one opener.

#include <QUrl>

#include <functional>

namespace velmora::views {

using UrlOpener = std::function<void(const QUrl&)>;

// Opens a web address outside, only when it is http or https; true when it was
// handed to the opener.
bool openWebAddress(const QUrl& url);

// Hands an address that the application built itself (a mailto: address, a file
// address) to the opener as it is.
void openBuiltAddress(const QUrl& url);

// Replaces the opener (the system's default handler); an empty function restores
// it. For tests.
void setUrlOpener(UrlOpener opener);

}  // namespace velmora::views
