#pragma once

// Subcommands of velmora-tool register themselves, one file each:
//   static velmora::tool::Registration r{"search", "search --catalog FILE ...", runSearch};

#include <QStringList>
#include <QTextStream>

#include <functional>
#include <map>

namespace velmora::tool {

using Handler = std::function<int(const QStringList& args)>;

struct Command {
    QString usage;
    Handler handler;
};

std::map<QString, Command>& registry();

struct Registration {
    Registration(const char* name, const char* usage, Handler handler) {
        registry()[QString::fromLatin1(name)] = Command{QString::fromLatin1(usage), std::move(handler)};
    }
};

// Standard output and standard error as text streams.
QTextStream& out();
QTextStream& err();

// Prints the usage of every command to standard error and returns 2.
int usage();

}  // namespace velmora::tool
