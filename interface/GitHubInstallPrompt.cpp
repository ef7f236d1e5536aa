// The install from a pasted repository address: canonical addresses, the
// verdict against the catalog, the prompt's texts and the install run.

#include "GitHubInstallPrompt.h"

#include "Async.h"
#include "ContentView.h"
#include "Settings.h"
#include "SkillActionsState.h"
#include "Text.h"

#include <QPointer>
#include <QUrl>

#include <string_view>

namespace velmora {

namespace {

using Target = SkillInstaller::Target;

// Defers to the installer's rule for owner and repository names.
bool isRepoName(const QString& name) { return SkillInstaller::isValidRepoName(name); }

// Compares identity, not contents: both lists must share one data buffer and size, as implicit
// copies of one published list do. Equal lists in separate buffers count as different. The check
// costs O(1).
bool sameList(const QList<Skill>& a, const QList<Skill>& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

// The host from the settings is lower-cased so it compares equal to lower-cased parsed hosts.
QString codeHost() { return text::lowered(Settings::current().codeHost); }

// Installs `skill` for targets[index], then the next target; the first failure
// ends the run.
void runPromptInstall(QPointer<ContentView> view, const Skill& skill, const QList<Target>& targets, qsizetype index) {
    // The view may be gone by the time a step starts, in which case the run stops.
    if (!view) return;
    const Target target = targets[index];
    async::onResult(
        SkillInstaller::install(skill, target), view.data(),
        [view, skill, targets, index, target](const Expected<SkillInstaller::InstallResult>& result) {
            // Each target's in-flight mark is cleared when its own result arrives, whether it
            // succeeded or failed.
            installsInFlight::remove(skill.id(), target);
            ContentView& v = *view;
            ContentView::UpdateScope scope(v);
            // The catalog buttons of the same skill follow the run.
            const bool selected = v.selectedId() && text::canonicalEquals(*v.selectedId(), skill.id());
            // The selected row's button changes only while it still shows Installing, so a state
            // changed meanwhile is left as it is.
            if (selected && v.installState(target).kind() == SkillInstallState::Kind::Installing)
                v.setInstallState(result.ok() ? SkillInstallState::installed() : SkillInstallState::idle(), target);
            if (!result.ok()) {
                // Targets after a failure never start, so their in-flight marks are cleared here;
                // otherwise canInstallGitHubPromptSkill would keep refusing them.
                for (qsizetype later = index + 1; later < targets.size(); ++later)
                    installsInFlight::remove(skill.id(), targets[later]);
                usage::sendNow(QStringLiteral("error.install_failed"),
                               v.analyticsParameters(skill, std::nullopt, result.error()));
                v.setGithubInstallPromptStatus(GitHubInstallPromptStatus::failed(result.error()));
                v.store()->loadInstalled();
                Q_EMIT v.githubInstallPromptChanged();
                return;
            }
            usage::sendNow(QStringLiteral("skill.installed"), v.analyticsParameters(skill, target));
            // Targets run one at a time in list order, and each next step starts from the previous
            // one's callback.
            if (index + 1 < targets.size()) {
                runPromptInstall(view, skill, targets, index + 1);
                return;
            }
            v.setGithubInstallPromptStatus(GitHubInstallPromptStatus::success(QStringLiteral("Installed")));
            v.store()->loadInstalled();
            v.setLocalDashboardFilter(std::nullopt);
            v.refreshResults(false);
            Q_EMIT v.githubInstallPromptChanged();
        });
}

}  // namespace

namespace githubaddress {

namespace {

// Only ASCII letters, digits, ".", "-", "_" and "/" qualify.
bool isRepoPathChar(char16_t u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-' ||
           u == '_' || u == '/';
}

// The plain form "http(s)://<host>/owner/repo[.git][/]" with nothing but name
// characters in the path, read without the address parser (catalog addresses
// are nearly all of this form). Gives the canonical address, none when the text
// is not a repository address, and no answer when the text needs the parser.
std::optional<std::optional<QString>> plainRepoURL(QStringView text, const QString& host) {
    // The nested optional carries three outcomes. Outer empty means the text needs the full
    // parser; inner empty means it is certainly not a repository address; a string is the
    // canonical address.
    qsizetype at;
    if (text.startsWith(QLatin1String("https://")))
        at = 8;
    else if (text.startsWith(QLatin1String("http://")))
        at = 7;
    else
        return std::nullopt;
    if (text.size() <= at + host.size() || text.mid(at, host.size()).compare(host, Qt::CaseInsensitive) != 0 ||
        text[at + host.size()] != QLatin1Char('/'))
        return std::nullopt;
    const QStringView path = text.mid(at + host.size());
    for (QChar c : path) {
        // Any other character, such as "%", "?", "#", ":" or non-ASCII text, defers to the parser.
        if (!isRepoPathChar(c.unicode())) return std::nullopt;
    }
    QStringView pieces[2];
    int count = 0;
    // Empty pieces are skipped, so "/o//r/" still counts as two pieces; a third piece makes the
    // text definitely not a repository address.
    for (QStringView piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (count == 2) return std::optional<QString>();
        pieces[count++] = piece;
    }
    if (count != 2) return std::optional<QString>();
    QStringView repo = pieces[1];
    // Only one ".git" is removed, so "r.git.git" keeps one.
    if (repo.endsWith(QLatin1String(".git"))) repo.chop(4);
    const QString owner = pieces[0].toString();
    const QString name = repo.toString();
    if (!isRepoName(owner) || !isRepoName(name)) return std::optional<QString>();
    return std::optional<QString>(QStringLiteral("https://") + host + QLatin1Char('/') + owner + QLatin1Char('/') + name);
}

}  // namespace

std::optional<QString> normalizedRepoURL(const QString& text) {
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty()) return std::nullopt;
    // The fast path runs first, and its definite "not a repository" answer is returned without
    // parsing.
    if (const auto plain = plainRepoURL(trimmed, codeHost())) return *plain;
    // The scheme as typed: the parser would lower-case it.
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    const QStringView scheme = QStringView(trimmed).left(colon);
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;

    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString host = codeHost();
    // An empty host setting refuses every address.
    if (host.isEmpty() || text::lowered(url.host()) != host) return std::nullopt;

