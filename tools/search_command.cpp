// velmora-tool search: ranked search over a catalog file.

#include "CatalogDecoder.h"
#include "SkillSearchIndex.h"

#include "ToolCommand.h"

#include <QFile>

namespace {

using velmora::tool::out;
using velmora::tool::usage;

// Searches a catalog file from the command line. The arguments are split into --catalog, --limit
// and query words, and the file is decoded into skills. An index is built from those skills, and
// the ids of the matches are printed one per line in the order search returns them, stopping at
// the limit when one is given.
int runSearch(QStringList args) {
    QString catalogPath;
    // A value of -1 means no limit; --limit 0 is accepted and prints nothing.
    qsizetype limit = -1;
    QStringList queryWords;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--catalog") && i + 1 < args.size()) {
            catalogPath = args[++i];
        } else if (a == QLatin1String("--limit") && i + 1 < args.size()) {
            bool ok = false;
            limit = args[++i].toLongLong(&ok);
            if (!ok || limit < 0) return usage();
        } else {
            // Any other argument becomes a query word, including an unknown flag or --catalog or
            // --limit with no value after it.
            queryWords.append(a);
        }
    }
    if (catalogPath.isEmpty()) return usage();

    QFile file(catalogPath);
    if (!file.open(QIODevice::ReadOnly)) {
        out() << "Cannot read " << catalogPath << ": " << file.errorString() << "\n";
        return 1;
    }
    auto decoded = velmora::catalog::decodeSkills(file.readAll());
    if (!decoded) {
        out() << "Failed to decode " << catalogPath << ": " << decoded.error() << "\n";
        return 1;
    }
    auto index = velmora::SkillSearchIndex::build(decoded.value());
    if (!index) {
        out() << "Cannot index " << catalogPath << ": " << index.error() << "\n";
        return 1;
    }
    const QList<velmora::Skill> results = index.value()->search(queryWords.join(QLatin1Char(' ')), decoded.value());
    qsizetype shown = 0;
    for (const velmora::Skill& s : results) {
        if (limit >= 0 && shown >= limit) break;
        out() << s.id() << "\n";
        ++shown;
    }
    return 0;
}

velmora::tool::Registration registration{"search", "search --catalog FILE [--limit N] QUERY...", runSearch};

}  // namespace
