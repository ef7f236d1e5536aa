#include "SkillInstaller.h"

#include "Async.h"
#include "DataFolder.h"
#include "GitConfig.h"
#include "InstalledSkillsScanner.h"
#include "RemoteAddress.h"
#include "Settings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

namespace velmora {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kDefaultGitTimeLimit = std::chrono::minutes(10);
// git's output is kept up to this size (its end, where the error is).
constexpr qsizetype kMaxGitOutput = 1024 * 1024;

QMutex g_hookMutex;
QStringList g_gitCandidates;
std::chrono::milliseconds g_gitTimeLimit{0};

const QLatin1String kClaudeMarker("~/.claude/skills/");

fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// Creates a folder with every missing parent; the platform's error text on failure.
std::optional<QString> makeFolders(const QString& path) {
    std::error_code ec;
    fs::create_directories(nativePath(path), ec);
    if (ec) return QString::fromLocal8Bit(ec.message());
    return std::nullopt;
}

std::optional<QString> makeLink(const QString& destination, const QString& at) {
    std::error_code ec;
    fs::create_directory_symlink(nativePath(destination), nativePath(at), ec);
    if (ec) return QString::fromLocal8Bit(ec.message());
    return std::nullopt;
}

// True when any entry exists at the path, a link whose destination is missing included.
bool entryExists(const QString& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(nativePath(path), ec));
}

bool hasSkillFile(const QString& folder) { return QFileInfo::exists(folder + QStringLiteral("/SKILL.md")); }

bool isInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

using Repository = std::pair<QString, QString>;  // owner, name

bool sameRepository(const Repository& a, const Repository& b) {
    return a.first.compare(b.first, Qt::CaseInsensitive) == 0 && a.second.compare(b.second, Qt::CaseInsensitive) == 0;
}

