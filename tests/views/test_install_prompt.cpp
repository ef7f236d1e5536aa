// The pasted-address prompt: every state's title, message, tone, controls and
// button, at one height; the toggles and the field reaching only their own
// value; the keyboard staying in the field; outside status text cut, cleaned
// and kept whole in the tooltip.

#include "GitHubInstallPromptView.h"

#include "LineLimitedText.h"
#include "Style.h"
#include "ContentView.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>

#include <map>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::views;
using velmora::views::testing::child;
using velmora::views::testing::click;
using velmora::views::testing::pressKey;

namespace {

// The parent's state, bound two ways like ContentView's.
struct Parent {
    // The bound state: each callback writes into this copy and pushes it back, so after a click
    // the test can read what the view asked for.
    GitHubInstallPromptModel model;
    // Counts install presses; only the fourth action increments it.
    int installs = 0;
    std::unique_ptr<GitHubInstallPromptView> view;

    // The four actions, in order, receive the edited address, the Codex toggle value, the Claude
    // toggle value and the install press. The first three copy the value into model and call
    // setModel, so the view only shows what the parent holds. The lambdas capture this, and the
    // view is destroyed with its Parent.
    explicit Parent(const GitHubInstallPromptModel& initial) : model(initial) {
        view = std::make_unique<GitHubInstallPromptView>(
            model, GitHubInstallPromptView::Actions{
                       [this](const QString& text) { model.urlText = text; view->setModel(model); },
                       [this](bool value) { model.installCodex = value; view->setModel(model); },
                       [this](bool value) { model.installClaude = value; view->setModel(model); },
                       [this] { ++installs; }});
        // Shown at a fixed size so that visibility checks see laid-out widgets: Qt reports
        // children of a hidden widget as not visible.
        view->resize(400, 200);
        view->show();
    }
    template <typename T = QWidget>
    T* part(const char* name) const {
        // Every part is looked up by object name, so the names themselves are part of what these
        // tests check.
        return child<T>(view.get(), name);
    }
};

// Builds a model with a fixed address. The three flags set showInstallControls, canInstall and
// isInstalling in that order. installCodex and installClaude keep the model's defaults, which the
// later tests observe to be true.
GitHubInstallPromptModel model(const QString& title, std::optional<QString> message, GitHubInstallPromptTone tone,
                               bool controls, bool canInstall, bool installing) {
    GitHubInstallPromptModel m;
    m.urlText = QStringLiteral("https://github.com/acme/tool");
    m.title = title;
    m.message = std::move(message);
    m.tone = tone;
    m.showInstallControls = controls;
    m.canInstall = canInstall;
    m.isInstalling = installing;
    return m;
}

// With everything off, the parts that never change with state still carry their fixed text, fonts
// and accessible names, and the field shows the model's address.
TEST(InstallPromptTest, FixedParts) {
    Parent p(model(QString(), std::nullopt, GitHubInstallPromptTone::Neutral, false, false, false));
    auto* heading = p.part<LineLimitedText>("heading");
    EXPECT_EQ(heading->text(), QStringLiteral("Install from GitHub"));
    EXPECT_EQ(heading->font(), Style::systemFont(10, QFont::DemiBold));
    EXPECT_EQ(heading->tint(), Tint::foreground(Foreground::Tertiary));
    auto* field = p.part<QLineEdit>("urlField");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Paste GitHub repo URL"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("GitHub repository URL"));
    EXPECT_EQ(field->font(), Style::systemFont(11));
    EXPECT_EQ(field->text(), QStringLiteral("https://github.com/acme/tool"));
    EXPECT_EQ(p.part<QPushButton>("installButton")->accessibleName(), QStringLiteral("Install pasted GitHub skill"));
    EXPECT_EQ(p.part<InstallTargetButton>("codexToggle")->accessibleName(), QStringLiteral("Codex install target"));
    EXPECT_EQ(p.part<InstallTargetButton>("claudeToggle")->accessibleName(), QStringLiteral("Claude install target"));
    const QMargins margins = p.view->layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(18, 0, 18, 18));
}

