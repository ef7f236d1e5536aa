// The application entry: one instance per user, a tray icon and a floating panel.
//
//   velmora            start (or, when already running, say so and leave)
//   velmora --toggle   ask the running instance to show or hide its panel

#include "Analytics.h"
#include "AppDelegate.h"
#include "Diagnostics.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

using namespace velmora;

namespace {
// How long quitting waits for background work (a cancelled download ends
// within about a second).
constexpr int kWorkerPoolsGraceMs = 3000;
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // The installed desktop entry, velmora.desktop: lets the desktop match the
    // windows with their entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    app.setProperty(Analytics::buildNumberProperty, QStringLiteral(VELMORA_BUILD_NUMBER));
    // A menu-bar utility: closing a dialog never ends it; the tray's Quit does.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds, reads, installs and manages agent skills."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption toggle(QStringLiteral("toggle"), QStringLiteral("Show or hide the panel of the running instance."));
    parser.addOption(toggle);
    parser.process(app);

    if (parser.isSet(toggle)) {
        if (SingleInstance::sendToggle()) return 0;
        diagnostics::print(QStringLiteral("[Velmora] No running instance answered"));
        return 1;
    }

    SingleInstance instance;
    if (!instance.listen()) {
        if (SingleInstance::sendToggle(500)) {
            diagnostics::print(QStringLiteral("[Velmora] Already running"));
            return 0;
        }
        diagnostics::print(QStringLiteral("[Velmora] Cannot listen on %1; \"velmora --toggle\" will not reach this instance")
                               .arg(SingleInstance::socketPath()));
    }

    termination::installQuitOnSignals();

    AppDelegate delegate;
    delegate.attachSingleInstance(&instance);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();
    const int status = app.exec();
    // The refresh was cancelled on the way out (applicationWillTerminate); give
    // the pools' tasks a moment to end, and leave at once when one still runs,
    // before the objects it may touch are destroyed.
    if (!termination::waitForWorkerPools(kWorkerPoolsGraceMs)) {
        diagnostics::trace(QStringLiteral("[Velmora] Leaving with background work still running"));
        termination::leave(status);
    }
    return status;
}