// The owner and repository a remote of a git configuration names on the code
// host (its web host, or the same with "www."), or none: another host, a local
// path, an address without a repository.
std::optional<Repository> repositoryOfRemote(const QString& url) {
    const QString codeHost = Settings::current().codeHost;
    const std::optional<remote::Address> address = remote::splitAddress(url);
    if (codeHost.isEmpty() || !address) return std::nullopt;
    if (address->host.compare(codeHost, Qt::CaseInsensitive) != 0 &&
        address->host.compare(QStringLiteral("www.") + codeHost, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QStringList pieces = address->path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 2) return std::nullopt;
    const QString owner = QUrl::fromPercentEncoding(pieces[0].toUtf8());
    QString repo = QUrl::fromPercentEncoding(pieces[1].toUtf8());
    if (repo.endsWith(QLatin1String(".git"))) repo.chop(4);
    if (!SkillInstaller::isValidRepoName(owner) || !SkillInstaller::isValidRepoName(repo)) return std::nullopt;
    return Repository(owner, repo);
}

// The folders at which the walk up from a skill's folder to its checkout ends:
// the home folder, each agent's own folder and its skills folder (the folders
// the scanner lists), and the folder the entry is listed in. A checkout at one
// of them or above one (home, ~/.claude, a dotfiles repository that ~/.codex
// links into) is the user's own files under version control, and says nothing
// about where one skill came from, whichever agent folder lists the skill.
QStringList userFolders(const QString& entry) {
    QStringList folders{QDir::homePath(), QFileInfo(entry).path()};
    for (const InstalledSkillsScanner::Root& root : InstalledSkillsScanner::roots(QDir::homePath()))
        folders << root.url << QFileInfo(root.url).path();
    return folders;
}

// The repositories on the code host that the remotes of the checkout holding
// an entry's folder name. The entry's links are resolved first; the walk up to
// the checkout ends at the user's own folders (userFolders). Empty when the
// folder is in no checkout, when the checkout has no remote or only remotes
// elsewhere, and when its configuration cannot be read.
QList<Repository> checkoutRepositories(const QString& entry) {
    const gitconfig::Options options{gitconfig::Location::EnclosingCheckout, gitconfig::Syntax::Git, userFolders(entry)};
    QList<Repository> repositories;
    for (const QString& url : gitconfig::remoteUrls(entry, options).value_or(QStringList()))
        if (const auto repository = repositoryOfRemote(url)) repositories.append(*repository);
    return repositories;
}

// Whether an entry that holds SKILL.md counts as the skill of one of the
// repositories `ours`. It is another repository's only on evidence: its folder
// is in a checkout whose remotes name repositories on the code host, and none
// of them is one of ours. A link into a clone in the repository cache is judged
// by that clone's remote like any other; a plain copy, a folder in no checkout,
// a checkout without a remote or with remotes on other hosts say nothing, and
// count as the skill.
bool entryIsThisSkill(const QString& entry, const QList<Repository>& ours) {
    const QList<Repository> theirs = checkoutRepositories(entry);
    if (theirs.isEmpty()) return true;
    for (const Repository& their : theirs)
        for (const Repository& our : ours)
            if (sameRepository(their, our)) return true;
    return false;
}

// Installs that need the same repository run one at a time: one lock per clone folder.
QMutex* cloneLock(const QString& cloneFolder) {
    static QMutex mapMutex;
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    QMutexLocker lock(&mapMutex);
    auto& entry = locks[cloneFolder];
    if (!entry) entry = std::make_shared<QMutex>();
    return entry.get();  // entries are never removed, so the pointer stays valid
}

QString decodeGitOutput(QByteArray output) {
    // When only the end was kept, start at a character boundary.
    qsizetype start = 0;
    while (start < output.size() && start < 4 && (quint8(output[start]) & 0xC0) == 0x80) ++start;
    const auto text = files::decodeUtf8(output.mid(start));
    if (!text) return QString();
    return remote::withoutCredentials(remote::withoutControlCharacters(*text).trimmed());
}

// True when every symbolic link in the folder, and in the folders its links lead
// to, resolves inside `root` (a canonical path). A link whose destination is
// missing is judged by where it points; one that cannot be resolved (a loop)
// counts as leading out.
bool linksStayInside(const QString& folder, const QString& root) {
    const std::string rootText = nativePath(root).string();
    auto inside = [&](const fs::path& p) {
        const std::string text = p.string();
        return text == rootText || (text.size() > rootText.size() && text.compare(0, rootText.size(), rootText) == 0 &&
                                    text[rootText.size()] == '/');
    };
    std::error_code ec;
    const fs::path start = fs::canonical(nativePath(folder), ec);
    if (ec) return false;
    std::vector<fs::path> pending{start};
    std::set<fs::path> seen{start};
    while (!pending.empty()) {
        const fs::path dir = pending.back();
        pending.pop_back();
        fs::directory_iterator it(dir, ec);
        if (ec) return false;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return false;
            const fs::path entry = it->path();
            const fs::file_status status = fs::symlink_status(entry, ec);
            if (ec) return false;
            if (fs::is_symlink(status)) {
                fs::path destination = fs::read_symlink(entry, ec);
                if (ec) return false;
                if (destination.is_relative()) destination = dir / destination;
                const fs::path resolved = fs::weakly_canonical(destination, ec);
                if (ec || !inside(resolved)) return false;
                if (fs::is_directory(resolved, ec) && seen.insert(resolved).second) pending.push_back(resolved);
                ec.clear();
            } else if (fs::is_directory(status) && seen.insert(entry).second) {
                pending.push_back(entry);
            }
        }
        if (ec) return false;
    }
    return true;
}