    // The path is split while still encoded, so an encoded "/" (%2F) stays inside its piece; each
    // piece is then decoded and must pass isRepoName.
    const QStringList pieces = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() != 2) return std::nullopt;
    const QString owner = QUrl::fromPercentEncoding(pieces[0].toUtf8());
    QString repo = QUrl::fromPercentEncoding(pieces[1].toUtf8());
    if (repo.endsWith(QLatin1String(".git"))) repo.chop(4);
    if (!isRepoName(owner) || !isRepoName(repo)) return std::nullopt;

    QUrl canonical;
    canonical.setScheme(QStringLiteral("https"));
    canonical.setHost(host);
    // A port in the pasted address is kept, while the query and fragment are dropped.
    if (url.port() != -1) canonical.setPort(url.port());
    canonical.setPath(QLatin1Char('/') + owner + QLatin1Char('/') + repo);
    if (!canonical.isValid()) return std::nullopt;
    return canonical.toString(QUrl::FullyEncoded);
}

Skill rootSkillCandidate(const QString& canonicalAddress) {
    const QStringList pieces = QUrl(canonicalAddress).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString owner = pieces.isEmpty() ? QString() : pieces[0];
    const QString repo = pieces.size() < 2 ? QStringLiteral("skill") : pieces[1];
    Skill skill;
    skill.setId(QStringLiteral("pasted:") + canonicalAddress);
    skill.setName(repo);
    skill.setDescription(QStringLiteral("Install ") + repo + QStringLiteral(" from GitHub."));
    skill.setGithubUrl(canonicalAddress);
    skill.setInstallCmd(QStringLiteral("git clone ") + canonicalAddress + QStringLiteral(" ~/.claude/skills/") + repo);
    skill.setAuthorHandle(owner);
    skill.setTags({});
    skill.setStars(0);
    skill.setLastUpdated(QString());
    skill.setFirstSeen(QString());
    return skill;
}

// Maps each canonical address to how many records carry it and the index of the first one. Records
// without a repository address are skipped, and the list is kept so callers can tell which list
// the table was built from.
std::shared_ptr<const RepoIndex> RepoIndex::build(const QList<Skill>& skills) {
    auto index = std::make_shared<RepoIndex>();
    index->m_skills = skills;
    index->m_entries.reserve(skills.size());
    for (qsizetype i = 0; i < skills.size(); ++i) {
        const auto address = normalizedRepoURL(skills[i].githubUrl());
        if (!address) continue;
        Entry& entry = index->m_entries[*address];
        // The counting relies on a new entry starting with a count of zero, as the entry declared
        // in githubInstallPromptResolution does, so first records the earliest index and later
        // duplicates only raise the count.
        if (entry.count++ == 0) entry.first = i;
    }
    return index;
}

}  // namespace githubaddress

// ---------------------------------------------------------------------------

