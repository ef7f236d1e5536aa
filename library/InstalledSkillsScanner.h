#pragma once

// Finds the skills installed on this machine: the entries of ~/.claude/skills,
// ~/.codex/skills and ~/.agents/skills that hold a SKILL.md with usable front
// matter. Stateless; each scan reads the folders anew and writes nothing.

#include "Skill.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace velmora {

struct InstalledSkillSummary {
    struct RecentSkill {
        QString id;
        QString name;
        QString origin;
        QDateTime installedAt;
        bool operator==(const RecentSkill&) const = default;
    };

    qint64 totalInstallations = 0;
    qint64 codexCount = 0;
    qint64 claudeCount = 0;
    qint64 agentsCount = 0;
    qint64 symlinkCount = 0;
    qint64 localOnlyCount = 0;
    QList<RecentSkill> recentSkills;  // at most 10, newest first

    bool operator==(const InstalledSkillSummary&) const = default;
};

class InstalledSkillsScanner {
public:
    InstalledSkillsScanner() = delete;

    struct Root {
        QString url;     // folder path
        QString origin;  // "Claude", "Codex" or "Agents"
    };

    struct ScanResult {
        QList<Skill> skills;         // one per distinct skill (links resolved)
        QList<Skill> installations;  // one per entry that yielded a record
        InstalledSkillSummary summary;
        bool operator==(const ScanResult&) const = default;
    };

    // Scans the three roots under the current user's home folder.
    static ScanResult scanWithSummary();
    static ScanResult scan(const QList<Root>& roots);
    // The three roots under a home folder, in scan order.
    static QList<Root> roots(const QString& home);

    // Reading steps, exposed for tests.
    static std::optional<Skill> parse(const QString& skillMd, const QString& dir, const QString& origin,
                                      bool isSymlink);
    // The front matter as native values (a QVariantMap); none when there is none.
    static std::optional<QVariantMap> parseFrontmatter(const QString& text);
    static QString normalize(const QString& text);
    static QString resolveGithubUrl(const QString& dir);
    // One remote address of a git configuration as the displayed address:
    // scheme, host and path only; empty when its host is not the code host's.
    static QString addressFromRemote(const QString& remoteUrl);
    static std::optional<QDateTime> modifiedAt(const QString& skillMd);
    // The entry's own creation date (a link's, not its target's), or none where
    // the file system keeps none.
    static std::optional<QDateTime> createdAt(const QString& entry);

    // Test hook: replaces the readers of creation and modification dates (an
    // empty function restores the file system's). Tests use it to give entries
    // dates the file system cannot be told to keep.
    using DateReader = std::function<std::optional<QDateTime>(const QString& path)>;
    static void setDateReadersForTesting(DateReader createdAt, DateReader modifiedAt);
};

}  // namespace velmora
