// The application entry: one instance per user, a tray icon and a floating panel.
//
//   velmora            start (or, when already running, toggle its panel and leave)
//   velmora --toggle   ask the running instance to show or hide its panel
//
// The options are read before any Qt application object exists: --help,
// --version and --toggle need no display, and a start without one says so
// instead of aborting in the platform plugin.

#include "Analytics.h"
#include "AppDelegate.h"
#include "Diagnostics.h"
#include "SingleInstance.h"
#include "Style.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>

#include <optional>

using namespace velmora;

namespace {
// How long quitting waits for background work (a cancelled download ends
// within about a second).
constexpr int kWorkerPoolsGraceMs = 3000;

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Whether the platform plugin has something to open: an X or Wayland display,
// or a platform chosen explicitly (QT_QPA_PLATFORM, -platform) that needs
// neither, such as offscreen.
bool displayAvailable(const QStringList& arguments) {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return true;
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const qsizetype flag = arguments.indexOf(QStringLiteral("-platform"));
    if (flag > 0 && flag + 1 < arguments.size()) platform = arguments.at(flag + 1);
    // A list ("wayland;xcb") is tried in order; its first entry decides here.
    platform = platform.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
    return !platform.isEmpty() && platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"));
}

// The web engine reports its graphics set-up (a block of "GL Type ..." lines) on
// standard error at every start, which means nothing to someone who started the
// app from a terminal. VELMORA_DIAGNOSTICS=1 keeps it. The rule is set in the
// program, so Qt lets the user's environment (QT_LOGGING_CONF, QT_LOGGING_RULES)
// override it for the categories that the user's rules name, and only for those;
// the user's own qtlogging.ini comes before it, and does not.
void quietWebEngineReport() {
    if (diagnostics::verbose()) return;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

// What a start that found another instance says before it leaves; the exit status.
int leaveToRunningInstance(SingleInstance::ToggleResult toggled) {
    if (toggled == SingleInstance::ToggleResult::Toggled) {
        diagnostics::print(QStringLiteral("[Velmora] Already running"));
        return 0;
    }
    diagnostics::warn(QStringLiteral("[Velmora] Another instance is running but did not answer"));
    return 1;
}

int toggleRunningInstance() {
    // Only in a private folder: never a socket that someone else may have put there.
    const QString folder = SingleInstance::privateFolder();
    if (!folder.isEmpty() &&
        SingleInstance::requestToggle(SingleInstance::socketPathIn(folder)) == SingleInstance::ToggleResult::Toggled)
        return 0;
    diagnostics::warn(QStringLiteral("[Velmora] No running instance answered"));
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds, reads, installs and manages agent skills."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption toggle(QStringLiteral("toggle"), QStringLiteral("Show or hide the panel of the running instance."));
    parser.addOption(toggle);
    const QStringList arguments = argumentsOf(argc, argv);
    // Qt's own options (-platform, -display, ...) are not known here: such a
    // command line is read again once QApplication has taken them out.
    const bool readable = parser.parse(arguments);
    const bool hasDisplay = displayAvailable(arguments);

    const bool answersAlone = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
                              parser.isSet(QStringLiteral("version"));
    if ((readable && answersAlone) || (!readable && !hasDisplay)) {
        // Prints the help, the version or the mistake, and leaves.
        QCoreApplication app(argc, argv);
        parser.process(app);
        return 1;
    }
    if (readable && parser.isSet(toggle)) return toggleRunningInstance();

    if (!hasDisplay) {
        diagnostics::warn(QStringLiteral("[Velmora] Cannot start: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"));
        return 1;
    }

    quietWebEngineReport();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    std::optional<QApplication> app;
    if (!readable) {
        app.emplace(argc, argv);
        parser.process(*app);
        if (parser.isSet(toggle)) return toggleRunningInstance();
    }

    // The election, before anything is built: the start that holds the lock
    // (or, when the lock file cannot be used, binds the socket) is the
    // instance; any other toggles the instance's panel and leaves.
    SingleInstance instance;
    if (instance.folder().isEmpty()) {
        diagnostics::warn(QStringLiteral("[Velmora] No private folder for the instance lock and socket (%1); running "
                                         "without them: neither other starts nor \"velmora --toggle\" will find this one")
                              .arg(instance.folderProblem()));
    }
    const SingleInstance::Role role = instance.elect();
    if (!instance.lockProblem().isEmpty()) {
        diagnostics::warn(QStringLiteral("[Velmora] Cannot use the lock file %1 (%2); looking for a running instance "
                                         "on its socket only")
                              .arg(instance.lockPath(), instance.lockProblem()));
    }
    switch (role) {
    case SingleInstance::Role::Instance:
        break;
    case SingleInstance::Role::ToggledRunning:
        return leaveToRunningInstance(SingleInstance::ToggleResult::Toggled);
    case SingleInstance::Role::NoAnswer:
        return leaveToRunningInstance(SingleInstance::ToggleResult::NoAnswer);
    }
    if (!instance.folder().isEmpty() && !instance.ownsSocket()) {
        // With the lock, this start is still the only one; without it, nothing
        // keeps other starts from running beside it.
        diagnostics::warn(QStringLiteral("[Velmora] Cannot listen on %1 (%2); \"velmora --toggle\" will not reach this "
                                         "instance%3")
                              .arg(instance.socketPath(), instance.socketProblem(),
                                   instance.holdsLock() ? QString() : QStringLiteral(", and other starts will run beside it")));
    }

    if (!app) app.emplace(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    // The installed desktop entry, velmora.desktop: lets the desktop match the
    // windows with their entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    app->setProperty(Analytics::buildNumberProperty, QStringLiteral(VELMORA_BUILD_NUMBER));
    // A menu-bar utility: closing a dialog never ends it; the tray's Quit does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before any widget: every menu, field and button gets the app's menu edge
    // and focus ring as it is first shown.
    views::Style::instance();

    termination::installQuitOnSignals();

    AppDelegate delegate;
    delegate.attachSingleInstance(&instance);
    QObject::connect(app.operator->(), &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    // A start that comes while this one quits is refused at once and waits for
    // the lock instead of for an answer.
    QObject::connect(app.operator->(), &QCoreApplication::aboutToQuit, &instance, &SingleInstance::close);
    delegate.applicationDidFinishLaunching();
    // Answer only now, after the launch. The starts that came meanwhile wait on
    // the socket, claimed in the election, for their answer.
    instance.startAnswering();
    const int status = app->exec();
    // The refresh was cancelled on the way out (applicationWillTerminate); give
    // the pools' tasks a moment to end, and leave at once when one still runs,
    // before the objects it may touch are destroyed.
    if (!termination::waitForWorkerPools(kWorkerPoolsGraceMs)) {
        if (diagnostics::verbose()) diagnostics::warn(QStringLiteral("[Velmora] Leaving with background work still running"));
        termination::leave(status);
    }
    return status;
}
