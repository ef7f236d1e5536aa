// velmora-tool readme: prints a skill's README text as the README loader gives
// it (from the cache, else from the raw-file host, then cached).

#include "CatalogDecoder.h"
#include "DataFolder.h"
#include "ReadmeLoader.h"

#include "ToolCommand.h"

#include <QUrl>

namespace {

using velmora::tool::err;
using velmora::tool::out;
using velmora::tool::usage;

// The catalog the application shows: the data folder's copy when it decodes,
// else the built-in one. Nothing is deleted here.
QList<velmora::Skill> catalogSkills() {
    if (auto bytes = velmora::files::readAll(velmora::datafolder::path() + QStringLiteral("/skills.json"))) {
        auto decoded = velmora::catalog::decodeSkills(*bytes);
        if (decoded) return decoded.value();
    }
    if (auto path = velmora::builtin::resourcePath(QStringLiteral("skills"), QStringLiteral("json"))) {
        if (auto bytes = velmora::files::readAll(*path)) {
            auto decoded = velmora::catalog::decodeSkills(*bytes);
            if (decoded) return decoded.value();
        }
    }
    return {};
}

int runReadme(const QStringList& args) {
    if (args.size() != 1) return usage();
    const QString argument = args.first().trimmed();

    std::optional<velmora::Skill> skill;
    for (const velmora::Skill& s : catalogSkills()) {
        if (s.id() == argument) {
            skill = s;
            break;
        }
    }
    if (!skill) {
        const QUrl url(argument, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() &&
            (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
            velmora::Skill pasted;
            pasted.setId(QStringLiteral("pasted:") + argument);
            pasted.setGithubUrl(argument);
            skill = pasted;
        }
    }
    if (!skill) {
        err() << "No catalog skill has the id " << argument << ", and it is not a repository address\n";
        return 1;
    }

    const std::optional<QString> text = velmora::ReadmeLoader::loadBlocking(*skill);
    if (!text) {
        err() << "No README found for " << argument << "\n";
        return 1;
    }
    out() << *text;
    if (!text->endsWith(QLatin1Char('\n'))) out() << "\n";
    return 0;
}

velmora::tool::Registration registration{"readme", "readme ID-OR-URL", runReadme};

}  // namespace
