// ContentView's skill actions: installs, links into the other agent's folder,
// sharing, the keyboard actions, the action row and deleting an installed skill.

#include "ContentView.h"

#include "Async.h"
#include "PanelHook.h"
#include "SkillActionsState.h"
#include "Settings.h"
#include "Text.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace velmora {

namespace {

using Target = SkillInstaller::Target;

// Trailing slashes are dropped first, so "/home/u/skills/pdf//" gives "pdf". A lone "/" is kept by
// the size check and then yields an empty name, as does an empty path.
QString lastPathComponent(const QString& folderPath) {
    QString path = folderPath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// False when nothing is selected. Otherwise the ids are compared through text::canonicalEquals
// rather than plain equality.
bool isSelected(const std::optional<QString>& selectedId, const QString& id) {
    return selectedId && text::canonicalEquals(*selectedId, id);
}

// A web address the browser may be asked to open: parses strictly, scheme http
// or https in any case, and a host.
std::optional<QUrl> openableWebAddress(const QString& address) {
    // An empty address is rejected before any parsing.
    if (address.isEmpty()) return std::nullopt;
    // Any whitespace or control character anywhere rejects the whole address; nothing is trimmed
    // or escaped.
    for (QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control) return std::nullopt;
    }
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const QString scheme = colon < 0 ? QString() : address.left(colon);
    if (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 &&
        scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // StrictMode makes QUrl mark malformed input invalid instead of correcting it. The host check
    // then rejects forms such as "http:pdf" that parse without a host.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

// The folder of an installed skill: its install command is the folder's path.
std::optional<QString> installedFolder(const Skill& skill) {
    // An empty or relative install command yields none, so the keyboard actions below return false
    // for such records.
    const QString path = skill.installCmd();
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return std::nullopt;
    return path;
}

// After a keyboard action acted: the panel goes away.
void hidePanelAfterKeyAction(ContentView* view) {
    // The view's own signal goes out first, then the application-wide hide request; both are sent
    // every time.
    Q_EMIT view->hidePanelRequested();
    application::requestHidePanel();
}

void putOnClipboard(const QString& text) {
    // Without a clipboard the text is dropped and nothing is reported.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace

ContentView::ActionsState& ContentView::actions() const {
    // Created on first use even from const callers, so every caller shares one ActionsState per
    // view.
    if (!m_actions) m_actions = std::make_shared<ActionsState>();
    return *m_actions;
}

// ---------------------------------------------------------------------------
// Catalog installs

void ContentView::setInstallState(const SkillInstallState& state, Target target) {
    // Every target other than Codex updates the Claude state.
    if (target == Target::Codex)
        setCodexInstallState(state);
    else
        setClaudeInstallState(state);
}

const SkillInstallState& ContentView::installState(Target target) const {
    return target == Target::Codex ? m_codexInstallState : m_claudeInstallState;
}

void ContentView::installSkill(const Skill& skill, Target target) {
    // Nothing happens while this agent's state is Installing or Installed, so repeated clicks
    // start no second install.
    const auto kind = installState(target).kind();
    if (kind == SkillInstallState::Kind::Installing || kind == SkillInstallState::Kind::Installed) return;
    // The same skill for the same agent is already being installed (started
    // before the selection moved away and back, or from the pasted address).
    if (!installsInFlight::insert(skill.id(), target)) {
        // Only the shown state changes here: no install is started and the prompt signal is not
        // emitted, since the running install will report through its own callback.
        setInstallState(SkillInstallState::installing(), target);
        return;
    }
    setInstallState(SkillInstallState::installing(), target);
    Q_EMIT githubInstallPromptChanged();

    // The skill is captured by value, so the callback still has it after the selection moves. The
    // install state is per view and not per skill, so the result only updates it and sends usage
    // when the same skill is still selected.
    async::onResult(SkillInstaller::install(skill, target), this,
                    [this, skill, target](const Expected<SkillInstaller::InstallResult>& result) {
                        // The in-flight entry is removed before anything else and whatever the
                        // outcome, so a later installSkill for the same skill and agent can start
                        // again.
                        installsInFlight::remove(skill.id(), target);
                        UpdateScope scope(*this);
                        const bool selected = isSelected(m_selectedId, skill.id());
                        if (result.ok()) {
                            if (selected) {
                                usage::sendNow(QStringLiteral("skill.installed"), analyticsParameters(skill, target));
                                setInstallState(SkillInstallState::installed(), target);
                            }
                            // The installed list shows the new skill whatever is selected now.
                            m_store->loadInstalled();
                        } else if (selected) {
                            usage::sendNow(QStringLiteral("error.install_failed"),
                                           analyticsParameters(skill, target, result.error()));
                            setInstallState(SkillInstallState::failed(result.error()), target);
                        }
                        Q_EMIT githubInstallPromptChanged();
                    });
}

// ---------------------------------------------------------------------------
// Links into the other agent's folder

std::optional<Target> ContentView::crossInstallTarget(const Skill& skill) const {
    // Only the exact origins "Claude" and "Codex" get a target, always the other agent; any other
    // origin, or none, gets no button.
    const std::optional<QString> origin = skill.origin();
    Target candidate;
    if (origin == QStringLiteral("Claude"))
        candidate = Target::Codex;
    else if (origin == QStringLiteral("Codex"))
        candidate = Target::Claude;
    else
        return std::nullopt;

    // A skill needs a non-empty folder name and a SKILL.md on disk now for a link to be offered.
    const QString folderName = lastPathComponent(skill.installCmd());
    if (folderName.isEmpty()) return std::nullopt;
    if (!QFileInfo::exists(skill.installCmd() + QStringLiteral("/SKILL.md"))) return std::nullopt;

    const QString candidateLabel = SkillInstaller::targetName(candidate);
    // An existing installation for the candidate agent with the same folder name blocks the
    // button. A Claude skill in ".../skills/pdf" gets none when any Codex installation's folder
    // also ends in "pdf".
    for (const Skill& installation : m_store->installedSkillInstallations()) {
        if (installation.origin() == candidateLabel && lastPathComponent(installation.installCmd()) == folderName)
            return std::nullopt;
    }
    return candidate;
}

void ContentView::crossInstallSkill(const Skill& skill, Target target) {
    // Only one cross-install runs per view at a time.
    if (m_crossInstallState.kind() == CrossInstallState::Kind::Installing) return;
    setCrossInstallState(CrossInstallState::installing());

    // The installer is handed to async::runBlocking, and its result comes back through
    // async::onResult bound to this view.
    auto work = async::runBlocking([skill, target] { return LocalSkillCrossInstaller::install(skill, target); });
    async::onResult(work, this, [this, skill, target](const Expected<SkillInstaller::InstallResult>& result) {
        UpdateScope scope(*this);
        // The link's state belongs to the skill it was started for.
        const bool selected = isSelected(m_selectedId, skill.id());
        // Usage is sent whatever is selected, but the state changes only for the selected skill,
        // because the state is shared by the whole view.
        if (result.ok()) {
            usage::sendNow(target == Target::Claude ? QStringLiteral("skill.copied_to_claude")
                                                    : QStringLiteral("skill.copied_to_codex"),
                           analyticsParameters(skill, target));
            if (selected) setCrossInstallState(CrossInstallState::idle());
            // The installed list is reloaded on success and on failure, so it shows what is on
            // disk after the attempt. Only success also refreshes the results.
            m_store->loadInstalled();
            refreshResults(false);
        } else {
            usage::sendNow(QStringLiteral("error.copy_failed"), analyticsParameters(skill, target, result.error()));
            if (selected) setCrossInstallState(CrossInstallState::failed(result.error()));
            m_store->loadInstalled();
        }
    });
}

QString ContentView::crossInstallButtonTitle(Target target) const {
    // The title follows the view-wide state, so while any link is running every cross-install
    // button reads "Installing...".
    if (m_crossInstallState.kind() == CrossInstallState::Kind::Installing) return QStringLiteral("Installing...");
    return QStringLiteral("Install on ") + SkillInstaller::targetName(target);
}

QString ContentView::crossInstallAccessibilityLabel(const Skill& skill, Target target) {
    // A skill without an origin is called "local", e.g. "Install this local skill on Codex".
    return QStringLiteral("Install this ") + skill.origin().value_or(QStringLiteral("local")) +
           QStringLiteral(" skill on ") + SkillInstaller::targetName(target);
}

// ---------------------------------------------------------------------------
// Sharing and usage signals

std::optional<QString> ContentView::skillShareText(const Skill& skill) {
    // Without a GitHub address there is nothing to share, and no Share button is built. The
    // product address is trimmed before it is appended.
    const QString address = skill.githubUrl();
    if (address.isEmpty()) return std::nullopt;
    return QStringLiteral("Check out the ") + skill.name() + QStringLiteral(" skill: ") + address +
           QStringLiteral(" via ") + text::trimmed(Settings::current().productUrl);
}

void ContentView::trackSkillShareStarted(const Skill& skill, const QString& location) {
    // The share location is added on top of the common parameters built from the skill.
    UsageParameters parameters = analyticsParameters(skill);
    parameters.insert(QStringLiteral("share_location"), location);
    usage::sendNow(QStringLiteral("skill.share_started"), parameters);
}

UsageParameters ContentView::analyticsParameters(const Skill& skill, std::optional<Target> target,
                                                 const std::optional<QString>& error) const {
    // skill_id, skill_name and source are always present. Target, origin, github_url and error are
    // added only when they have a value, so absent keys mean "none".
    UsageParameters parameters;
    parameters.insert(QStringLiteral("skill_id"), skill.id());
    parameters.insert(QStringLiteral("skill_name"), skill.name());
    parameters.insert(QStringLiteral("source"), toText(m_source));
    if (target) parameters.insert(QStringLiteral("target"), SkillInstaller::targetName(*target));
    if (const auto origin = skill.origin()) parameters.insert(QStringLiteral("origin"), *origin);
    const QString address = skill.githubUrl();
    if (!address.isEmpty()) parameters.insert(QStringLiteral("github_url"), address);
    if (error) parameters.insert(QStringLiteral("error"), *error);
    return parameters;
}

// ---------------------------------------------------------------------------
// Keyboard actions

bool ContentView::openSkillMd() {
    // The return value tells the key handler whether the key acted. The panel is hidden only on
    // the true path.
    if (!m_selectedSkill) return false;
    const auto folder = installedFolder(*m_selectedSkill);
    if (!folder) return false;
    QDesktopServices::openUrl(QUrl::fromLocalFile(*folder + QStringLiteral("/SKILL.md")));
    hidePanelAfterKeyAction(this);
    return true;
}

bool ContentView::openInFinder() {
    if (!m_selectedSkill) return false;
    const auto folder = installedFolder(*m_selectedSkill);
    if (!folder) return false;
    skillfiles::revealInFileManager(*folder, this);
    hidePanelAfterKeyAction(this);
    return true;
}

bool ContentView::openGitHub() {
    if (!m_selectedSkill) return false;
    // The address must pass openableWebAddress, so a malformed or non-web address leaves the key
    // unhandled.
    const auto url = openableWebAddress(m_selectedSkill->githubUrl());
    if (!url) return false;
    QDesktopServices::openUrl(*url);
    hidePanelAfterKeyAction(this);
    return true;
}

bool ContentView::copyInstall(InstallTarget target) {
    if (!m_selectedSkill) return false;
    // The copy of the selected skill is used for both the command and the analytics parameters.
    const Skill skill = *m_selectedSkill;
    QString command = skill.installCmd();
    if (target == InstallTarget::Codex)
        command.replace(QStringLiteral("~/.claude/skills"), QStringLiteral("~/.codex/skills"));
    putOnClipboard(command);
    usage::sendNow(target == InstallTarget::Claude ? QStringLiteral("skill.copied_to_claude")
                                                   : QStringLiteral("skill.copied_to_codex"),
                   analyticsParameters(skill));
    hidePanelAfterKeyAction(this);
    return true;
}

bool ContentView::copyPath() {
    if (!m_selectedSkill) return false;
    // An empty install command is still copied and the key counts as handled.
    putOnClipboard(m_selectedSkill->installCmd());
    hidePanelAfterKeyAction(this);
    return true;
}

bool ContentView::copyGithubURL() {
    if (!m_selectedSkill) return false;
    // The address is copied as it stands, without the checks used for opening it.
    putOnClipboard(m_selectedSkill->githubUrl());
    hidePanelAfterKeyAction(this);
    return true;
}

// ---------------------------------------------------------------------------
// The action row

QList<SkillActionButton> ContentView::actionButtons() {
    // No selection gives an empty action row.
    if (!m_selectedSkill) return {};
    return actionButtons(*m_selectedSkill);
}

QList<SkillActionButton> ContentView::actionButtons(const Skill& skill) {
    using Kind = SkillActionButton::Kind;
    using Role = SkillActionButton::Role;
    QList<SkillActionButton> buttons;
    // The returned reference points into the list and is used at once to set extra fields. A later
    // append may reallocate the list, so the reference must not be kept past the next add.
    auto add = [&](Kind kind, QString title, const char* symbol, std::function<void()> action) -> SkillActionButton& {
        SkillActionButton button;
        button.kind = kind;
        button.title = std::move(title);
        button.symbolName = QString::fromLatin1(symbol);
        button.action = std::move(action);
        buttons.append(std::move(button));
        return buttons.last();
    };
    // The actions run later from the row. Through QPointer they do nothing once the view is gone.
    // The GitHub and SKILL.md actions capture no view and do not need this.
    QPointer<ContentView> self(this);
    auto later = [self](std::function<void(ContentView&)> f) {
        return [self, f = std::move(f)]() {
            if (self) f(*self);
        };
    };

    // Both the installed and the catalog rows end with these: GitHub only for an openable address,
    // Share only when share text exists.
    auto webButtons = [&]() {
        if (const auto url = openableWebAddress(skill.githubUrl())) {
            add(Kind::OpenGitHub, QStringLiteral("GitHub"), "arrow.up.right",
                [url = *url]() { QDesktopServices::openUrl(url); });
        }
        if (const auto share = skillShareText(skill)) {
            // The Share action only records the start; the text to share travels in shareText for
            // the row to hand out.
            SkillActionButton& button = add(Kind::Share, QStringLiteral("Share"), "square.and.arrow.up",
                                            later([skill](ContentView& view) {
                                                view.trackSkillShareStarted(skill, QStringLiteral("detail_actions"));
                                            }));
            button.shareText = share;
        }
    };

    // Installed rows are, in order: Open, SKILL.md, the web buttons, the cross-install button when
    // a target exists, and Delete.
    if (m_source == Source::Installed) {
        const QString folder = skill.installCmd();
        // The folder is checked to be absolute when clicked, so a relative install command makes
        // Open and SKILL.md do nothing.
        add(Kind::Reveal, QStringLiteral("Open"), "folder", later([folder](ContentView& view) {
                if (QDir::isAbsolutePath(folder)) skillfiles::revealInFileManager(folder, &view);
            }));
        add(Kind::OpenSkillFile, QStringLiteral("SKILL.md"), "doc.text", [folder]() {
            if (QDir::isAbsolutePath(folder))
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder + QStringLiteral("/SKILL.md")));
        });
        webButtons();
        if (const auto target = crossInstallTarget(skill)) {
            SkillActionButton& button =
                add(Kind::CrossInstall, crossInstallButtonTitle(*target), "arrow.triangle.branch",
                    later([skill, target = *target](ContentView& view) { view.crossInstallSkill(skill, target); }));
            // The button is disabled while any cross-install is running, matching the early return
            // in crossInstallSkill.
            button.enabled = m_crossInstallState.kind() != CrossInstallState::Kind::Installing;
            button.accessibilityLabel = crossInstallAccessibilityLabel(skill, *target);
        }
        // Delete only asks for confirmation; removal happens in confirmDelete.
        SkillActionButton& remove = add(Kind::Delete, QStringLiteral("Delete"), "trash",
                                        later([skill](ContentView& view) { view.requestDeleteInstalledSkill(skill); }));
        remove.role = Role::Destructive;
        return buttons;
    }

    // Catalog rows get one install button per agent, Claude first. Each title and enabled flag
    // reflect that agent's own state.
    auto installButton = [&](Target target, Kind kind) {
        const SkillInstallState& state = installState(target);
        QString title = SkillInstaller::targetName(target);
        if (state.kind() == SkillInstallState::Kind::Installing) title = QStringLiteral("Installing...");
        if (state.kind() == SkillInstallState::Kind::Installed) title = QStringLiteral("Installed");
        SkillActionButton& button = add(kind, title, "square.and.arrow.down",
                                        later([skill, target](ContentView& view) { view.installSkill(skill, target); }));
        button.enabled = state.kind() != SkillInstallState::Kind::Installing &&
                         state.kind() != SkillInstallState::Kind::Installed;
        button.accessibilityLabel = title;
        button.accessibilityHint = QStringLiteral("Installs this skill as a global ") +
                                   SkillInstaller::targetName(target) + QStringLiteral(" skill");
    };
    installButton(Target::Claude, Kind::InstallClaude);
    installButton(Target::Codex, Kind::InstallCodex);
    webButtons();
    return buttons;
}

QStringList ContentView::actionErrorLines() const {
    QStringList lines;
    // Installed rows show the delete error before the cross-install failure.
    if (m_source == Source::Installed) {
        if (m_deleteError) lines.append(*m_deleteError);
        if (m_crossInstallState.kind() == CrossInstallState::Kind::Failed) lines.append(m_crossInstallState.message());
        return lines;
    }
    // Only one install failure is shown; Claude's wins when both agents failed.
    if (m_claudeInstallState.kind() == SkillInstallState::Kind::Failed)
        lines.append(m_claudeInstallState.message());
    else if (m_codexInstallState.kind() == SkillInstallState::Kind::Failed)
        lines.append(m_codexInstallState.message());
    return lines;
}

// ---------------------------------------------------------------------------
// Deleting an installed skill

void ContentView::requestDeleteInstalledSkill(const Skill& skill) {
    UpdateScope scope(*this);
    // The previous error is cleared first, so the confirmation starts without a stale message.
    setDeleteError(std::nullopt);
    setSkillPendingDelete(skill);
}

QString ContentView::deleteConfirmationTitle() const {
    // Without a pending skill a generic title is used; an origin-less skill is called "local".
    if (!m_skillPendingDelete) return QStringLiteral("Delete skill?");
    return QStringLiteral("Delete this ") + m_skillPendingDelete->origin().value_or(QStringLiteral("local")) +
           QStringLiteral(" skill?");
}

QString ContentView::deleteConfirmationMessage() const {
    if (!m_skillPendingDelete) return QString();
    return QStringLiteral("This removes ") + m_skillPendingDelete->name() + QStringLiteral(" from ") +
           m_skillPendingDelete->origin().value_or(QStringLiteral("this service")) + QStringLiteral(".");
}

void ContentView::confirmDelete() {
    if (!m_skillPendingDelete) return;
    // A copy is passed because deleteInstalledSkill clears m_skillPendingDelete while it still
    // uses the skill, which would leave a reference into the optional invalid.
    const Skill pending = *m_skillPendingDelete;
    deleteInstalledSkill(pending);
}

void ContentView::cancelDelete() { setSkillPendingDelete(std::nullopt); }

bool ContentView::isSafeInstalledSkillURL(const QString& path) {
    // True only when skillfiles::deletableSkillEntry accepts the path against the home folder, the
    // same test deleteInstalledSkill applies.
    return skillfiles::deletableSkillEntry(path, QDir::homePath()).has_value();
}

void ContentView::deleteInstalledSkill(const Skill& skill) {
    UpdateScope scope(*this);
    // A path the test rejects sets an error and closes the confirmation without touching the disk.
    const auto entry = skillfiles::deletableSkillEntry(skill.installCmd(), QDir::homePath());
    if (!entry) {
        setDeleteError(QStringLiteral("Delete blocked: unexpected skill path"));
        setSkillPendingDelete(std::nullopt);
        return;
    }
    // What is removed is decided by what is on disk now, not by the last scan.
    const Expected<bool> removed = skillfiles::removeInstalledSkillEntry(*entry);
    // On failure the error is shown and the confirmation closes; the installed list is not
    // reloaded.
    if (!removed.ok()) {
        setDeleteError(removed.error());
        setSkillPendingDelete(std::nullopt);
        return;
    }
    // On success the pending skill and error are cleared and the installed list reloaded. The
    // detail and selection are dropped because the deleted record no longer exists, and the
    // results are refreshed.
    setSkillPendingDelete(std::nullopt);
    setDeleteError(std::nullopt);
    m_store->loadInstalled();
    setShowDetail(false);
    clearSelection();
    refreshResults(false);
}

}  // namespace velmora
