/*
 * Runs the launch-time analytics steps. It installs a usage sink (the test sink if one was set,
 * otherwise a client built from the settings), then reads two install flags from an INI file in
 * the user's config directory. It sends the install-state signals and writes the flags back. Every
 * signal goes through usage::sendNow, so each is flushed as soon as it is given. Inside start(),
 * configureClient() must come first, since signals sent while no sink is installed are dropped.
 */
#include "Analytics.h"

#include "AnalyticsClient.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace velmora {

namespace {

std::shared_ptr<UsageSink>& clientForTesting() {
    static std::shared_ptr<UsageSink> client;
    return client;
}

// A value not stored as text becomes "unknown", such as an unset property or a build number held
// as an integer. Empty text also becomes "unknown".
QString textOrUnknown(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return QStringLiteral("unknown");
    const QString text = value.toString();
    return text.isEmpty() ? QStringLiteral("unknown") : text;
}

// Accepts "true" or "1" in any case and with surrounding space. A missing key, "yes" or any other
// text reads as false.
bool readFlag(const QSettings& defaults, const QString& key) {
    const QVariant value = defaults.value(key);
    if (!value.isValid()) return false;
    // INI files keep Booleans as the texts "true" and "false".
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

void Analytics::setClientForTesting(std::shared_ptr<UsageSink> client) { clientForTesting() = std::move(client); }

void Analytics::configureClient() {
    if (clientForTesting()) {
        usage::setSink(clientForTesting());
        return;
    }
    const Settings& settings = Settings::current();
    // create() returns nullptr for a missing identifier or an unusable address. That installs no
    // sink, so every later signal is dropped.
    usage::setSink(AnalyticsClient::create({settings.analyticsAppId, settings.analyticsEndpoint, signalNamespace}));
}

std::unique_ptr<QSettings> Analytics::userDefaults() {
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QSettings>(configDir + QStringLiteral("/velmora/defaults.ini"), QSettings::IniFormat);
}

void Analytics::start() {
    configureClient();
    trackInstallState();
    usage::sendNow(QStringLiteral("app.launched"));
}

UsageParameters Analytics::appVersionParameters() {
    QVariant version;
    QVariant build;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        version = QCoreApplication::applicationVersion();
        build = app->property(buildNumberProperty);
    }
    return {{QStringLiteral("app_version"), textOrUnknown(version)},
            {QStringLiteral("build_number"), textOrUnknown(build)}};
}

UsageParameters Analytics::installStateParameters(bool legacyInstallTracked, bool v2InstallTracked) {
    UsageParameters parameters = appVersionParameters();
    parameters.insert(QStringLiteral("legacy_install_tracked"), boolText(legacyInstallTracked));
    parameters.insert(QStringLiteral("v2_install_tracked"), boolText(v2InstallTracked));
    return parameters;
}

void Analytics::trackInstallState() {
    const auto defaults = userDefaults();
    const bool legacy = readFlag(*defaults, legacyInstallTrackedKey);
    const bool v2 = readFlag(*defaults, v2InstallTrackedKey);

    usage::sendNow(QStringLiteral("app.install_state"), installStateParameters(legacy, v2));

    // Exactly one flag set means an earlier launch was tracked under one scheme only, so the
    // missing flag is written without resending install signals. For example, legacy true and v2
    // false writes v2 and returns.
    if (legacy && v2) return;
    if (legacy) {
        defaults->setValue(v2InstallTrackedKey, true);
        return;
    }
    if (v2) {
        defaults->setValue(legacyInstallTrackedKey, true);
        return;
    }
    const UsageParameters version = appVersionParameters();
    usage::sendNow(QStringLiteral("app.first_launch_candidate"), version);
    usage::sendNow(QStringLiteral("app.installed"), version);
    usage::sendNow(QStringLiteral("app.installed.v2"), version);
    defaults->setValue(legacyInstallTrackedKey, true);
    defaults->setValue(v2InstallTrackedKey, true);
}

}  // namespace velmora
