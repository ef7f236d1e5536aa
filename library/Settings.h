#pragma once

#include <QString>

namespace velmora {

// The application's settings. Each value comes from the environment first, then
// from the settings file ($XDG_CONFIG_HOME/velmora/velmora.ini, section
// [settings]), then from its default. Tests and tools point the addresses at
// servers on 127.0.0.1 through the environment.
struct Settings {
    // Catalog server address; the manifest lies at this address plus
    // /data/v2/manifest.json. Empty: no server configured.
    QString catalogServer;          // VELMORA_CATALOG_SERVER
    // The code host's web host name; its HTTPS base address is https://host/.
    QString codeHost;               // VELMORA_CODE_HOST, default github.com
    // The raw-file host's address.
    QString rawHost;                // VELMORA_RAW_HOST, default https://raw.githubusercontent.com
    // The product's web address used in share texts.
    QString productUrl;             // VELMORA_PRODUCT_URL
    // Display name of the outside skills directory.
    QString trendingDirectoryName;  // VELMORA_TRENDING_DIRECTORY_NAME
    // Usage-analytics application identifier and service address. Empty: signals are dropped.
    QString analyticsAppId;         // VELMORA_ANALYTICS_APP_ID
    QString analyticsEndpoint;      // VELMORA_ANALYTICS_ENDPOINT
    // Release feed for update checks. Empty: the updater may not check.
    QString releaseFeed;            // VELMORA_RELEASE_FEED
    // No highlight animation on plain share buttons ("1", "true", "yes" or "on").
    bool reduceMotion = false;      // VELMORA_REDUCE_MOTION, default off

    // The code host's HTTPS base address: "https://" + codeHost + "/".
    QString codeHostBaseUrl() const;
    // The code host's SSH remote prefix: "git@" + codeHost + ":".
    QString codeHostSshPrefix() const;

    // The current settings. Read once; reload() reads them again (tests call it
    // after changing the environment).
    static const Settings& current();
    static void reload();
    // Reads the settings without touching the cached copy.
    static Settings read();
};

}  // namespace velmora
