/*
 * Keeps one replaceable opener in a function-local static. Addresses go to it when it is set and
 * to QDesktopServices otherwise; web addresses must pass a check first.
 */
#include "UrlOpener.h"

#include <QDesktopServices>

namespace velmora::views {

namespace {

UrlOpener& opener() {
    static UrlOpener current;
    return current;
}

}  // namespace

void setUrlOpener(UrlOpener replacement) { opener() = std::move(replacement); }

void openBuiltAddress(const QUrl& url) {
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

bool openWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // Rejects invalid addresses, any scheme besides http or https, and addresses with no host.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    openBuiltAddress(url);
    return true;
}

}  // namespace velmora::views