// Each row gives one state. statusShown is the status block's visibility, titleShown and
// messageShown are its two lines, and titleTint, when set, is the colour the title must take.
TEST(InstallPromptTest, EveryState) {
    using Tone = GitHubInstallPromptTone;
    // The rows encode these rules. The status block shows when the title is non-empty or a message
    // is present, even an empty one. Error tints the title red, Success green, and Neutral
    // secondary. The button reads Installing... while isInstalling. In every row it is enabled
    // exactly when canInstall is true and isInstalling is false.
    const struct {
        const char* name;
        GitHubInstallPromptModel model;
        bool statusShown, titleShown, messageShown;
        std::optional<Tint> titleTint;
        const char* button;
        bool buttonEnabled;
    } cases[] = {
        {"empty", model(QString(), std::nullopt, Tone::Neutral, false, false, false), false, false, false, {}, "Install", false},
        {"empty message", model(QString(), QString(), Tone::Neutral, false, false, false), true, false, true, {}, "Install", false},
        {"invalid", model(QStringLiteral("Paste a valid GitHub repo URL"), QStringLiteral("Use github.com/owner/repo"), Tone::Error, false, false, false),
         true, true, true, Tint::systemColor(SystemColor::Red), "Install", false},
        {"ready", model(QStringLiteral("Ready: tool"), std::nullopt, Tone::Neutral, true, true, false), true, true, false,
         Tint::foreground(Foreground::Secondary), "Install", true},
        {"ready without targets", model(QStringLiteral("Ready: tool"), std::nullopt, Tone::Neutral, true, false, false), true, true,
         false, Tint::foreground(Foreground::Secondary), "Install", false},
        {"installing", model(QStringLiteral("Installing..."), std::nullopt, Tone::Neutral, true, true, true), true, true, false,
         Tint::foreground(Foreground::Secondary), "Installing...", false},
        {"installing, cannot install", model(QStringLiteral("Installing..."), std::nullopt, Tone::Neutral, true, false, true), true,
         true, false, Tint::foreground(Foreground::Secondary), "Installing...", false},
        {"success", model(QStringLiteral("Installed"), std::nullopt, Tone::Success, true, true, false), true, true, false,
         Tint::systemColor(SystemColor::Green), "Install", true},
        {"failed", model(QStringLiteral("Git is not available"), std::nullopt, Tone::Error, true, true, false), true, true,
         false, Tint::systemColor(SystemColor::Red), "Install", true},
    };
    // Taken from the first case and compared against every later one.
    std::optional<int> height;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parent p(c.model);
        // Every state has the same height: at the bottom of the dashboard, the
        // field stays in place whatever shows under it.
        if (!height) height = p.view->sizeHint().height();
        EXPECT_EQ(p.view->sizeHint().height(), *height);
        // The controls row follows showInstallControls directly.
        EXPECT_EQ(p.part("controls")->isVisible(), c.model.showInstallControls);
        EXPECT_EQ(p.part("status")->isVisible(), c.statusShown);
        auto* title = p.part<LineLimitedText>("statusTitle");
        auto* message = p.part<LineLimitedText>("statusMessage");
        EXPECT_EQ(title->isVisible(), c.titleShown);
        EXPECT_EQ(message->isVisible(), c.messageShown);
        EXPECT_EQ(title->text(), c.model.title);
        // An absent message shows as empty text.
        EXPECT_EQ(message->text(), c.model.message.value_or(QString()));
        EXPECT_EQ(title->font(), Style::systemFont(10, QFont::Medium));
        EXPECT_EQ(message->font(), Style::systemFont(9));
        EXPECT_EQ(message->tint(), Tint::foreground(Foreground::Secondary));
        // Rows with no tint, the two empty ones, skip the title colour check.
        if (c.titleTint) { EXPECT_EQ(title->tint(), *c.titleTint); }
        auto* button = p.part<QPushButton>("installButton");
        EXPECT_EQ(button->text(), QString::fromLatin1(c.button));
        EXPECT_EQ(button->isEnabled(), c.buttonEnabled);
        // Clicking the button in every state checks that a disabled one sends nothing. A fresh
        // Parent per case keeps the count at zero or one.
        click(button);
        EXPECT_EQ(p.installs, c.buttonEnabled && c.model.showInstallControls ? 1 : 0);
    }
}

