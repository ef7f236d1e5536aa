// velmora-tool manifest: writes DIR/manifest.json for the catalog data files in
// DIR, after checking that each decodes as the list it must hold.

#include "CatalogDecoder.h"
#include "Clock.h"
#include "DataFolder.h"
#include "DataRefreshService.h"

#include "ToolCommand.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using velmora::DataRefreshService;
using velmora::tool::out;
using velmora::tool::usage;

// Checks and records the catalog data files in a folder. For skills, trending and xTrending, it
// reads the file named by DataRefreshService, decodes it with the matching decoder, and stores the
// file name, SHA-256 hex and byte size under the entry's key. It then writes the manifest with
// version 1 and a UTC timestamp. Only skills is required; any file that is read but fails to
// decode stops the run with exit code 1.
int runManifest(const QStringList& args) {
    if (args.size() != 1) return usage();
    const QDir dir(args.first());
    if (!dir.exists()) {
        out() << "No such folder: " << args.first() << "\n";
        return 1;
    }

    struct Entry {
        const char* key;
        DataRefreshService::Resource resource;
        bool skills;  // a list of skills, else a list of trending rows
        bool required;
    };
    const Entry entries[] = {
        {"skills", DataRefreshService::Resource::Skills, true, true},
        {"trending", DataRefreshService::Resource::Trending, false, false},
        {"xTrending", DataRefreshService::Resource::XTrending, true, false},
    };

    QJsonObject manifest;
    manifest.insert(QStringLiteral("version"), 1);
    manifest.insert(QStringLiteral("generatedAt"), velmora::Clock::now().toUTC().toString(Qt::ISODate));
    for (const Entry& e : entries) {
        const QString name = DataRefreshService::fileName(e.resource);
        const QString path = dir.filePath(name);
        const auto bytes = velmora::files::readAll(path);
        if (!bytes) {
            // An optional file that cannot be read is skipped, so its key is absent from
            // manifest.json.
            if (!e.required) continue;
            out() << "Cannot read " << path << "\n";
            return 1;
        }
        // Only the decoder's error is kept; an empty error string is taken to mean the bytes
        // decoded.
        const QString problem = e.skills ? velmora::catalog::decodeSkills(*bytes).error()
                                         : velmora::catalog::decodeTrendingEntries(*bytes).error();
        if (!problem.isEmpty()) {
            out() << "Failed to decode " << path << ": " << problem << "\n";
            return 1;
        }
        QJsonObject asset;
        asset.insert(QStringLiteral("path"), name);
        asset.insert(QStringLiteral("sha256"), DataRefreshService::sha256Hex(*bytes));
        asset.insert(QStringLiteral("bytes"), qint64(bytes->size()));
        manifest.insert(QLatin1String(e.key), asset);
    }

    const QString target = dir.filePath(QStringLiteral("manifest.json"));
    // The manifest is written only after every entry has passed, so an earlier failure returns
    // before anything is written.
    if (const auto error = velmora::files::writeAtomically(target, QJsonDocument(manifest).toJson())) {
        out() << "Cannot write " << target << ": " << *error << "\n";
        return 1;
    }
    out() << "Wrote " << target << "\n";
    return 0;
}

velmora::tool::Registration registration{"manifest", "manifest DIR", runManifest};

}  // namespace
