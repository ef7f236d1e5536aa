// Gallery states of the install prompt (each status and verdict) and of the
// empty and error views of the content area.

#include "Gallery.h"

#include "EmptyStateViews.h"
#include "GitHubInstallPromptView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

using namespace velmora;
using namespace velmora::views;

namespace {

// Fills every field the states vary. The button title comes from the view's own
// installButtonTitle, so it matches the real title for the installing and idle cases.
GitHubInstallPromptModel prompt(const QString& url, const QString& title, std::optional<QString> message,
                                GitHubInstallPromptTone tone, bool controls, bool canInstall, bool installing = false) {
    GitHubInstallPromptModel m;
    m.urlText = url;
    m.title = title;
    m.message = std::move(message);
    m.tone = tone;
    m.showInstallControls = controls;
    m.canInstall = canInstall;
    m.isInstalling = installing;
    m.buttonTitle = GitHubInstallPromptView::installButtonTitle(installing);
    return m;
}

QWidget* promptView(const GitHubInstallPromptModel& model) {
    // The second argument is left default-constructed for every picture.
    return new GitHubInstallPromptView(model, {});
}

// The prompt's one height: it keeps room under the field for its controls and
// its status lines at their limits.
constexpr int kPromptHeight = 182;

// The repository address used in every prompt state that has one.
const QString kRepo = QStringLiteral("https://github.com/acme/markdown-lint");

QString gitOutput() {
    // Starts with terminal colour escape codes, then appends 20000 numbered lines, so the text is
    // far longer than the prompt or the error view can show.
    QString text = QStringLiteral("fatal: unable to access 'https://github.com/acme/markdown-lint/': \x1b[31m"
                                  "Could not resolve host\x1b[0m\n");
    for (int i = 0; i < 20000; ++i) text += QStringLiteral("remote: line %1 of a very long answer from the server\n").arg(i);
    return text;
}

// The prompt with the keyboard moved from the address field by `tabs` presses
// of Tab, as the user reaches a control; pictured once `focused` has the focus.
void registerFocusState(const QString& name, const GitHubInstallPromptModel& model, int tabs, const char* focused) {
    // Polled until the target has focus. First the window is activated, since widgets only take
    // focus in the active window. Each later poll puts the focus on the field and sends `tabs` Tab
    // presses, so 2 presses move from the field to the Codex toggle and then to the Claude toggle.
    registerGalleryState(
        name, QSize(400, kPromptHeight), [model] { return promptView(model); },
        [tabs, focused](QWidget* view) {
            if (!view->isActiveWindow()) {
                view->activateWindow();
                return false;
            }
            auto* target = view->findChild<QWidget*>(QString::fromLatin1(focused));
            // Checked before any Tab press, so once focus has landed the picture is ready and no
            // more keys are sent.
            if (target->hasFocus()) return true;
            view->findChild<QLineEdit*>(QStringLiteral("urlField"))->setFocus(Qt::MouseFocusReason);
            for (int i = 0; i < tabs; ++i) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                // Each press goes to the widget focused at that moment, so the focus chain is
                // walked one step per press.
                QApplication::sendEvent(QApplication::focusWidget(), &tab);
            }
            return false;
        });
}

// The ready prompt with install controls shown and install allowed; the focus states share it.
const GitHubInstallPromptModel kReadyModel =
    prompt(kRepo, QStringLiteral("Ready: markdown-lint"), std::nullopt, GitHubInstallPromptTone::Neutral, true, true);

GitHubInstallPromptModel noTarget() {
    GitHubInstallPromptModel m = kReadyModel;
    // Only the Claude target is switched off, so the Claude toggle is pictured off while it has
    // the focus.
    m.installClaude = false;
    return m;
}

// Each control that Tab reaches, focused: the field, the Codex toggle (on),
// the Claude toggle (off) and the Install button.
[[maybe_unused]] const bool kFocusStates = [] {
    // With 0 presses the focus stays on the field.
    registerFocusState(QStringLiteral("prompt-focus-field"), kReadyModel, 0, "urlField");
    registerFocusState(QStringLiteral("prompt-focus-codex-toggle"), kReadyModel, 1, "codexToggle");
    registerFocusState(QStringLiteral("prompt-focus-claude-toggle-off"), noTarget(), 2, "claudeToggle");
    registerFocusState(QStringLiteral("prompt-focus-install"), kReadyModel, 3, "installButton");
    return true;
}();

}  // namespace