// From the ready state, both targets start on.
TEST(InstallPromptTest, TogglesFlipOnlyTheirOwnValue) {
    Parent p(model(QStringLiteral("Ready: tool"), std::nullopt, GitHubInstallPromptTone::Neutral, true, true, false));
    auto* codex = p.part<InstallTargetButton>("codexToggle");
    auto* claude = p.part<InstallTargetButton>("claudeToggle");
    // A selected toggle shows the filled check symbol and is described as Selected.
    EXPECT_TRUE(codex->value());
    EXPECT_EQ(codex->symbolName(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(codex->accessibleDescription(), QStringLiteral("Selected"));

    // The click goes through the Codex action, which flips only installCodex and re-renders.
    // Claude and the address stay as they were.
    click(codex);
    EXPECT_FALSE(p.model.installCodex);
    EXPECT_TRUE(p.model.installClaude);
    EXPECT_EQ(p.model.urlText, QStringLiteral("https://github.com/acme/tool"));
    EXPECT_FALSE(codex->value());
    EXPECT_EQ(codex->symbolName(), QStringLiteral("circle"));
    EXPECT_EQ(codex->accessibleDescription(), QStringLiteral("Not selected"));
    EXPECT_TRUE(claude->value());

    // Claude off, then Codex back on, leaves Codex true and Claude false. None of these clicks
    // reaches the install action.
    click(claude);
    click(codex);
    EXPECT_TRUE(p.model.installCodex);
    EXPECT_FALSE(p.model.installClaude);
    EXPECT_EQ(p.installs, 0);
}

TEST(InstallPromptTest, ToggleShowsOnlyWhatItIsGiven) {
    // A parent that ignores the request: the toggle keeps showing the bound value.
    bool asked = false;
    // Only the second (Codex) action is given; it records whether the toggle asked for false. The
    // toggle shows true, so the click asks for false and sets asked. With no setModel, the toggle
    // must still show true.
    GitHubInstallPromptView view(model(QString(), std::nullopt, GitHubInstallPromptTone::Neutral, true, true, false),
                                 {{}, [&](bool value) { asked = !value; }, {}, {}});
    auto* codex = child<InstallTargetButton>(&view, "codexToggle");
    click(codex);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(codex->value());
}

// The buttons take no focus on a click; a control reached with Tab gives the
// keyboard back to the field when it is disabled or hidden (else the panel
// would pass it on to the search field).
TEST(InstallPromptTest, KeyboardStaysInTheField) {
    // Clicks on the button and both toggles leave focus in the field. The click on the enabled
    // Install button also counts one install.
    Parent p(model(QStringLiteral("Ready: tool"), std::nullopt, GitHubInstallPromptTone::Neutral, true, true, false));
    auto* field = p.part<QLineEdit>("urlField");
    auto* install = p.part<QPushButton>("installButton");
    field->setFocus();
    for (const char* name : {"installButton", "codexToggle", "claudeToggle"}) {
        click(p.part(name));
        EXPECT_EQ(p.view->focusWidget(), field) << name;
    }
    EXPECT_EQ(p.installs, 1);

    // Focus is given as if by Tab. A model with isInstalling disables the button, so focus must go
    // back to the field.
    install->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(p.view->focusWidget(), install);
    p.view->setModel(model(QStringLiteral("Installing..."), std::nullopt, GitHubInstallPromptTone::Neutral, true, true, true));
    EXPECT_EQ(p.view->focusWidget(), field);

    // The same holds for a toggle that the next model hides by turning the controls off.
    p.part("codexToggle")->setFocus(Qt::TabFocusReason);
    p.view->setModel(model(QStringLiteral("Paste a valid GitHub repo URL"), QStringLiteral("Use github.com/owner/repo"),
                           GitHubInstallPromptTone::Error, false, false, false));
    EXPECT_EQ(p.view->focusWidget(), field);
}

// How many pixels along a picture's edge differ in another picture of the same size.
double changedEdge(const QImage& a, const QImage& b) {
    // Only border pixels are counted: a 10×4 image has 10+10+2+2 = 24. The result is the changed
    // fraction, and an empty image gives 0 instead of dividing by zero. b is read at a's
    // coordinates, so it must be at least as large.
    int edge = 0, changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Interior pixels are skipped.
            if (x != 0 && y != 0 && x != a.width() - 1 && y != a.height() - 1) continue;
            ++edge;
            if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
        }
    return edge == 0 ? 0 : double(changed) / edge;
}

// Every control that Tab reaches shows the keyboard is there, in light and
// dark: focused, most of its edge paints otherwise (its focus ring),
// and the ring goes when the keyboard moves on.
TEST(InstallPromptTest, TabShowsAFocusRingOnEveryControl) {
    // The application palette is saved here and restored after the loop, since each pass replaces
    // it.
    const QPalette palette = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? Style::darkPalette() : Style::lightPalette());
        GitHubInstallPromptModel ready =
            model(QStringLiteral("Ready: tool"), std::nullopt, GitHubInstallPromptTone::Neutral, true, true, false);
        ready.installClaude = false;  // one toggle on, one off
        Parent p(ready);
        // Focus rings only appear in an active window, so the test waits up to five seconds for
        // activation and stops otherwise.
        p.view->activateWindow();
        ASSERT_TRUE(velmora::test::waitFor([&] { return p.view->isActiveWindow(); }, 5000));
        // The expected Tab order, starting after the field and wrapping back to it.
        const std::vector<const char*> chain = {"codexToggle", "claudeToggle", "installButton", "urlField"};
        auto* field = p.part("urlField");
        auto picture = [&](const char* name) { return p.part(name)->grab().toImage(); };

        // Each control without the keyboard.
        std::map<std::string, QImage> unfocused;
        // The field can only be pictured without focus while another control holds it, so the
        // button takes focus first. The field then takes it back and the other controls are
        // pictured.
        p.part("installButton")->setFocus(Qt::OtherFocusReason);
        unfocused["urlField"] = picture("urlField");
        field->setFocus(Qt::OtherFocusReason);
        for (const char* name : chain)
            if (p.part(name) != field) unfocused[name] = picture(name);

        const char* previous = nullptr;
        // Each Tab must land on the next control and change more than half of its border. It must
        // also leave the previous control exactly as it looked unfocused.
        for (const char* name : chain) {
            SCOPED_TRACE(name);
            pressKey(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), p.part(name));
            const QImage focused = picture(name);
            ASSERT_EQ(focused.size(), unfocused[name].size());
            EXPECT_GT(changedEdge(focused, unfocused[name]), 0.5);
            if (previous) { EXPECT_EQ(picture(previous), unfocused[previous]) << previous; }
            previous = name;
        }
    }
    QApplication::setPalette(palette);
}