std::optional<QString> ContentView::normalizedGitHubRepoURL(const QString& text) {
    return githubaddress::normalizedRepoURL(text);
}

Skill ContentView::rootSkillCandidate(const QString& canonicalAddress) {
    return githubaddress::rootSkillCandidate(canonicalAddress);
}

// The verdict is cached per URL text and per list identity, so repeated reads by the title,
// message, tone and model reuse it.
GitHubInstallPromptResolution ContentView::githubInstallPromptResolution() const {
    ActionsState& state = actions();
    const QList<Skill>& list = m_store->availableSkills();
    if (state.verdict && state.verdictText == m_githubInstallURLText && sameList(state.verdictList, list))
        return *state.verdict;

    // The table of the list's addresses is built once per published list, in
    // the background, from the first time the prompt is read (it is shown
    // before anything is pasted).
    if (!sameList(state.indexedList, list)) {
        state.indexedList = list;
        state.repoIndex = nullptr;
        // The completion callback needs a non-const view to write the state and emit the signal.
        auto* self = const_cast<ContentView*>(this);
        async::onResult(async::runCompute([list]() { return githubaddress::RepoIndex::build(list); }), self,
                        [self](githubaddress::RepoIndexPtr index) {
                            ActionsState& current = self->actions();
                            // A result built for a list that has since been replaced is dropped;
                            // the build started for the newer list delivers instead.
                            if (!sameList(current.indexedList, index->skills())) return;
                            current.repoIndex = std::move(index);
                            // The signal makes the prompt read again once the table is ready.
                            Q_EMIT self->githubInstallPromptChanged();
                        });
    }

    const auto verdict = [&]() {
        const auto address = githubaddress::normalizedRepoURL(m_githubInstallURLText);
        if (!address) {
            // Blank text gives the empty verdict, and any other unusable text gives invalid.
            return text::isBlank(m_githubInstallURLText) ? GitHubInstallPromptResolution::empty()
                                                         : GitHubInstallPromptResolution::invalid();
        }

        githubaddress::RepoIndex::Entry entry;
        // The table is used only when it was built for the current list.
        if (state.repoIndex && sameList(state.repoIndex->skills(), list)) {
            entry = state.repoIndex->lookup(*address);
        } else {
            // Until the table is there: a pass over the records whose address
            // can name the repository (it holds both names as written, or is
            // percent-encoded).
            const QString path = QUrl(*address).path();
            const QByteArray owner = path.section(QLatin1Char('/'), 1, 1).toUtf8();
            const QByteArray repo = path.section(QLatin1Char('/'), 2, 2).toUtf8();
            const std::string_view ownerName(owner.constData(), size_t(owner.size()));
            const std::string_view repoName(repo.constData(), size_t(repo.size()));
            // As a cheap byte prefilter, a record is skipped unless its address contains both
            // names or a "%". Only the remaining records are normalized and compared.
            for (qsizetype i = 0; i < list.size(); ++i) {
                const QByteArrayView bytes = list[i].githubUrlUtf8();
                const std::string_view url(bytes.data(), size_t(bytes.size()));
                const bool names = url.find(ownerName) != std::string_view::npos &&
                                   url.find(repoName) != std::string_view::npos;
                if (!names && url.find('%') == std::string_view::npos) continue;
                if (githubaddress::normalizedRepoURL(list[i].githubUrl()) != address) continue;
                if (entry.count++ == 0) entry.first = i;
            }
        }
        // One match gives that catalog record and several give ambiguous. No match gives the
        // pasted candidate, so any valid address outside the catalog can still be installed.
        if (entry.count == 1) return GitHubInstallPromptResolution::ready(list[entry.first]);
        if (entry.count > 1) return GitHubInstallPromptResolution::ambiguous();
        return GitHubInstallPromptResolution::ready(githubaddress::rootSkillCandidate(*address));
    }();

    // The verdict is stored with the text and list it was computed for, which the cache check at
    // the top compares against.
    state.verdictText = m_githubInstallURLText;
    state.verdictList = list;
    state.verdict = verdict;
    return verdict;
}

