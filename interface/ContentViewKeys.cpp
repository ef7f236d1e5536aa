// The popover's keyboard commands with the monitor that receives them, and the
// data-updated notice with its age text.

#include "ContentView.h"

#include "Clock.h"
#include "DataRefreshService.h"
#include "Formatting.h"
#include "KeyMonitor.h"
#include "PanelHook.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

namespace velmora {

namespace {

// How long the data-updated notice stays up, in milliseconds, before its timer hides it, unless a
// newer notice has cancelled that timer's task.
constexpr int kDataNoticeShownMs = 3000;

// Qt reports the main Return key and the keypad Enter as different key codes, and both act as
// Return here.
bool isReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// ---------------------------------------------------------------------------
// Keys

std::optional<ContentView::KeyCommand> ContentView::keyCommandFor(int key, Qt::KeyboardModifiers modifiers,
                                                                   Source source, bool deleteCardShown) {
    // Qt::ControlModifier is what Qt reports for the Command key on macOS by default, so this flag
    // stands for the command modifier.
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool installed = source == Source::Installed;

    std::optional<KeyCommand> action;
    if (key == Qt::Key_Down) {
        action = KeyCommand::MoveDown;
    } else if (key == Qt::Key_Up) {
        action = KeyCommand::MoveUp;
    } else if (key == Qt::Key_Escape) {
        action = KeyCommand::Escape;
    } else if (isReturn(key)) {
        // Installed skills: Ctrl+Return opens SKILL.md and plain Return reveals the skill. Catalog
        // skills: Ctrl+Return opens GitHub, Shift+Return copies the Codex install and plain Return
        // copies the Claude one. Ctrl wins over Shift, so Ctrl+Shift+Return in the catalog opens
        // GitHub.
        if (installed) {
            action = command ? KeyCommand::OpenSkillMd : KeyCommand::Reveal;
        } else if (command) {
            action = KeyCommand::OpenGitHub;
        } else {
            action = shift ? KeyCommand::CopyInstallCodex : KeyCommand::CopyInstallClaude;
        }
    } else if (key == Qt::Key_Period && command) {
        action = installed ? KeyCommand::CopyPath : KeyCommand::CopyGithubURL;
    }
    // A key outside the table stays unhandled even while the delete card shows, so only keys that
    // mapped to a command are redirected below.
    if (!action || !deleteCardShown) return action;

    // The delete card owns the keys while it shows: Esc cancels, Return or
    // Enter confirms, and the other keys of the table do nothing (the arrows
    // must not move the selection behind the card).
    if (key == Qt::Key_Escape) return KeyCommand::CancelDelete;
    if (isReturn(key)) return KeyCommand::ConfirmDelete;
    // Nothing is still a command, so handleKey reports the key as consumed. For example, the Down
    // arrow with the card shown is swallowed and does nothing.
    return KeyCommand::Nothing;
}

void ContentView::addKeyMonitor() {
    // Only one monitor exists at a time, so a second call while one is installed does nothing.
    if (m_keyMonitor) return;
    auto* monitor = new KeyMonitor(this);
    // The filter sits on the application object, so it sees key events meant for any object, not
    // only this view.
    QCoreApplication::instance()->installEventFilter(monitor);
    setKeyMonitor(monitor);
}

void ContentView::removeKeyMonitor() {
    if (!m_keyMonitor) return;
    QObject* monitor = m_keyMonitor.data();
    // Removed at once; deleted later, since this may run inside its own filter
    // (Esc hides the panel, which takes the view off screen).
    QCoreApplication::instance()->removeEventFilter(monitor);
    monitor->deleteLater();
    setKeyMonitor(nullptr);
}

// Returns whether the key was consumed; false lets the event go on to its usual receiver. The
// delete card counts as shown whenever a skill is pending deletion.
bool ContentView::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    const std::optional<KeyCommand> command =
        keyCommandFor(key, modifiers, m_source, m_skillPendingDelete.has_value());
    if (!command) return false;
    performKeyCommand(*command);
    return true;
}

void ContentView::performKeyCommand(KeyCommand command) {
    switch (command) {
    case KeyCommand::MoveDown: moveSelection(1); return;
    case KeyCommand::MoveUp: moveSelection(-1); return;
    // Escape first closes the detail pane; only when no pane is shown does it hide the panel.
    case KeyCommand::Escape:
        if (isDetailPaneShown()) {
            setShowDetail(false);
        } else {
            application::requestHidePanel();
        }
        return;
    case KeyCommand::OpenSkillMd:
    case KeyCommand::Reveal:
    case KeyCommand::OpenGitHub:
    case KeyCommand::CopyInstallClaude:
    case KeyCommand::CopyInstallCodex:
    case KeyCommand::CopyPath:
    case KeyCommand::CopyGithubURL:
    case KeyCommand::CancelDelete:
    case KeyCommand::ConfirmDelete: performSkillActionKey(command); return;
    case KeyCommand::Nothing: return;
    }
}

// The keys of the skill actions and the delete card.
void ContentView::performSkillActionKey(KeyCommand command) {
    switch (command) {
    case KeyCommand::OpenSkillMd: openSkillMd(); return;
    case KeyCommand::Reveal: openInFinder(); return;
    case KeyCommand::OpenGitHub: openGitHub(); return;
    case KeyCommand::CopyInstallClaude: copyInstall(InstallTarget::Claude); return;
    case KeyCommand::CopyInstallCodex: copyInstall(InstallTarget::Codex); return;
    case KeyCommand::CopyPath: copyPath(); return;
    case KeyCommand::CopyGithubURL: copyGithubURL(); return;
    case KeyCommand::CancelDelete: cancelDelete(); return;
    case KeyCommand::ConfirmDelete: confirmDelete(); return;
    // The move, Escape and Nothing commands are handled by performKeyCommand and never reach this
    // switch.
    default: return;
    }
}

// ---------------------------------------------------------------------------
// Data-updated notice

void ContentView::showDataUpdatedToastIfPossible() {
    // When no displayable update date exists, no notice is shown and any notice already showing is
    // left alone.
    const std::optional<QDateTime> date = DataRefreshService::lastDisplayableDataUpdateDate();
    if (!date) return;
    const QString age = relativeRefreshAge(*date);
    UpdateScope scope(*this);
    // For example, an age of "5m" gives "Data Updated 5m ago", while "now" gives "Data Updated
    // now" with no "ago".
    setDataUpdatedText(age == QLatin1String("now") ? QStringLiteral("Data Updated now")
                                                   : QStringLiteral("Data Updated ") + age + QStringLiteral(" ago"));
    // Cancelling the earlier task stops its pending hide from cutting this notice short. Without
    // it, two notices shown one second apart would vanish two seconds after the second.
    if (m_dataUpdatedTask) m_dataUpdatedTask->cancel();
    setShowDataUpdatedToast(true);
    // Each showing gets a fresh handle that the lambda captures by value and checks when the timer
    // fires. With the view as context, Qt drops the timer if the view is destroyed first.
    const TaskHandle task;
    setDataUpdatedTask(task);
    QTimer::singleShot(kDataNoticeShownMs, this, [this, task]() {
        if (!task.isCancelled()) setShowDataUpdatedToast(false);
    });
}

QString ContentView::relativeRefreshAge(const QDateTime& from) { return relativeRefreshAge(from, Clock::now()); }

// Days start at 48 hours here: 47 hours 59 minutes gives "47h", and 50 hours gives "2d".
QString ContentView::relativeRefreshAge(const QDateTime& from, const QDateTime& now) {
    return relativeAgeText(from, now, kInstallAgeDayThresholdHours);
}

}  // namespace velmora