// Reached with Tab, the field, the toggles and the Install button show the one
// focus ring of the app, light and dark: its colour all along their edges,
// which stands out 3:1 from the window. The field and the button are framed by
// the widget style, whose own ring is fainter.
TEST(InstallPromptTest, EveryControlShowsTheAppsOneFocusRing) {
    // Fusion is set so that the frames of the field and the button come from a known widget style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Style::instance();
    const QPalette palette = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? Style::darkPalette() : Style::lightPalette());
        const QColor ring = Style::focusRingColor();
        // The ring colour itself must reach 3:1 against the window before any control is checked.
        ASSERT_GE(Style::contrastRatio(ring, Style::windowBackground()), 3.0);
        GitHubInstallPromptModel ready =
            model(QStringLiteral("Ready: tool"), std::nullopt, GitHubInstallPromptTone::Neutral, true, true, false);
        Parent p(ready);
        p.view->activateWindow();
        ASSERT_TRUE(velmora::test::waitFor([&] { return p.view->isActiveWindow(); }, 5000));
        // Starting from the field, four Tabs visit both toggles, the button and the field again.
        p.part("urlField")->setFocus(Qt::OtherFocusReason);
        for (const char* name : {"codexToggle", "claudeToggle", "installButton", "urlField"}) {
            SCOPED_TRACE(name);
            pressKey(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), p.part(name));
            const QImage image = p.part(name)->grab().toImage();
            const int right = image.width() - 1, bottom = image.height() - 1;
            // Samples the midpoint of each of the four edges. Each must be exactly the ring
            // colour, so a fainter style ring fails here.
            for (const QPoint at : {QPoint(image.width() / 2, 0), QPoint(image.width() / 2, bottom),
                                    QPoint(0, image.height() / 2), QPoint(right, image.height() / 2)}) {
                const QColor c = image.pixelColor(at);
                EXPECT_EQ(c.rgb(), ring.rgb()) << "at " << at.x() << "," << at.y() << ": " << c.name().toStdString()
                                               << ", the ring is " << ring.name().toStdString();
            }
        }
    }
    // Only the palette is restored.
    QApplication::setPalette(palette);
}