// A staging folder holds this lock while its clone runs; the lock ends with the
// process, so a folder whose lock can be taken was left by a clone that died.
int lockFolder(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

constexpr int kStagingSuffixLength = 6;  // the XXXXXX of the staging folder's name

QString stagingPrefix(const QString& cloneFolder) {
    return QStringLiteral(".clone-") + QFileInfo(cloneFolder).fileName() + QLatin1Char('-');
}

// Removes the staging folders that earlier, interrupted clones of this
// repository left in the cache.
void removeStaleStagingFolders(const QString& cacheFolder, const QString& cloneFolder) {
    const QString prefix = stagingPrefix(cloneFolder);
    const QStringList names = QDir(cacheFolder).entryList({prefix + QLatin1Char('*')},
                                                          QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (name.size() != prefix.size() + kStagingSuffixLength) continue;
        const QString path = cacheFolder + QLatin1Char('/') + name;
        const int fd = lockFolder(path);
        if (fd < 0) continue;  // a clone in another process is still using it
        std::error_code ec;
        fs::remove_all(nativePath(path), ec);
        ::close(fd);
    }
}

// Clones into a temporary folder inside the cache and moves the clone into
// place only when git succeeded, so an interrupted clone is never reused.
std::optional<QString> cloneRepository(const QString& repoUrl, const QString& cacheFolder, const QString& cloneFolder) {
    if (entryExists(cloneFolder) && !(QFileInfo(cloneFolder).isDir() && QDir(cloneFolder).isEmpty()))
        return QStringLiteral("The repository cache folder %1 already exists and holds no git clone").arg(cloneFolder);

    removeStaleStagingFolders(cacheFolder, cloneFolder);
    QTemporaryDir staging(cacheFolder + QLatin1Char('/') + stagingPrefix(cloneFolder) +
                          QString(kStagingSuffixLength, QLatin1Char('X')));
    if (!staging.isValid()) return staging.errorString();
    const int lock = lockFolder(staging.path());
    struct LockCloser {
        int fd;
        ~LockCloser() {
            if (fd >= 0) ::close(fd);
        }
    } lockCloser{lock};
    const QString into = staging.path() + QStringLiteral("/repo");
    if (auto error = SkillInstaller::runGit({QStringLiteral("clone"), repoUrl, into})) {
        // The user knows the cache folder, not the temporary one.
        QString text = *error;
        text.replace(into, cloneFolder);
        text.replace(staging.path(), cloneFolder);
        return text;
    }

    if (::rename(QFile::encodeName(into).constData(), QFile::encodeName(cloneFolder).constData()) != 0) {
        const int err = errno;
        // Another process may have put its clone in place meanwhile.
        if (entryExists(cloneFolder + QStringLiteral("/.git"))) return std::nullopt;
        return QStringLiteral("Could not move the clone into place: %1").arg(QString::fromLocal8Bit(std::strerror(err)));
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------

QString SkillInstaller::targetName(Target target) {
    return target == Target::Claude ? QStringLiteral("Claude") : QStringLiteral("Codex");
}

QString SkillInstaller::skillsFolder(Target target) {
    return QDir::homePath() + (target == Target::Claude ? QStringLiteral("/.claude/skills") : QStringLiteral("/.codex/skills"));
}

QString SkillInstaller::invalidGitHubURLText() { return QStringLiteral("Invalid GitHub URL"); }
QString SkillInstaller::invalidInstallCommandText() { return QStringLiteral("Could not read install path"); }
QString SkillInstaller::missingGitText() { return QStringLiteral("Git is not available"); }
QString SkillInstaller::missingSkillFileText() { return QStringLiteral("Installed repo has no SKILL.md"); }
QString SkillInstaller::installFailedText() { return QStringLiteral("Install failed"); }

std::optional<std::pair<QString, QString>> SkillInstaller::repoParts(const QString& githubUrl) {
    if (githubUrl.isEmpty()) return std::nullopt;
    const QUrl url(githubUrl, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    // Cloning the same path from the code host would install another project
    // than the one the address names.
    if (url.host().compare(Settings::current().codeHost, Qt::CaseInsensitive) != 0) return std::nullopt;
    const QStringList components = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.size() < 2) return std::nullopt;
    const QString owner = QUrl::fromPercentEncoding(components[0].toUtf8());
    QString repo = QUrl::fromPercentEncoding(components[1].toUtf8());
    if (repo.endsWith(QLatin1String(".git"))) repo.chop(4);
    if (!isValidRepoName(owner) || !isValidRepoName(repo)) return std::nullopt;
    return std::make_pair(owner, repo);
}

// The rule also keeps the cache folder owner--repo inside repos/.
bool SkillInstaller::isValidRepoName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '-' || u == '_';
        if (!ok) return false;
    }
    return true;
}

std::optional<QString> SkillInstaller::targetName(const QString& installCmd) {
    const qsizetype at = installCmd.indexOf(kClaudeMarker);
    if (at < 0) return std::nullopt;
    thread_local const QRegularExpression separators(QStringLiteral("[\\s'\"]+"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    const QStringList pieces = installCmd.mid(at + kClaudeMarker.size()).split(separators, Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    QString name = pieces.first();
    while (name.endsWith(QLatin1Char('/'))) name.chop(1);
    // The name is one entry in the agent's folder, never a path.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QChar(0)))
        return std::nullopt;
    return name;
}

std::optional<QString> SkillInstaller::skillRelativePath(const QString& installCmd, const QString& repoName) {
    const QString marker = QStringLiteral("/tmp/") + repoName + QLatin1Char('/');
    const qsizetype at = installCmd.indexOf(marker);
    if (at < 0) return QStringLiteral(".");
    thread_local const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList pieces = installCmd.mid(at + marker.size()).split(whitespace, Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return QStringLiteral(".");
    QString path = pieces.first();
    auto isQuote = [](QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); };
    while (!path.isEmpty() && isQuote(path.front())) path.remove(0, 1);
    while (!path.isEmpty() && isQuote(path.back())) path.chop(1);
    if (path.isEmpty()) return QStringLiteral(".");
    // Relative, and never above the clone's top folder.
    if (path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) return std::nullopt;
    for (const QString& component : path.split(QLatin1Char('/')))
        if (component == QLatin1String("..")) return std::nullopt;
    return path;
}

Expected<SkillInstaller::InstallationSpec> SkillInstaller::installationSpec(const Skill& skill) {
    const auto parts = repoParts(skill.githubUrl());
    if (!parts) return Expected<InstallationSpec>::failure(invalidGitHubURLText());
    const auto target = targetName(skill.installCmd());
    if (!target) return Expected<InstallationSpec>::failure(invalidInstallCommandText());
    const auto relative = skillRelativePath(skill.installCmd(), parts->second);
    if (!relative) return Expected<InstallationSpec>::failure(invalidInstallCommandText());
    InstallationSpec spec;
    spec.repoURL = Settings::current().codeHostBaseUrl() + parts->first + QLatin1Char('/') + parts->second;
    spec.repoCacheName = parts->first + QStringLiteral("--") + parts->second;
    spec.skillRelativePath = *relative;
    spec.targetName = *target;
    return spec;
}

bool SkillInstaller::isInstalled(const Skill& skill, Target target) {
    const auto spec = installationSpec(skill);
    if (!spec) return false;
    const QString entry = skillsFolder(target) + QLatin1Char('/') + spec->targetName;
    return hasSkillFile(entry) && entryIsThisSkill(entry, {*repoParts(skill.githubUrl())});
}

QFuture<Expected<SkillInstaller::InstallResult>> SkillInstaller::install(const Skill& skill, Target target) {
    return async::runBlocking([skill, target] { return installBlocking(skill, target); });
}

Expected<SkillInstaller::InstallResult> SkillInstaller::installBlocking(const Skill& skill, Target target) {
    using Result = Expected<InstallResult>;
    const auto spec = installationSpec(skill);
    if (!spec) return Result::failure(spec.error());

    const QString agentFolder = skillsFolder(target);
    const QString targetPath = agentFolder + QLatin1Char('/') + spec->targetName;
    if (hasSkillFile(targetPath)) {
        // Another repository's skill of the same name is not this skill.
        if (entryIsThisSkill(targetPath, {*repoParts(skill.githubUrl())}))
            return InstallResult::AlreadyInstalled;
        return Result::failure(LocalSkillCrossInstaller::targetExistsText());
    }

    if (auto error = makeFolders(agentFolder)) return Result::failure(*error);
    const QString cacheFolder = datafolder::path() + QStringLiteral("/repos");
    if (auto error = makeFolders(cacheFolder)) return Result::failure(*error);

    const QString cloneFolder = cacheFolder + QLatin1Char('/') + spec->repoCacheName;
    {
        QMutexLocker lock(cloneLock(cloneFolder));
        // An existing clone is used as it is, never updated.
        if (!entryExists(cloneFolder + QStringLiteral("/.git"))) {
            if (auto error = cloneRepository(spec->repoURL, cacheFolder, cloneFolder)) return Result::failure(*error);
        }
    }

    const QString skillFolder = spec->skillRelativePath == QLatin1String(".")
                                    ? cloneFolder
                                    : QDir::cleanPath(cloneFolder + QLatin1Char('/') + spec->skillRelativePath);
    if (!hasSkillFile(skillFolder)) return Result::failure(missingSkillFileText());
    // Links inside the cloned repository must not lead out of it.
    const QString resolvedClone = QFileInfo(cloneFolder).canonicalFilePath();
    const QString resolvedSkill = QFileInfo(skillFolder).canonicalFilePath();
    if (resolvedClone.isEmpty() || resolvedSkill.isEmpty() || !isInside(resolvedSkill, resolvedClone))
        return Result::failure(invalidInstallCommandText());
    // Nor may any file of the skill: its SKILL.md could lead to any file of the user's.
    if (!linksStayInside(resolvedSkill, resolvedClone)) return Result::failure(invalidInstallCommandText());

    if (QFileInfo::exists(targetPath)) return Result::failure(invalidInstallCommandText());
    if (auto error = makeLink(skillFolder, targetPath)) return Result::failure(*error);
    return InstallResult::Installed;
}

std::optional<QString> SkillInstaller::gitExecutablePath() {
    QStringList candidates;
    {
        QMutexLocker lock(&g_hookMutex);
        candidates = g_gitCandidates;
    }
    if (candidates.isEmpty())
        candidates = {QStringLiteral("/usr/bin/git"), QStringLiteral("/opt/homebrew/bin/git"),
                      QStringLiteral("/usr/local/bin/git")};
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return candidate;
    }
    return std::nullopt;
}

std::optional<QString> SkillInstaller::runGit(const QStringList& arguments) {
    const auto git = gitExecutablePath();
    if (!git) return missingGitText();
    std::chrono::milliseconds limit;
    {
        QMutexLocker lock(&g_hookMutex);
        limit = g_gitTimeLimit.count() > 0 ? g_gitTimeLimit : kDefaultGitTimeLimit;
    }

    QProcess process;
    process.setProgram(*git);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    process.setProcessEnvironment(environment);
    // A session of its own: no terminal to ask for a password on, and one
    // process group to stop when the time runs out.
    process.setChildProcessModifier([] { ::setsid(); });

    process.start();
    if (!process.waitForStarted(30000)) {
        const QString error = remote::withoutCredentials(process.errorString());
        process.kill();
        process.waitForFinished(5000);
        return error.isEmpty() ? installFailedText() : error;
    }

    QByteArray output;
    auto collect = [&] {
        output += process.readAll();
        if (output.size() > kMaxGitOutput) output.remove(0, output.size() - kMaxGitOutput);
    };
    const QDeadlineTimer deadline(limit);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            const qint64 pid = process.processId();
            if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
            process.kill();
            process.waitForFinished(5000);
            return QStringLiteral("git did not finish within %1 seconds").arg(qMax<qint64>(1, limit.count() / 1000));
        }
        const int wait = int(std::clamp<qint64>(deadline.remainingTime(), 1, 200));
        if (!process.waitForReadyRead(wait)) process.waitForFinished(qMin(wait, 50));
        collect();
    }
    collect();

    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return std::nullopt;
    const QString text = decodeGitOutput(output);
    return text.isEmpty() ? installFailedText() : text;
}

void SkillInstaller::setGitCandidatesForTesting(const QStringList& paths) {
    QMutexLocker lock(&g_hookMutex);
    g_gitCandidates = paths;
}

void SkillInstaller::setGitTimeLimitForTesting(std::chrono::milliseconds limit) {
    QMutexLocker lock(&g_hookMutex);
    g_gitTimeLimit = limit;
}

// ---------------------------------------------------------------------------

QString LocalSkillCrossInstaller::missingSourceSkillText() { return QStringLiteral("Local skill is missing SKILL.md"); }
QString LocalSkillCrossInstaller::targetExistsText() { return QStringLiteral("Skill already exists at target"); }

Expected<SkillInstaller::InstallResult> LocalSkillCrossInstaller::install(const Skill& installed,
                                                                          SkillInstaller::Target target) {
    return install(installed, SkillInstaller::skillsFolder(target));
}

Expected<SkillInstaller::InstallResult> LocalSkillCrossInstaller::install(const Skill& installed,
                                                                          const QString& targetRoot) {
    using Result = Expected<SkillInstaller::InstallResult>;
    const QString source = installed.installCmd();
    // The record's folder, as recorded and with its links resolved, must hold SKILL.md.
    if (source.isEmpty() || !QDir::isAbsolutePath(source) || !hasSkillFile(source))
        return Result::failure(missingSourceSkillText());
    const QString resolved = QFileInfo(source).canonicalFilePath();
    if (resolved.isEmpty() || !hasSkillFile(resolved)) return Result::failure(missingSourceSkillText());

    // The entry's own name in the folder it was found in.
    const QString name = QFileInfo(QDir::cleanPath(source)).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return Result::failure(missingSourceSkillText());
    const QString destination = targetRoot + QLatin1Char('/') + name;
    if (hasSkillFile(destination)) {
        // Only the same skill counts as installed there: the entry leads to the
        // same folder, or it is not known to be another repository's than the
        // repositories the source's checkout names.
        const QString existing = QFileInfo(destination).canonicalFilePath();
        if (existing == resolved) return SkillInstaller::InstallResult::AlreadyInstalled;
        if (entryIsThisSkill(destination, checkoutRepositories(source)))
            return SkillInstaller::InstallResult::AlreadyInstalled;
        return Result::failure(targetExistsText());
    }
    if (QFileInfo::exists(destination)) return Result::failure(targetExistsText());

    if (auto error = makeFolders(targetRoot)) return Result::failure(*error);
    if (auto error = makeLink(resolved, destination)) return Result::failure(*error);
    return SkillInstaller::InstallResult::Installed;
}

}  // namespace velmora
