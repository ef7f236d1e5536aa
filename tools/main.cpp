// velmora-tool: command-line access to the skill library, for diagnostics and
// benchmarks. Each subcommand prints plain text to standard output.

#include "ToolCommand.h"

#include <QCoreApplication>

namespace velmora::tool {

// Dispatches velmora-tool subcommands by name. main takes the first argument, looks it up in the
// registry, and passes the remaining arguments to that handler. The registry and both streams are
// function-local statics, built on first use, so code that runs before main can already reach
// them.
std::map<QString, Command>& registry() {
    static std::map<QString, Command> commands;
    return commands;
}

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

int usage() {
    err() << "usage:\n";
    for (const auto& [name, command] : registry()) err() << "  velmora-tool " << command.usage << "\n";
    err().flush();
    return 2;
}

}  // namespace velmora::tool

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return velmora::tool::usage();
    const QString name = args.takeFirst();
    auto& commands = velmora::tool::registry();
    auto it = commands.find(name);
    // An unknown name prints usage and returns 2, the same as a missing one.
    const int code = it == commands.end() ? velmora::tool::usage() : it->second.handler(args);
    // Both streams are flushed here so that output still buffered from any command reaches the
    // terminal.
    velmora::tool::out().flush();
    velmora::tool::err().flush();
    return code;
}
