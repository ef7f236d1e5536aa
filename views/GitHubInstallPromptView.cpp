#include "GitHubInstallPromptView.h"

#include "ContentView.h"
#include "Icons.h"
#include "LineLimitedText.h"
#include "Style.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::views {

namespace {

constexpr int kToggleSymbolSize = 10;
constexpr int kToggleSpacing = 5;
// Room around a toggle's label for the focus ring.
constexpr QMargins kToggleFocusMargins(3, 2, 3, 2);

Tint toneTint(GitHubInstallPromptTone tone) {
    switch (tone) {
    case GitHubInstallPromptTone::Neutral: return Tint::foreground(Foreground::Secondary);
    case GitHubInstallPromptTone::Success: return Tint::systemColor(SystemColor::Green);
    case GitHubInstallPromptTone::Error: return Tint::systemColor(SystemColor::Red);
    }
    return Tint::foreground(Foreground::Secondary);
}

}  // namespace

// ---------------------------------------------------------------------------

InstallTargetButton::InstallTargetButton(const QString& title, bool value, std::function<void(bool)> onToggle,
                                         QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_onToggle(std::move(onToggle)) {
    setCheckable(true);
    setFont(Style::systemFont(10, QFont::Medium));
    setAccessibleName(title + QStringLiteral(" install target"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setValue(value);
}

void InstallTargetButton::setValue(bool value) {
    setChecked(value);
    setAccessibleDescription(value ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    update();
}

QString InstallTargetButton::symbolName() const {
    return isChecked() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

QSize InstallTargetButton::sizeHint() const {
    const QFontMetrics fm(font());
    const QSize label(kToggleSymbolSize + kToggleSpacing + fm.horizontalAdvance(m_title) + 1,
                      std::max(kToggleSymbolSize, fm.height()));
    return label.grownBy(kToggleFocusMargins);
}

void InstallTargetButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Reached with the keyboard: the app's focus ring, shaped as the focused
    // field's and Install button's.
    if (hasFocus()) Style::drawFocusRing(painter, rect());
    const QRect label = rect().marginsRemoved(kToggleFocusMargins);
    const QColor color = Tint::foreground(isChecked() ? Foreground::Primary : Foreground::Secondary).resolve();
    painter.drawPixmap(label.left(), label.top() + (label.height() - kToggleSymbolSize) / 2,
                       symbolPixmap(symbolName(), kToggleSymbolSize, color));
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(label.adjusted(kToggleSymbolSize + kToggleSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);
}

// A press asks for the opposite value; the shown value changes only through
// setValue().
void InstallTargetButton::nextCheckState() {
    if (m_onToggle) {
        const auto onToggle = m_onToggle;
        onToggle(!isChecked());
    }
}

// ---------------------------------------------------------------------------

QString GitHubInstallPromptView::installButtonTitle(bool isInstalling) {
    return isInstalling ? QStringLiteral("Installing...") : QStringLiteral("Install");
}

GitHubInstallPromptView::GitHubInstallPromptView(const GitHubInstallPromptModel& model, Actions actions,
                                                 QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("githubInstallPrompt"));
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(8);
    stack->setContentsMargins(18, 0, 18, 18);

    auto* heading = new LineLimitedText(QStringLiteral("Install from GitHub"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(Style::systemFont(10, QFont::DemiBold));
    heading->setTint(Tint::foreground(Foreground::Tertiary));
    stack->addWidget(heading);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("urlField"));
    m_field->setPlaceholderText(QStringLiteral("Paste GitHub repo URL"));
    m_field->setFont(Style::systemFont(11));
    m_field->setAccessibleName(QStringLiteral("GitHub repository URL"));
    m_field->setClearButtonEnabled(false);
    // Only edits by the user reach the state; the field has no commit action.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_actions.setUrlText) m_actions.setUrlText(text);
    });
    stack->addWidget(m_field);

    // Below the field: the install controls and the status lines, in a part that
    // keeps the height of its tallest content (see below).
    m_below = new QWidget(this);
    m_below->setObjectName(QStringLiteral("belowField"));
    auto* below = new QVBoxLayout(m_below);
    below->setContentsMargins(0, 0, 0, 0);
    below->setSpacing(8);

    m_controls = new QWidget(m_below);
    m_controls->setObjectName(QStringLiteral("controls"));
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(0, 0, 0, 0);
    // 8 between the toggles' labels: their focus margins make up the rest.
    row->setSpacing(8 - kToggleFocusMargins.left() - kToggleFocusMargins.right());
    m_codex = new InstallTargetButton(QStringLiteral("Codex"), model.installCodex, [this](bool value) {
        if (m_actions.setInstallCodex) m_actions.setInstallCodex(value);
    }, m_controls);
    m_codex->setObjectName(QStringLiteral("codexToggle"));
    m_claude = new InstallTargetButton(QStringLiteral("Claude"), model.installClaude, [this](bool value) {
        if (m_actions.setInstallClaude) m_actions.setInstallClaude(value);
    }, m_controls);
    m_claude->setObjectName(QStringLiteral("claudeToggle"));
    m_install = new QPushButton(m_controls);
    m_install->setObjectName(QStringLiteral("installButton"));
    m_install->setFont(Style::systemFont(11));
    m_install->setAccessibleName(QStringLiteral("Install pasted GitHub skill"));
    m_install->setAutoDefault(false);
    // A click leaves the keyboard in the address field: the button is disabled
    // while it installs, and a disabled focused button would pass the focus on
    // to the next control of the panel, the search field.
    m_install->setFocusPolicy(Qt::TabFocus);
    // The small control size.
    m_install->setFixedHeight(QFontMetrics(m_install->font()).height() + 8);
    connect(m_install, &QPushButton::clicked, this, [this] {
        if (m_actions.install) {
            const auto install = m_actions.install;
            install();
        }
    });
    row->addWidget(m_codex, 0, Qt::AlignVCenter);
    row->addWidget(m_claude, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_install, 0, Qt::AlignVCenter);
    below->addWidget(m_controls);

    m_status = new QWidget(m_below);
    m_status->setObjectName(QStringLiteral("status"));
    auto* status = new QVBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(2);
    m_title = new LineLimitedText(QString(), m_status);
    m_title->setObjectName(QStringLiteral("statusTitle"));
    m_title->setFont(Style::systemFont(10, QFont::Medium));
    m_title->setMaximumLines(kStatusLines);
    m_title->setFillsWidth(true);
    m_message = new LineLimitedText(QString(), m_status);
    m_message->setObjectName(QStringLiteral("statusMessage"));
    m_message->setFont(Style::systemFont(9));
    m_message->setTint(Tint::foreground(Foreground::Secondary));
    m_message->setMaximumLines(kStatusLines);
    m_message->setFillsWidth(true);
    status->addWidget(m_title);
    status->addWidget(m_message);
    below->addWidget(m_status);
    below->addStretch(1);
    // The box stands at the bottom of the dashboard, so a line that appeared
    // under the field would push the field up. Room for the controls and for
    // the status at its line limits is kept under the field from the start: the
    // box grows into it and the field never moves.
    const int statusHeight = kStatusLines * QFontMetrics(m_title->font()).height() + status->spacing() +
                             kStatusLines * QFontMetrics(m_message->font()).height();
    m_below->setMinimumHeight(m_controls->sizeHint().height() + below->spacing() + statusHeight);
    stack->addWidget(m_below);

    m_model = model;
    setModel(model);
}

GitHubInstallPromptView::GitHubInstallPromptView(ContentView* state, QWidget* parent)
    : GitHubInstallPromptView(state->githubInstallPrompt(),
                              Actions{[state](const QString& text) { state->setGithubInstallURLText(text); },
                                      [state](bool value) { state->setGithubInstallCodex(value); },
                                      [state](bool value) { state->setGithubInstallClaude(value); },
                                      [state] { state->installGitHubPromptSkill(); }},
                              parent) {
    const auto refresh = [this, state] { setModel(state->githubInstallPrompt()); };
    for (auto signal : {&ContentView::githubInstallURLTextChanged, &ContentView::githubInstallCodexChanged,
                        &ContentView::githubInstallClaudeChanged, &ContentView::githubInstallPromptStatusChanged,
                        &ContentView::githubInstallPromptChanged})
        connect(state, signal, this, refresh);
}

void GitHubInstallPromptView::setModel(const GitHubInstallPromptModel& model) {
    m_model = model;
    if (m_field->text() != model.urlText) m_field->setText(model.urlText);

    const bool installEnabled = model.canInstall && !model.isInstalling;
    // A control reached with Tab that is about to be hidden or disabled would
    // pass the keyboard on out of the box: it goes back to the field instead.
    if (QWidget* focused = window()->focusWidget(); focused && m_controls->isAncestorOf(focused)) {
        if (!model.showInstallControls || (focused == m_install && !installEnabled))
            m_field->setFocus(Qt::OtherFocusReason);
    }
    m_controls->setVisible(model.showInstallControls);
    m_codex->setValue(model.installCodex);
    m_claude->setValue(model.installClaude);
    m_install->setText(installButtonTitle(model.isInstalling));
    m_install->setEnabled(installEnabled);

    m_title->setText(withoutControlCharacters(model.title));
    m_title->setTint(toneTint(model.tone));
    m_title->setToolTip(statusToolTip(model.title));
    m_title->setVisible(!model.title.isEmpty());
    m_message->setText(withoutControlCharacters(model.message.value_or(QString())));
    m_message->setToolTip(model.message ? statusToolTip(*model.message) : QString());
    m_message->setVisible(model.message.has_value());
    m_status->setVisible(!model.title.isEmpty() || model.message.has_value());
}

}  // namespace velmora::views
