#include "InstalledSkillsScanner.h"

#include "Clock.h"
#include "FrontMatter.h"
#include "GitConfig.h"
#include "RemoteAddress.h"
#include "Settings.h"
#include "SkillInstaller.h"
#include "Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace velmora {

namespace {

// SKILL.md is read only up to this size.
constexpr qint64 kMaxReadBytes = 1024 * 1024;

const QLatin1String kClaude("Claude");
const QLatin1String kCodex("Codex");

QMutex g_hookMutex;
InstalledSkillsScanner::DateReader g_createdAtHook;
InstalledSkillsScanner::DateReader g_modifiedAtHook;

InstalledSkillsScanner::DateReader hook(const InstalledSkillsScanner::DateReader& which) {
    QMutexLocker lock(&g_hookMutex);
    return which;
}

std::optional<QString> readText(const QString& path) {
    const auto bytes = files::readSmallRegularFile(path, kMaxReadBytes);
    if (!bytes) return std::nullopt;
    return files::decodeUtf8(*bytes);
}

QString trimSpacesAndTabs(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    auto isBlankChar = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && isBlankChar(s[begin])) ++begin;
    while (end > begin && isBlankChar(s[end - 1])) --end;
    return s.mid(begin, end - begin).toString();
}

QString internetDateTime(const QDateTime& when) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QString> textValue(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

QStringList tagsFrom(const QVariantMap& frontMatter) {
    const QVariant value = frontMatter.value(QStringLiteral("tags"));
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList tags;
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QString) return {};
            tags.append(item.toString());
        }
        return tags;
    }
    if (value.typeId() == QMetaType::QString) {
        QStringList tags;
        for (const QString& piece : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            tags.append(trimSpacesAndTabs(piece));
        return tags;
    }
    return {};
}

// The owner: the piece before the last, taken only from the address's path
// (never its scheme or host) and only when it is a name the code host accepts.
QString authorHandleFrom(const QString& githubUrl) {
    QStringView path = githubUrl;
    if (const qsizetype scheme = githubUrl.indexOf(QLatin1String("://")); scheme >= 0) {
        const qsizetype slash = githubUrl.indexOf(QLatin1Char('/'), scheme + 3);
        path = slash < 0 ? QStringView() : path.mid(slash);
    }
    const auto pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 2) return QString();
    const QString owner = pieces[pieces.size() - 2].toString();
    return SkillInstaller::isValidRepoName(owner) ? owner : QString();
}

}  // namespace

QList<InstalledSkillsScanner::Root> InstalledSkillsScanner::roots(const QString& home) {
    return {
        Root{QDir::cleanPath(home + QStringLiteral("/.claude/skills")), QStringLiteral("Claude")},
        Root{QDir::cleanPath(home + QStringLiteral("/.codex/skills")), QStringLiteral("Codex")},
        Root{QDir::cleanPath(home + QStringLiteral("/.agents/skills")), QStringLiteral("Agents")},
    };
}

InstalledSkillsScanner::ScanResult InstalledSkillsScanner::scanWithSummary() { return scan(roots(QDir::homePath())); }

InstalledSkillsScanner::ScanResult InstalledSkillsScanner::scan(const QList<Root>& roots) {
    ScanResult result;
    InstalledSkillSummary& summary = result.summary;
    QList<InstalledSkillSummary::RecentSkill> recent;
    QSet<QString> seen;

    for (const Root& root : roots) {
        // Hidden entries are left out; a missing or unreadable folder lists nothing.
        const QFileInfoList entries =
            QDir(root.url).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo& entry : entries) {
            const QString entryPath = root.url + QLatin1Char('/') + entry.fileName();
            const QString skillMd = entryPath + QStringLiteral("/SKILL.md");
            if (!QFileInfo::exists(skillMd)) continue;
            const bool isSymlink = entry.isSymLink();
            const std::optional<Skill> record = parse(skillMd, entryPath, root.origin, isSymlink);
            if (!record) continue;

            result.installations.append(*record);
            ++summary.totalInstallations;
            if (root.origin == kClaude)
                ++summary.claudeCount;
            else if (root.origin == kCodex)
                ++summary.codexCount;
            else
                ++summary.agentsCount;
            if (isSymlink)
                ++summary.symlinkCount;
            else if (record->githubUrl().isEmpty())
                ++summary.localOnlyCount;

            std::optional<QDateTime> installedAt = createdAt(entryPath);
            if (!installedAt) installedAt = modifiedAt(skillMd);
            if (installedAt)
                recent.append(InstalledSkillSummary::RecentSkill{record->id(), record->name(), root.origin, *installedAt});

            QString resolved = QFileInfo(skillMd).canonicalFilePath();
            if (resolved.isEmpty()) resolved = skillMd;
            if (!seen.contains(resolved)) {
                seen.insert(resolved);
                result.skills.append(*record);
            }
        }
    }

    std::stable_sort(recent.begin(), recent.end(),
                     [](const auto& a, const auto& b) { return a.installedAt > b.installedAt; });
    if (recent.size() > 10) recent.resize(10);
    summary.recentSkills = recent;
    return result;
}

