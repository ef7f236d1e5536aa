#pragma once

// Starts the usage-analytics client once at launch, before anything sends a
// signal, and reports whether this installation has been seen before through two
// flags in the user defaults. Keeps no state of its own: afterwards every part
// sends its signals straight to the client (usage::sendNow).
//
// Signal order at a first launch: "app.install_state" (both flags "false"),
// "app.first_launch_candidate", "app.installed", "app.installed.v2",
// "app.launched". At later launches: "app.install_state" (both "true"),
// "app.launched".

#include "UsageSignals.h"

#include <QSettings>

#include <memory>

namespace velmora {

class Analytics {
public:
    Analytics() = delete;

    static inline const QString legacyInstallTrackedKey = QStringLiteral("com.velmora.telemetry.installTracked");
    static inline const QString v2InstallTrackedKey = QStringLiteral("com.velmora.telemetry.installTracked.v2");
    static inline const QString signalNamespace = QStringLiteral("com.velmora");

    // Configures the client, tracks the install state and sends "app.launched".
    static void start();
    // Reads and updates the two flags and sends the install signals.
    static void trackInstallState();
    // "app_version" and "build_number"; "unknown" where the information is missing.
    static UsageParameters appVersionParameters();
    // The version parameters plus "legacy_install_tracked" and "v2_install_tracked".
    static UsageParameters installStateParameters(bool legacyInstallTracked, bool v2InstallTracked);

    // Installs the usage-analytics client built from the settings (identifier
    // and service address); with none configured, signals are dropped.
    static void configureClient();

    // The user defaults: $XDG_CONFIG_HOME/velmora/defaults.ini.
    static std::unique_ptr<QSettings> userDefaults();

    // The property of the application object that carries the build number.
    static inline const char* buildNumberProperty = "velmoraBuildNumber";

    // Test hook: configureClient() installs this sink instead (nullptr: the
    // client from the settings again).
    static void setClientForTesting(std::shared_ptr<UsageSink> client);
};

}  // namespace velmora