QString ContentView::githubInstallPromptTitle() const {
    // A running, finished or failed install takes the place of the verdict's title.
    switch (m_githubInstallPromptStatus.kind()) {
    case GitHubInstallPromptStatus::Kind::Success:
    case GitHubInstallPromptStatus::Kind::Failed: return m_githubInstallPromptStatus.message();
    case GitHubInstallPromptStatus::Kind::Installing: return QStringLiteral("Installing...");
    case GitHubInstallPromptStatus::Kind::Idle: break;
    }
    const GitHubInstallPromptResolution verdict = githubInstallPromptResolution();
    switch (verdict.kind()) {
    case GitHubInstallPromptResolution::Kind::Ready: return QStringLiteral("Ready: ") + verdict.skill()->name();
    case GitHubInstallPromptResolution::Kind::Empty: return QString();
    case GitHubInstallPromptResolution::Kind::Invalid: return QStringLiteral("Paste a valid GitHub repo URL");
    case GitHubInstallPromptResolution::Kind::Ambiguous: return QStringLiteral("Multiple skills found");
    }
    return QString();
}

std::optional<QString> ContentView::githubInstallPromptMessage() const {
    // Hints appear only while idle.
    if (m_githubInstallPromptStatus.kind() != GitHubInstallPromptStatus::Kind::Idle) return std::nullopt;
    switch (githubInstallPromptResolution().kind()) {
    case GitHubInstallPromptResolution::Kind::Invalid:
        return QStringLiteral("Use ") + codeHost() + QStringLiteral("/owner/repo");
    case GitHubInstallPromptResolution::Kind::Ambiguous: return QStringLiteral("Search Discover to pick one");
    default: return std::nullopt;
    }
}

GitHubInstallPromptTone ContentView::githubInstallPromptTone() const {
    switch (m_githubInstallPromptStatus.kind()) {
    case GitHubInstallPromptStatus::Kind::Success: return GitHubInstallPromptTone::Success;
    case GitHubInstallPromptStatus::Kind::Failed: return GitHubInstallPromptTone::Error;
    case GitHubInstallPromptStatus::Kind::Installing: return GitHubInstallPromptTone::Neutral;
    case GitHubInstallPromptStatus::Kind::Idle: break;
    }
    const auto kind = githubInstallPromptResolution().kind();
    return kind == GitHubInstallPromptResolution::Kind::Invalid || kind == GitHubInstallPromptResolution::Kind::Ambiguous
               ? GitHubInstallPromptTone::Error
               : GitHubInstallPromptTone::Neutral;
}

bool ContentView::canInstallGitHubPromptSkill() const {
    if (m_githubInstallPromptStatus.kind() == GitHubInstallPromptStatus::Kind::Installing) return false;
    // At least one agent must be chosen.
    if (!m_githubInstallCodex && !m_githubInstallClaude) return false;
    const GitHubInstallPromptResolution verdict = githubInstallPromptResolution();
    if (verdict.kind() != GitHubInstallPromptResolution::Kind::Ready) return false;
    // Not while the same skill is being installed for a chosen agent.
    const QString id = verdict.skill()->id();
    if (m_githubInstallCodex && installsInFlight::contains(id, Target::Codex)) return false;
    if (m_githubInstallClaude && installsInFlight::contains(id, Target::Claude)) return false;
    return true;
}

void ContentView::installGitHubPromptSkill() {
    if (!canInstallGitHubPromptSkill()) return;
    const Skill skill = *githubInstallPromptResolution().skill();
    QList<Target> targets;
    // Codex is queued before Claude, and runPromptInstall installs in this order.
    if (m_githubInstallCodex) targets.append(Target::Codex);
    if (m_githubInstallClaude) targets.append(Target::Claude);
    // The marks are set before the run starts, so canInstallGitHubPromptSkill turns false at once
    // and a second press cannot start a duplicate.
    for (Target target : targets) installsInFlight::insert(skill.id(), target);
    setGithubInstallPromptStatus(GitHubInstallPromptStatus::installing());
    runPromptInstall(QPointer<ContentView>(this), skill, targets, 0);
}

GitHubInstallPromptModel ContentView::githubInstallPrompt() const {
    GitHubInstallPromptModel model;
    model.urlText = m_githubInstallURLText;
    model.installCodex = m_githubInstallCodex;
    model.installClaude = m_githubInstallClaude;
    model.title = githubInstallPromptTitle();
    model.message = githubInstallPromptMessage();
    model.tone = githubInstallPromptTone();
    model.isInstalling = m_githubInstallPromptStatus.kind() == GitHubInstallPromptStatus::Kind::Installing;
    // The controls stay visible during an install even if the text is edited so the verdict is no
    // longer ready.
    model.showInstallControls =
        model.isInstalling || githubInstallPromptResolution().kind() == GitHubInstallPromptResolution::Kind::Ready;
    model.canInstall = canInstallGitHubPromptSkill();
    model.buttonTitle = model.isInstalling ? QStringLiteral("Installing...") : QStringLiteral("Install");
    return model;
}

}  // namespace velmora