VELMORA_GALLERY_STATE(promptEmpty, "prompt-empty", 400, kPromptHeight) {
    return promptView(prompt(QString(), QString(), std::nullopt, GitHubInstallPromptTone::Neutral, false, false));
}

VELMORA_GALLERY_STATE(promptInvalid, "prompt-invalid", 400, kPromptHeight) {
    return promptView(prompt(QStringLiteral("not a url"), QStringLiteral("Paste a valid GitHub repo URL"),
                             QStringLiteral("Use github.com/owner/repo"), GitHubInstallPromptTone::Error, false, false));
}

VELMORA_GALLERY_STATE(promptAmbiguous, "prompt-ambiguous", 400, kPromptHeight) {
    return promptView(prompt(kRepo, QStringLiteral("Multiple skills found"), QStringLiteral("Search Discover to pick one"),
                             GitHubInstallPromptTone::Error, false, false));
}

VELMORA_GALLERY_STATE(promptReady, "prompt-ready", 400, kPromptHeight) {
    // The title holds markup and an ampersand, so the picture shows how the prompt renders those
    // characters.
    return promptView(prompt(kRepo, QStringLiteral("Ready: <b>x</b> & Co"), std::nullopt,
                             GitHubInstallPromptTone::Neutral, true, true));
}

VELMORA_GALLERY_STATE(promptNoTarget, "prompt-ready-no-target", 400, kPromptHeight) {
    // Both targets are off and canInstall is false.
    GitHubInstallPromptModel m = prompt(kRepo, QStringLiteral("Ready: markdown-lint"), std::nullopt,
                                        GitHubInstallPromptTone::Neutral, true, false);
    m.installCodex = false;
    m.installClaude = false;
    return promptView(m);
}

VELMORA_GALLERY_STATE(promptInstalling, "prompt-installing", 400, kPromptHeight) {
    // The installing flag also gives the button its installing title through prompt().
    return promptView(prompt(kRepo, QStringLiteral("Installing..."), std::nullopt, GitHubInstallPromptTone::Neutral,
                             true, true, true));
}

VELMORA_GALLERY_STATE(promptSuccess, "prompt-success", 400, kPromptHeight) {
    return promptView(prompt(kRepo, QStringLiteral("Installed"), std::nullopt, GitHubInstallPromptTone::Success, true,
                             true));
}

VELMORA_GALLERY_STATE(promptFailedLong, "prompt-failed-git-output", 400, kPromptHeight) {
    // The long git output is used as the title, in the error tone.
    return promptView(prompt(kRepo, gitOutput(), std::nullopt, GitHubInstallPromptTone::Error, true, true));
}

VELMORA_GALLERY_STATE(promptEmptyMessage, "prompt-empty-message", 400, kPromptHeight) {
    // The message is present but empty, unlike prompt-empty, whose message is absent.
    return promptView(prompt(QString(), QString(), QString(), GitHubInstallPromptTone::Neutral, false, false));
}

VELMORA_GALLERY_STATE(emptyNoMatches, "empty-no-matches", 400, 240) {
    // Each source is pictured with the second argument off and on; the pairs differ only in that
    // flag.
    return new EmptyStateView(Source::Available, false);
}

VELMORA_GALLERY_STATE(emptyInstalledNoMatches, "empty-installed-no-matches", 400, 240) {
    return new EmptyStateView(Source::Installed, false);
}

VELMORA_GALLERY_STATE(emptyInstalled, "empty-installed", 400, 240) {
    return new EmptyStateView(Source::Installed, true);
}

VELMORA_GALLERY_STATE(emptyDiscover, "empty-discover", 400, 240) {
    return new EmptyStateView(Source::Available, true);
}

VELMORA_GALLERY_STATE(emptyTrending, "empty-trending", 400, 240) {
    return new EmptyStateView(Source::Trending, true);
}

VELMORA_GALLERY_STATE(emptyX, "empty-x", 400, 240) {
    return new EmptyStateView(Source::Twitter, true);
}

VELMORA_GALLERY_STATE(errorShort, "error-load", 400, 240) {
    return new ErrorStateView(QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
}

VELMORA_GALLERY_STATE(errorLong, "error-long", 400, 300) {
    // Markup and an ampersand come before the long git output, in a taller 300-pixel picture.
    return new ErrorStateView(QStringLiteral("<b>not bold</b> & ") + gitOutput());
}
