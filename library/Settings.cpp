/*
 * Builds the application's settings by looking up each value in the environment, then in an INI
 * file under the user's config folder, then in a fixed default. read() does the lookup every time
 * it is called; current() calls it once and keeps the result in a shared pointer guarded by a
 * mutex, and reload() replaces that cached copy.
 */
#include "Settings.h"

#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace velmora {

namespace {

QMutex g_mutex;
std::shared_ptr<const Settings> g_current;

// An environment variable that is set but empty still wins and yields an empty value, not the
// fallback. The key "settings/x" is x in the INI file's [settings] section. Both sources are
// trimmed, so VELMORA_CODE_HOST=" example.org " gives "example.org"; the fallback is returned as
// written.
QString pick(const QSettings& file, const char* envName, const char* fileKey, const QString& fallback) {
    if (qEnvironmentVariableIsSet(envName)) return qEnvironmentVariable(envName).trimmed();
    const QString key = QStringLiteral("settings/") + QLatin1String(fileKey);
    if (file.contains(key)) return file.value(key).toString().trimmed();
    return fallback;
}

}  // namespace

QString Settings::codeHostBaseUrl() const { return QStringLiteral("https://") + codeHost + QLatin1Char('/'); }

QString Settings::codeHostSshPrefix() const { return QStringLiteral("git@") + codeHost + QLatin1Char(':'); }

Settings Settings::read() {
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings file(configDir + QStringLiteral("/velmora/velmora.ini"), QSettings::IniFormat);
    Settings s;
    s.catalogServer = pick(file, "VELMORA_CATALOG_SERVER", "catalogServer", QString());
    s.codeHost = pick(file, "VELMORA_CODE_HOST", "codeHost", QStringLiteral("github.com"));
    s.rawHost = pick(file, "VELMORA_RAW_HOST", "rawHost", QStringLiteral("https://raw.githubusercontent.com"));
    s.productUrl = pick(file, "VELMORA_PRODUCT_URL", "productUrl", QStringLiteral("https://velmora.app"));
    s.trendingDirectoryName =
        pick(file, "VELMORA_TRENDING_DIRECTORY_NAME", "trendingDirectoryName", QStringLiteral("Skills directory"));
    s.analyticsAppId = pick(file, "VELMORA_ANALYTICS_APP_ID", "analyticsAppId", QString());
    s.analyticsEndpoint = pick(file, "VELMORA_ANALYTICS_ENDPOINT", "analyticsEndpoint", QString());
    s.releaseFeed = pick(file, "VELMORA_RELEASE_FEED", "releaseFeed", QString());
    // Lower-casing first makes "TRUE" or "On" count as on; every other text, such as "2", "off" or
    // an empty value, leaves reduceMotion false.
    const QString reduceMotion = pick(file, "VELMORA_REDUCE_MOTION", "reduceMotion", QString()).toLower();
    s.reduceMotion = reduceMotion == QLatin1String("1") || reduceMotion == QLatin1String("true") ||
                     reduceMotion == QLatin1String("yes") || reduceMotion == QLatin1String("on");
    return s;
}

const Settings& Settings::current() {
    QMutexLocker lock(&g_mutex);
    // Only the first call reads the environment and the file; later calls return the cached object
    // until reload() builds a new one.
    if (!g_current) g_current = std::make_shared<const Settings>(read());
    // The cached object is replaced only by reload(), which tests call while no
    // other thread reads settings.
    return *g_current;
}

void Settings::reload() {
    QMutexLocker lock(&g_mutex);
    g_current = std::make_shared<const Settings>(read());
}

}  // namespace velmora
