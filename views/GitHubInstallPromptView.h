#pragma once

// The box of the Installed list in which the user pastes a repository address,
// chooses the agents to install for and starts the install. It only shows the
// values it is given (GitHubInstallPromptModel): edits and toggle presses go to
// the parent through its actions, and the parent answers with setModel().
//
// Status texts come from outside (git's output, installer errors): they show
// without control characters, cut to four wrapped lines with an ellipsis, and
// whole (up to a bound) in an escaped tooltip.
//
// The box's buttons take no focus on a click, so typing goes on into the
// address field. Under the field the box keeps room for its controls and its
// status lines at their limits, so the field stays in place as they come and go.
//
// Child object names: "heading", "urlField", "belowField" (with "controls",
// holding "codexToggle", "claudeToggle" and "installButton", and "status",
// holding "statusTitle" and "statusMessage").

#include "GitHubInstallPrompt.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace velmora {
class ContentView;
}

namespace velmora::views {

class LineLimitedText;

// A plain toggle: "checkmark.circle.fill" or "circle" and its title, in the
// primary style when on and the secondary style when off. Pressing it asks for
// the opposite value through `onToggle`; it shows what setValue() last gave.
// Reached with Tab, it shows the focus ring of the field and the Install button
// in a small margin around its label.
class InstallTargetButton : public QAbstractButton {
    Q_OBJECT

public:
    InstallTargetButton(const QString& title, bool value, std::function<void(bool)> onToggle, QWidget* parent = nullptr);
    bool value() const { return isChecked(); }
    void setValue(bool value);
    QString symbolName() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    QString m_title;
    std::function<void(bool)> m_onToggle;
};

class GitHubInstallPromptView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kStatusLines = 4;

    struct Actions {
        std::function<void(const QString&)> setUrlText;
        std::function<void(bool)> setInstallCodex;
        std::function<void(bool)> setInstallClaude;
        std::function<void()> install;
    };

    GitHubInstallPromptView(const GitHubInstallPromptModel& model, Actions actions, QWidget* parent = nullptr);
    // The prompt bound to the popover's state: edits and presses go to its
    // setters and its install, and every change of the prompt's values
    // (ContentView::githubInstallPrompt()) is shown.
    explicit GitHubInstallPromptView(ContentView* state, QWidget* parent = nullptr);

    const GitHubInstallPromptModel& model() const { return m_model; }
    // Shows new values in place (the field keeps its focus and cursor when its
    // text is unchanged).
    void setModel(const GitHubInstallPromptModel& model);

    static QString installButtonTitle(bool isInstalling);

private:
    GitHubInstallPromptModel m_model;
    Actions m_actions;
    QLineEdit* m_field = nullptr;
    QWidget* m_below = nullptr;
    QWidget* m_controls = nullptr;
    InstallTargetButton* m_codex = nullptr;
    InstallTargetButton* m_claude = nullptr;
    QPushButton* m_install = nullptr;
    QWidget* m_status = nullptr;
    LineLimitedText* m_title = nullptr;
    LineLimitedText* m_message = nullptr;
};

}  // namespace velmora::views
