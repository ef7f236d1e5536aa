// velmora-gen-catalog COUNT OUTPUT_DIR [SEED]: writes skills.json, trending.json
// and x-trending.json of a synthetic catalog of COUNT skills.

#include "CatalogGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

// Writes the three JSON files of a synthetic catalog: main reads COUNT, the output folder and an
// optional seed, has generateCatalog build the documents, and write counts a file as written only
// when it opens truncated and takes every byte.
static bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: velmora-gen-catalog COUNT OUTPUT_DIR [SEED]\n");
        return 2;
    }
    // toInt and toULongLong return 0 for text that is not a number, so such a COUNT or SEED reads
    // as 0.
    const int count = args[1].toInt();
    const QString dir = args[2];
    const std::uint64_t seed = args.size() > 3 ? args[3].toULongLong() : 20261214;
    QDir().mkpath(dir);
    const auto catalog = velmora::bench::generateCatalog(count, seed);
    if (!write(dir + "/skills.json", catalog.skills) || !write(dir + "/trending.json", catalog.trending) ||
        !write(dir + "/x-trending.json", catalog.xTrending)) {
        // Any one failed write ends the run with status 1; a missing argument ends it with status
        // 2.
        std::fprintf(stderr, "cannot write to %s\n", qPrintable(dir));
        return 1;
    }
    return 0;
}
