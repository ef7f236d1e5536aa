#pragma once

// The small value types of the popover: which list is shown (Source), its order
// (SortKey), the dashboard filter of the installed list, the status values of
// the install actions, the popover state kept between openings and the start
// page's starter searches.

#include "Async.h"
#include "Skill.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace velmora {

// Which list the panel shows. Each case's text is the list's display name and the
// "source" parameter of the usage signals.
enum class Source { Installed, Available, Trending, Twitter };

// The order of the list; each case's text is its own case name.
enum class SortKey { Trending, Stars, LastUpdated, FirstSeen, Name };

// The filter of the installed list chosen on the dashboard.
enum class LocalDashboardFilter { All, Codex, Claude, Other, Linked, LocalOnly };

// "Installed", "Discover", "Trending", "Twitter / X".
QString toText(Source source);
// "trending", "stars", "lastUpdated", "firstSeen", "name".
QString toText(SortKey key);
// "all", "codex", "claude", "other", "linked", "localOnly".
QString toText(LocalDashboardFilter filter);

// Exactly the texts above; any other text gives none.
std::optional<Source> sourceFromText(const QString& text);
std::optional<SortKey> sortKeyFromText(const QString& text);
std::optional<LocalDashboardFilter> localDashboardFilterFromText(const QString& text);

// Every case, in declaration order.
const QList<Source>& allSources();
const QList<SortKey>& allSortKeys();
const QList<LocalDashboardFilter>& allLocalDashboardFilters();

// Install status of the selected catalog skill for one agent.
class SkillInstallState {
public:
    enum class Kind { Idle, Installing, Installed, Failed };

    SkillInstallState() = default;
    static SkillInstallState idle() { return SkillInstallState(); }
    static SkillInstallState installing() { return SkillInstallState(Kind::Installing, {}); }
    static SkillInstallState installed() { return SkillInstallState(Kind::Installed, {}); }
    static SkillInstallState failed(const QString& message) { return SkillInstallState(Kind::Failed, message); }

    Kind kind() const { return m_kind; }
    // The error message of a failure; empty for the other cases.
    const QString& message() const { return m_message; }

    bool operator==(const SkillInstallState&) const = default;

private:
    SkillInstallState(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind = Kind::Idle;
    QString m_message;
};

// Status of linking the selected installed skill into the other agent's folder.
class CrossInstallState {
public:
    enum class Kind { Idle, Installing, Failed };

    CrossInstallState() = default;
    static CrossInstallState idle() { return CrossInstallState(); }
    static CrossInstallState installing() { return CrossInstallState(Kind::Installing, {}); }
    static CrossInstallState failed(const QString& message) { return CrossInstallState(Kind::Failed, message); }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

    bool operator==(const CrossInstallState&) const = default;

private:
    CrossInstallState(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind = Kind::Idle;
    QString m_message;
};

// Status of the install from a pasted repository address.
class GitHubInstallPromptStatus {
public:
    enum class Kind { Idle, Installing, Success, Failed };

    GitHubInstallPromptStatus() = default;
    static GitHubInstallPromptStatus idle() { return GitHubInstallPromptStatus(); }
    static GitHubInstallPromptStatus installing() { return GitHubInstallPromptStatus(Kind::Installing, {}); }
    static GitHubInstallPromptStatus success(const QString& message) {
        return GitHubInstallPromptStatus(Kind::Success, message);
    }
    static GitHubInstallPromptStatus failed(const QString& message) {
        return GitHubInstallPromptStatus(Kind::Failed, message);
    }

    Kind kind() const { return m_kind; }
    // The message shown on success, or the error message on failure.
    const QString& message() const { return m_message; }

    bool operator==(const GitHubInstallPromptStatus&) const = default;

private:
    GitHubInstallPromptStatus(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind = Kind::Idle;
    QString m_message;
};

// Verdict on a pasted repository address; computed, never stored.
class GitHubInstallPromptResolution {
public:
    enum class Kind { Ready, Empty, Invalid, Ambiguous };

    static GitHubInstallPromptResolution ready(const Skill& skill) {
        return GitHubInstallPromptResolution(Kind::Ready, skill);
    }
    static GitHubInstallPromptResolution empty() { return GitHubInstallPromptResolution(Kind::Empty, {}); }
    static GitHubInstallPromptResolution invalid() { return GitHubInstallPromptResolution(Kind::Invalid, {}); }
    static GitHubInstallPromptResolution ambiguous() { return GitHubInstallPromptResolution(Kind::Ambiguous, {}); }

    Kind kind() const { return m_kind; }
    // The skill to install; present exactly for Ready.
    const std::optional<Skill>& skill() const { return m_skill; }

    bool operator==(const GitHubInstallPromptResolution&) const = default;

private:
    GitHubInstallPromptResolution(Kind kind, std::optional<Skill> skill) : m_kind(kind), m_skill(std::move(skill)) {}
    Kind m_kind;
    std::optional<Skill> m_skill;
};

// The part of the popover's state that survives closing and reopening the panel
// (in memory only).
struct PopoverSessionState {
    Source source = Source::Available;
    SortKey sortKey = SortKey::Stars;
    QString query;
    QString debouncedQuery;
    std::optional<LocalDashboardFilter> localDashboardFilter;
    QString selectedId;

    bool operator==(const PopoverSessionState&) const = default;
};

// One search offered on the start page: the query it runs (also its label) and
// the name of the symbol shown beside it. Identified by its title.
struct StarterSearch {
    QString title;
    QString symbol;

    const QString& id() const { return title; }
    bool operator==(const StarterSearch&) const = default;
};

size_t qHash(const StarterSearch& search, size_t seed = 0) noexcept;

// A titled group of starter searches.
struct StarterSearchGroup {
    QString title;
    QList<StarterSearch> searches;

    bool operator==(const StarterSearchGroup&) const = default;
};

// Handle of a task that the popover started (a README load, the timer that hides
// a notice): cancelling it tells the task to drop its result. Copies share one
// cancellation flag.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(CancelToken token) : m_token(std::move(token)) {}

    void cancel() const { m_token.cancel(); }
    bool isCancelled() const { return m_token.isCancelled(); }
    const CancelToken& token() const { return m_token; }

private:
    CancelToken m_token;
};

}  // namespace velmora
