/*
 * Turns the ContentView's current action specs into a horizontal row of buttons and its error
 * texts into red, selectable labels beneath the row, and discards and rebuilds both on every
 * refresh(). Share specs become ShareButtons whose press runs the spec's action before the picker
 * opens. Every other kind becomes a small BorderedButton connected to its action. Long error texts
 * are shortened for the label and kept whole, up to a cap, in its tooltip.
 */
#include "SkillActionsView.h"

#include "ContentView.h"
#include "DetailWidgets.h"
#include "PlainText.h"
#include "ShareButton.h"
#include "Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora::views {

namespace {

// Normal leaves the switch and falls through to the default return, as a value outside the enum
// would.
BorderedButton::Role roleOf(SkillActionButton::Role role) {
    switch (role) {
    case SkillActionButton::Role::Destructive: return BorderedButton::Role::Destructive;
    case SkillActionButton::Role::Prominent: return BorderedButton::Role::Prominent;
    case SkillActionButton::Role::Normal: break;
    }
    return BorderedButton::Role::Normal;
}

// Object names by kind. A value not listed gets an empty name.
QString objectNameOf(SkillActionButton::Kind kind) {
    switch (kind) {
    case SkillActionButton::Kind::Reveal: return QStringLiteral("actionReveal");
    case SkillActionButton::Kind::OpenSkillFile: return QStringLiteral("actionSkillFile");
    case SkillActionButton::Kind::OpenGitHub: return QStringLiteral("actionGitHub");
    case SkillActionButton::Kind::Share: return QStringLiteral("actionShare");
    case SkillActionButton::Kind::CrossInstall: return QStringLiteral("actionCrossInstall");
    case SkillActionButton::Kind::Delete: return QStringLiteral("actionDelete");
    case SkillActionButton::Kind::InstallClaude: return QStringLiteral("actionInstallClaude");
    case SkillActionButton::Kind::InstallCodex: return QStringLiteral("actionInstallCodex");
    }
    return QString();
}

QWidget* makeButton(const SkillActionButton& spec, QWidget* parent) {
    auto* button =
        new BorderedButton(spec.title, spec.symbolName, roleOf(spec.role), BorderedButton::ControlSize::Small, parent);
    button->setEnabled(spec.enabled);
    // An empty accessibility label falls back to the visible title.
    button->setAccessibleName(spec.accessibilityLabel.isEmpty() ? spec.title : spec.accessibilityLabel);
    if (!spec.accessibilityHint.isEmpty()) button->setAccessibleDescription(spec.accessibilityHint);
    // The action is copied into the lambda, and with the button as context the connection ends
    // when the button is deleted.
    if (spec.action) QObject::connect(button, &QAbstractButton::clicked, button, [action = spec.action] { action(); });
    return button;
}

// The share button of the row: bordered, no tooltip, the share text as its
// item; a press records the start before the picker shows.
QWidget* makeShareButton(const SkillActionButton& spec, QWidget* parent) {
    ShareButtonConfig config;
    config.title = spec.title;
    config.systemImage = spec.symbolName;
    // Without share text the button shares an empty string.
    config.item = spec.shareText.value_or(QString());
    config.style = ShareButtonConfig::Style::Bordered;
    // The spec's action runs on each press before the picker opens, not when a menu entry is
    // chosen.
    config.onShareStarted = spec.action;
    auto* button = new ShareButton(config, parent);
    button->setEnabled(spec.enabled);
    return button;
}

// Error texts can be long tool output: the line shows at most a few lines of it
// without control characters; the whole text (capped) is the tooltip.
constexpr int kErrorLineMaxLines = 4;
constexpr int kErrorLineMaxLineLength = 300;
constexpr int kErrorToolTipMaxLength = 4000;

// Example: five one-letter lines keep only the first four. The fourth newline stops the scan and
// sets *cut, and the result ends with an ellipsis after the fourth letter.
QString shownErrorText(const QString& text, bool* cut) {
    QString clean;
    clean.reserve(std::min<qsizetype>(text.size(), kErrorLineMaxLines * (kErrorLineMaxLineLength + 1)));
    int lines = 0, lineLength = 0;
    *cut = false;
    for (QChar c : text) {
        // Newlines are handled before the control test, so they survive while other control and
        // format characters, such as tabs and carriage returns, become spaces.
        if (c == QLatin1Char('\n')) {
            if (++lines == kErrorLineMaxLines) {
                *cut = true;
                break;
            }
            clean += c;
            lineLength = 0;
            continue;
        }
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char(' ');
        // Characters past 300 on a line are dropped, but the scan goes on to the next newline, so
        // later lines still show.
        if (lineLength == kErrorLineMaxLineLength) {
            *cut = true;
            continue;
        }
        clean += c;
        ++lineLength;
    }
    // Trimming happens before the ellipsis is added, so a cut never leaves whitespace in front of
    // it.
    clean = clean.trimmed();
    if (*cut) clean += QChar(0x2026);
    return clean;
}

}  // namespace

SkillActionsView::SkillActionsView(ContentView* view, QWidget* parent)
    : QWidget(parent), m_view(view), m_layout(new QVBoxLayout(this)), m_row(new QWidget(this)),
      m_rowLayout(new QHBoxLayout(m_row)), m_errors(new QWidget(this)), m_errorsLayout(new QVBoxLayout(m_errors)) {
    setObjectName(QStringLiteral("detailActions"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(10);
    m_rowLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_errorsLayout->setContentsMargins(0, 0, 0, 0);
    m_errorsLayout->setSpacing(6);
    m_errors->setObjectName(QStringLiteral("actionErrors"));
    // The row is left-aligned in the column, so it keeps its natural width instead of stretching.
    m_layout->addWidget(m_row, 0, Qt::AlignLeft);
    m_layout->addWidget(m_errors);
}

void SkillActionsView::refresh() {
    // The row is rebuilt from scratch: its buttons are a function of the values.
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        // Each widget is hidden at once but deleted later, so a refresh started from one of these
        // buttons' click handlers does not destroy the sender while its own signal is still being
        // delivered.
        if (QWidget* w = item->widget()) w->deleteLater(), w->hide();
        delete item;
    }
    while (QLayoutItem* item = m_errorsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater(), w->hide();
        delete item;
    }

    // Buttons are added in the order of the specs.
    const QList<SkillActionButton> buttons = m_view->actionButtons();
    for (const SkillActionButton& spec : buttons) {
        QWidget* button = spec.kind == SkillActionButton::Kind::Share ? makeShareButton(spec, m_row)
                                                                      : makeButton(spec, m_row);
        button->setObjectName(objectNameOf(spec.kind));
        m_rowLayout->addWidget(button);
    }

    const QStringList lines = m_view->actionErrorLines();
    for (const QString& line : lines) {
        bool cut = false;
        const QString shown = shownErrorText(line, &cut);
        QLabel* label = plainTextLabel(shown, Style::font(TextStyle::Caption), Style::color(SystemColor::Red), m_errors);
        // A tooltip is added only to a shortened text. It holds the original line, control
        // characters included, up to 4000 characters.
        if (cut) setPlainToolTip(label, line.left(kErrorToolTipMaxLength));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFocusPolicy(Qt::NoFocus);  // a click leaves the keyboard in the search field
        label->setObjectName(QStringLiteral("actionErrorLine"));
        m_errorsLayout->addWidget(label);
    }
    m_errors->setVisible(!lines.isEmpty());
    // The whole view hides when there are no buttons and no errors, so it takes up no space.
    setVisible(!buttons.isEmpty() || !lines.isEmpty());
}

}  // namespace velmora::views