std::optional<Skill> InstalledSkillsScanner::parse(const QString& skillMd, const QString& dir, const QString& origin,
                                                   bool isSymlink) {
    const auto text = readText(skillMd);
    if (!text) return std::nullopt;
    const auto frontMatter = parseFrontmatter(*text);
    if (!frontMatter) return std::nullopt;

    const auto rawName = textValue(*frontMatter, QStringLiteral("name"));
    if (!rawName) return std::nullopt;
    const QString name = normalize(*rawName);
    if (name.isEmpty()) return std::nullopt;
    const auto rawDescription = textValue(*frontMatter, QStringLiteral("description"));
    if (!rawDescription) return std::nullopt;

    const QDateTime updated = modifiedAt(skillMd).value_or(Clock::now());
    const QString githubUrl = resolveGithubUrl(dir);

    Skill skill;
    skill.setId(QStringLiteral("installed:") + dir);
    skill.setName(name);
    skill.setDescription(normalize(*rawDescription));
    skill.setGithubUrl(githubUrl);
    skill.setInstallCmd(dir);
    skill.setAuthorHandle(authorHandleFrom(githubUrl));
    skill.setTags(tagsFrom(*frontMatter));
    skill.setStars(0);
    skill.setLastUpdated(internetDateTime(updated));
    skill.setFirstSeen(QString());
    skill.setOrigin(origin);
    skill.setIsSymlink(isSymlink);
    skill.setIsLocalOnly(!isSymlink && githubUrl.isEmpty());
    return skill;
}

std::optional<QVariantMap> InstalledSkillsScanner::parseFrontmatter(const QString& text) {
    return frontmatter::parse(text);
}

QString InstalledSkillsScanner::normalize(const QString& text) {
    thread_local const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    QString result = text;
    result.replace(whitespace, QStringLiteral(" "));
    return text::trimmed(result);
}

QString InstalledSkillsScanner::resolveGithubUrl(const QString& dir) {
    if (Settings::current().codeHost.isEmpty()) return QString();
    // Only the folder's own .git/config, and only its "url = " lines.
    const auto urls = gitconfig::remoteUrls(dir, {gitconfig::Location::FolderItself, gitconfig::Syntax::UrlLines, {}});
    if (!urls) return QString();
    for (const QString& value : *urls)
        if (QString address = addressFromRemote(value); !address.isEmpty()) return address;
    return QString();
}

QString InstalledSkillsScanner::addressFromRemote(const QString& remoteUrl) {
    const Settings& settings = Settings::current();
    if (settings.codeHost.isEmpty()) return QString();
    QString value = remoteUrl;
    const QString sshPrefix = settings.codeHostSshPrefix();
    if (value.startsWith(sshPrefix)) value.replace(sshPrefix, settings.codeHostBaseUrl());
    // Only scheme, host and path leave the configuration file: no user part,
    // query or fragment, whatever they hold.
    const std::optional<remote::Address> address = remote::splitAddress(value);
    if (!address || !address->host.contains(settings.codeHost)) return QString();
    // An "@" (plain or encoded) or a "://" left in the path stands for a second
    // address there, whose user part the path would carry: no address.
    if (address->path.contains(QLatin1Char('@')) || address->path.contains(QLatin1String("%40"), Qt::CaseInsensitive) ||
        address->path.contains(QLatin1String("://")))
        return QString();
    value = address->text();
    if (value.endsWith(QLatin1String(".git"))) value.chop(4);
    return value;
}

std::optional<QDateTime> InstalledSkillsScanner::modifiedAt(const QString& skillMd) {
    if (const DateReader reader = hook(g_modifiedAtHook)) return reader(skillMd);
    const QDateTime modified = QFileInfo(skillMd).lastModified();
    if (!modified.isValid()) return std::nullopt;
    return modified.toUTC();
}

std::optional<QDateTime> InstalledSkillsScanner::createdAt(const QString& entry) {
    if (const DateReader reader = hook(g_createdAtHook)) return reader(entry);
    struct statx info {};
    const QByteArray native = QFile::encodeName(entry);
    if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0) return std::nullopt;
    if (!(info.stx_mask & STATX_BTIME)) return std::nullopt;
    const qint64 ms = qint64(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

void InstalledSkillsScanner::setDateReadersForTesting(DateReader createdAtReader, DateReader modifiedAtReader) {
    QMutexLocker lock(&g_hookMutex);
    g_createdAtHook = std::move(createdAtReader);
    g_modifiedAtHook = std::move(modifiedAtReader);
}

}  // namespace velmora
