// Entry point of every test binary: a real Qt application object (the widget
// tests get a QApplication on the offscreen platform), then GoogleTest. The web
// engine needs shared OpenGL contexts set before the application exists, and its
// sandbox cannot run as root. Without XDG_RUNTIME_DIR, Qt would make a runtime
// folder in the temporary folder and leave it there (and share it between runs
// side by side): the run gets a private one instead, removed when it ends.

#include <gtest/gtest.h>

#ifdef VELMORA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QLocale>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VELMORA_TEST_WIDGETS
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    std::unique_ptr<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<QTemporaryDir>();
        if (runtime->isValid()) qputenv("XDG_RUNTIME_DIR", runtime->path().toUtf8());
    }
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("velmora"));
    return RUN_ALL_TESTS();
}
