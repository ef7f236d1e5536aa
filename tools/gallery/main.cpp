// velmora-gallery: writes a picture of every registered view state, light and
// dark, to a folder.
//
//   velmora-gallery OUTDIR            write OUTDIR/<state>-light.png and -dark.png
//   velmora-gallery --list            print "<state> <width>x<height>" per state
//   velmora-gallery --only TEXT OUTDIR   only the states whose name contains TEXT

#include "Gallery.h"

#include "Style.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>

#include <cstdio>
#include <map>

#include <unistd.h>

namespace {

// A registered state: the picture's size, the builder of its top-level widget and an optional
// readiness test.
struct State {
    QSize size;
    GalleryBuilder build;
    GalleryReady ready;
};

// A function-local static, so registrations made by static objects in other files find the map
// built on first use, whatever order those files initialize in. std::map keeps names sorted, so
// --list and the pictures run in name order.
std::map<QString, State>& registry() {
    static std::map<QString, State> states;
    return states;
}

// Runs the event loop for ms milliseconds in 10 ms slices, so that pending layouts, paints and
// deferred work are carried out.
void settle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Returns false when the builder gives no widget, when readiness times out, or when the file
// cannot be written; a state that timed out is still pictured.
bool picture(const QString& name, const State& state, bool dark, const QString& outDir) {
    // The palette is set before the build, so the widget is created under the light or dark
    // palette.
    QApplication::setPalette(dark ? velmora::views::Style::darkPalette() : velmora::views::Style::lightPalette());
    QWidget* widget = state.build();
    if (!widget) {
        std::fprintf(stderr, "%s: no widget\n", qPrintable(name));
        return false;
    }
    widget->setAttribute(Qt::WA_DontShowOnScreen, false);
    widget->resize(state.size);
    // A fixed size keeps the widget's layout from changing it, so the picture matches the
    // registered size.
    widget->setFixedSize(state.size);
    widget->show();
    bool ok = true;
    if (state.ready) {
        const int timeoutMs = galleryWaitMs();
        QDeadlineTimer deadline(timeoutMs);
        while (!state.ready(widget) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Tested again because the loop above also ends when the deadline expires.
        if (!state.ready(widget)) {
            // Integer division gives whole seconds: 10000 ms prints as 10.
            std::fprintf(stderr, "%s: not ready after %d s\n", qPrintable(name), timeoutMs / 1000);
            ok = false;
        }
    }
    // States with a readiness test get 1500 ms to settle after it holds; plain states get 50 ms.
    settle(state.ready ? 1500 : 50);
    const QString file = QDir(outDir).filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
    const QPixmap pixmap = widget->grab();
    if (!pixmap.save(file, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", qPrintable(name), qPrintable(file));
        ok = false;
    }
    delete widget;
    // Lets the deletion's follow-up events run before the next state is built.
    settle(20);
    return ok;
}

}  // namespace

int galleryWaitMs() {
    bool ok = false;
    const double scale = qEnvironmentVariable("VELMORA_TEST_TIME_SCALE").toDouble(&ok);
    return int(10000 * (ok && scale > 0 && scale < 1000 ? scale : 1.0));
}

// Registering a name twice keeps only the last state.
void registerGalleryState(QString name, QSize size, GalleryBuilder build, GalleryReady ready) {
    registry()[std::move(name)] = State{size, std::move(build), std::move(ready)};
}

int main(int argc, char** argv) {
    // When run as root, sets QTWEBENGINE_DISABLE_SANDBOX to 1 unless the variable already has a
    // value.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Uses the offscreen platform by default, so no display is needed; an explicit QT_QPA_PLATFORM
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // This attribute has to be set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // As the application does: menus, fields and buttons get its menu edge
    // and focus ring.
    velmora::views::Style::instance();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a picture of every view state, light and dark."));
    parser.addHelpOption();
    QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Print each state's name and size."));
    QCommandLineOption only(QStringLiteral("only"), QStringLiteral("Only the states whose name contains TEXT."),
                            QStringLiteral("TEXT"));
    parser.addOption(list);
    parser.addOption(only);
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Folder for the pictures."));
    parser.process(app);

    // --list answers before the output folder is checked, so it needs no OUTDIR.
    if (parser.isSet(list)) {
        for (const auto& [name, state] : registry())
            std::printf("%s %dx%d\n", qPrintable(name), state.size.width(), state.size.height());
        return 0;
    }
    // showHelp prints the help and exits the process with status 2.
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);
    const QString outDir = parser.positionalArguments().first();
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    // Without --only the filter is empty and every state is pictured; the match is case-sensitive.
    const QString filter = parser.value(only);
    bool ok = true;
    for (const auto& [name, state] : registry()) {
        if (!filter.isEmpty() && !name.contains(filter)) continue;
        // picture() comes first in the expression, so every state is still pictured after an
        // earlier failure.
        for (bool dark : {false, true}) ok = picture(name, state, dark, outDir) && ok;
    }
    return ok ? 0 : 1;
}
