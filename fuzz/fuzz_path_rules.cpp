// The rules that turn a catalog entry into names on disk: owner and repository
// from the repository address, the target folder name from the install command
// and the skill's path inside the clone. Invariants: owner, repository and
// target name are one path component each (no "/", not "." or "..", no NUL,
// not empty); the skill path is "." or relative, with no ".." component and no
// NUL, so it never leads out of the clone.

#include "FuzzSupport.h"
#include "SkillInstaller.h"

namespace {

using namespace velmora;

void checkComponent(const QString& name) {
    VELMORA_FUZZ_CHECK(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
                           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)),
                       name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::privateEnvironment();
    // The repository address, a line feed, the install command.
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\n');
    const QString githubUrl = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString installCmd = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    const auto parts = SkillInstaller::repoParts(githubUrl);
    if (parts) {
        checkComponent(parts->first);
        checkComponent(parts->second);
    }
    if (const auto target = SkillInstaller::targetName(installCmd)) checkComponent(*target);
    const QString repo = parts ? parts->second : QStringLiteral("repo");
    if (const auto path = SkillInstaller::skillRelativePath(installCmd, repo)) {
        VELMORA_FUZZ_CHECK(!path->isEmpty() && !path->startsWith(QLatin1Char('/')) && !path->contains(QChar(0)), *path);
        for (const QString& component : path->split(QLatin1Char('/')))
            VELMORA_FUZZ_CHECK(component != QLatin1String(".."), *path);
    }
    return 0;
}