// An edit in the field reaches the parent through the first action alone.
TEST(InstallPromptTest, FieldEditsReachOnlyTheAddress) {
    Parent p(model(QString(), std::nullopt, GitHubInstallPromptTone::Neutral, false, false, false));
    auto* field = p.part<QLineEdit>("urlField");
    field->setFocus();
    // Select-all followed by insert replaces the whole text in one edit.
    field->selectAll();
    field->insert(QStringLiteral("https://github.com/a/b"));
    EXPECT_EQ(p.model.urlText, QStringLiteral("https://github.com/a/b"));
    EXPECT_TRUE(p.model.installCodex);
    EXPECT_TRUE(p.model.installClaude);
    EXPECT_EQ(p.installs, 0);
    // Setting the model does not echo back as an edit.
    GitHubInstallPromptModel next = p.model;
    next.urlText = QStringLiteral("elsewhere");
    // setModel changes the field text programmatically. If that fired the text action, the
    // parent's urlText would become elsewhere.
    p.view->setModel(next);
    EXPECT_EQ(field->text(), QStringLiteral("elsewhere"));
    EXPECT_EQ(p.model.urlText, QStringLiteral("https://github.com/a/b"));
}

TEST(InstallPromptTest, OutsideStatusTextIsCutCleanedAndKeptInTheTooltip) {
    // The title carries markup, an ampersand, terminal escape sequences, a bell character and CR
    // LF, followed by 50000 more lines.
    QString output = QStringLiteral("<b>fatal</b> & \x1b[31mno\x1b[0m \x07 bell\r\n");
    for (int i = 0; i < 50000; ++i) output += QStringLiteral("remote: line %1 of output\n").arg(i);
    GitHubInstallPromptModel failed =
        model(output, QStringLiteral("<i>m</i>\x01"), GitHubInstallPromptTone::Error, true, true, false);
    Parent p(failed);
    auto* title = p.part<LineLimitedText>("statusTitle");
    // Only kStatusLines lines are laid out, however long the text is.
    const QStringList lines = title->visibleLines();
    ASSERT_EQ(lines.size(), GitHubInstallPromptView::kStatusLines);
    // Markup and the ampersand stay literal while the escapes and the bell vanish. The two spaces
    // are the ones that surrounded the bell.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<b>fatal</b> & no  bell"))) << lines[0].toStdString();
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    // The title is capped at kStatusLines line heights, and the whole prompt stays under the 200
    // it was resized to.
    EXPECT_LE(title->height(), GitHubInstallPromptView::kStatusLines * QFontMetrics(title->font()).height());
    EXPECT_LT(p.view->sizeHint().height(), 200);
    const QString tip = title->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;fatal&lt;/b&gt; &amp; no")));
    EXPECT_FALSE(tip.contains(QChar(0x1b)));
    EXPECT_TRUE(tip.contains(QStringLiteral("line 10 of output")));
    EXPECT_EQ(p.model.title, output);  // the state keeps the whole text
    // The message is cleaned too: its control character goes and its markup stays literal.
    EXPECT_EQ(p.part<LineLimitedText>("statusMessage")->text(), QStringLiteral("<i>m</i>"));
}

}  // namespace

namespace {

// Bound to the popover's own state (a temporary home with no skills).
TEST(InstallPromptTest, BoundToThePopoverState) {
    velmora::test::TempEnvironment env;
    env.set("VELMORA_RAW_HOST", "http://127.0.0.1:9");
    ContentView state;
    // Built from the ContentView, the view reads and writes that state directly instead of taking
    // Actions.
    GitHubInstallPromptView view(&state);
    view.resize(400, 200);
    view.show();

    auto* field = child<QLineEdit>(&view, "urlField");
    field->setFocus();
    // An address that does not parse updates the state's URL text and gives the prompt a non-empty
    // title, which the view shows.
    field->insert(QStringLiteral("not an address"));
    EXPECT_EQ(state.githubInstallURLText(), QStringLiteral("not an address"));
    EXPECT_EQ(view.model(), state.githubInstallPrompt());
    EXPECT_EQ(child<LineLimitedText>(&view, "statusTitle")->text(), state.githubInstallPromptTitle());
    EXPECT_FALSE(state.githubInstallPromptTitle().isEmpty());

    // The Claude toggle clears only the state's Claude flag, and the toggle redraws from the
    // state.
    click(child(&view, "claudeToggle"));
    EXPECT_FALSE(state.githubInstallClaude());
    EXPECT_TRUE(state.githubInstallCodex());
    EXPECT_FALSE(child<InstallTargetButton>(&view, "claudeToggle")->value());

    // A change made elsewhere shows too.
    state.setGithubInstallURLText(QString());
    // Clearing the address from the state empties the field and hides the status block.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(child(&view, "status")->isVisible());
}

}  // namespace
