/*
 * Turns the popover's enums into their texts and back, and lists each enum's cases. Each reverse
 * lookup walks its case list and compares each case's toText result, so a new case needs both a
 * switch arm and a place in its list, or its text will never parse.
 */
#include "PopoverTypes.h"

namespace velmora {

QString toText(Source source) {
    switch (source) {
    case Source::Installed: return QStringLiteral("Installed");
    case Source::Available: return QStringLiteral("Discover");
    case Source::Trending: return QStringLiteral("Trending");
    case Source::Twitter: return QStringLiteral("Twitter / X");
    }
    // Reached only for a value outside the declared cases; the empty text it gives matches no case
    // when read back.
    return {};
}

QString toText(SortKey key) {
    switch (key) {
    case SortKey::Trending: return QStringLiteral("trending");
    case SortKey::Stars: return QStringLiteral("stars");
    case SortKey::LastUpdated: return QStringLiteral("lastUpdated");
    case SortKey::FirstSeen: return QStringLiteral("firstSeen");
    case SortKey::Name: return QStringLiteral("name");
    }
    return {};
}

QString toText(LocalDashboardFilter filter) {
    switch (filter) {
    case LocalDashboardFilter::All: return QStringLiteral("all");
    case LocalDashboardFilter::Codex: return QStringLiteral("codex");
    case LocalDashboardFilter::Claude: return QStringLiteral("claude");
    case LocalDashboardFilter::Other: return QStringLiteral("other");
    case LocalDashboardFilter::Linked: return QStringLiteral("linked");
    case LocalDashboardFilter::LocalOnly: return QStringLiteral("localOnly");
    }
    return {};
}

namespace {
template <typename E>
std::optional<E> fromText(const QList<E>& cases, const QString& text) {
    for (E value : cases) {
        if (toText(value) == text) return value;
    }
    return std::nullopt;
}
}  // namespace

std::optional<Source> sourceFromText(const QString& text) { return fromText(allSources(), text); }
std::optional<SortKey> sortKeyFromText(const QString& text) { return fromText(allSortKeys(), text); }
std::optional<LocalDashboardFilter> localDashboardFilterFromText(const QString& text) {
    return fromText(allLocalDashboardFilters(), text);
}

const QList<Source>& allSources() {
    // A function-local static, built on first call and shared after that; its order is the order
    // fromText tries the cases.
    static const QList<Source> cases = {Source::Installed, Source::Available, Source::Trending, Source::Twitter};
    return cases;
}

const QList<SortKey>& allSortKeys() {
    static const QList<SortKey> cases = {SortKey::Trending, SortKey::Stars, SortKey::LastUpdated, SortKey::FirstSeen,
                                         SortKey::Name};
    return cases;
}

const QList<LocalDashboardFilter>& allLocalDashboardFilters() {
    static const QList<LocalDashboardFilter> cases = {LocalDashboardFilter::All,    LocalDashboardFilter::Codex,
                                                      LocalDashboardFilter::Claude, LocalDashboardFilter::Other,
                                                      LocalDashboardFilter::Linked, LocalDashboardFilter::LocalOnly};
    return cases;
}

// Hashes title and symbol together, the same fields the defaulted operator== compares, so equal
// searches hash alike even though id() is the title alone.
size_t qHash(const StarterSearch& search, size_t seed) noexcept {
    return qHashMulti(seed, search.title, search.symbol);
}

}  // namespace velmora
