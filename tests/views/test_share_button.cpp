// The share button: the highlight, reduce motion, the highlight's timer only
// while shown, the press sequence, the close period owned by the share session,
// and the picker's addresses.

#include "Notifications.h"
#include "Settings.h"
#include "ShareButton.h"
#include "TestSupport.h"
#include "UrlOpener.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QScopeGuard>
#include <QUrlQuery>

using namespace velmora;
using namespace velmora::views;

namespace {

// Builds a Plain-style config with the help text "Share it" and an empty trailing member. The help
// text is what gives the button its tooltip, and the Plain style is what runs the highlight.
ShareButtonConfig plain(const QString& title = QStringLiteral("Share")) {
    return {title, QStringLiteral("square.and.arrow.up"), QStringLiteral("item"), ShareButtonConfig::Style::Plain,
            QStringLiteral("Share it"), {}};
}

// Builds a Bordered config with no help text (nullopt), so its tooltip stays empty and, as the
// shine test shows, the highlight never runs for it.
ShareButtonConfig bordered() {
    return {QStringLiteral("Share"), QStringLiteral("square.and.arrow.up"), QStringLiteral("item"),
            ShareButtonConfig::Style::Bordered, std::nullopt, {}};
}

// Records the two share notifications in order.
struct NoticeLog {
    // Names in order of arrival, with repeats kept, so both order and counts can be checked.
    QStringList names;
    // Declared after names, so it is destroyed first and whatever the centre binds to it ends
    // while names still exists.
    QObject context;
    NoticeLog() {
        // Each lambda captures its own name by value, so each observer records the notification it
        // was registered for.
        for (const QString& name : {notifications::sharePickerDidOpen, notifications::sharePickerDidClose})
            NotificationCenter::defaultCenter().addObserver(name, &context, [this, name](const QVariantMap&) { names << name; });
    }
    int count(const QString& name) const { return int(names.count(name)); }
};

class ShareButtonTest : public ::testing::Test {
protected:
    // A 400 ms close period keeps the timing tests short, and cancelClose drops any close still
    // pending from an earlier test on the shared session.
    void SetUp() override {
        ShareSession::instance().setClosePeriod(400);
        ShareSession::instance().cancelClose();
    }
    // Cancels first, then restores the default period, so no close from this test fires under the
    // next one's settings.
    void TearDown() override {
        ShareSession::instance().cancelClose();
        ShareSession::instance().setClosePeriod(ShareSession::kClosePeriodMs);
    }
    // Used to switch VELMORA_REDUCE_MOTION on and off; the test also unsets it itself before
    // ending.
    test::TempEnvironment env;
};

}  // namespace

// The bright band covers index-2 through index, clipped to the title, and the index runs over
// length + 5 values before wrapping.
TEST(ShareShine, FiveCharacterTitleTable) {
    // For a 5-character title, index 3 lights {1,2,3}, index 6 lights only {4}, and indices 7 to 9
    // light nothing, which gives a dark pause before the band starts again.
    const QList<QList<int>> expected = {{0}, {0, 1}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4}, {4}, {}, {}, {}};
    int index = 0;
    for (int tick = 0; tick < 10; ++tick) {
        EXPECT_EQ(index, tick);
        EXPECT_EQ(ShareButton::brightCharacters(index, 5), expected[tick]) << "index " << index;
        index = ShareButton::nextShineIndex(index, 5);
    }
    // Ten steps for length 5 bring the index back to 0.
    EXPECT_EQ(index, 0);
    // An empty title still cycles over 5 values: 0 goes to 1, and 4 goes back to 0.
    EXPECT_EQ(ShareButton::nextShineIndex(0, 0), 1);
    EXPECT_EQ(ShareButton::nextShineIndex(4, 0), 0);
}

TEST_F(ShareButtonTest, PlainButtonShinesUntilBorderedOrReduceMotion) {
    ShareButton button(plain());
    button.show();
    EXPECT_TRUE(button.shineRunning());
    // The Plain style shows the title with a leading space; the Bordered style drops it.
    EXPECT_EQ(button.displayedTitle(), QStringLiteral(" Share"));
    EXPECT_EQ(button.brightCharacters(), QList<int>{0});
    // Two manual steps move the index from 0 to 2, so the band is {0,1,2}.
    button.advanceShine();
    button.advanceShine();
    EXPECT_EQ(button.brightCharacters(), (QList<int>{0, 1, 2}));

    // An update keeps the place and the running timer.
    button.setConfig(plain());
    // setConfig with the same style keeps both the index and the running timer.
    EXPECT_EQ(button.shineIndex(), 2);
    EXPECT_TRUE(button.shineRunning());
    const int before = button.shineIndex();
    // The timer, not a manual call, must move the index; exactly one step is expected, from 2 to
    // 3.
    EXPECT_TRUE(test::waitFor([&] { return button.shineIndex() != before; }, 1000));
    EXPECT_EQ(button.shineIndex(), 3);

    // Switching to Bordered stops the timer and resets the index to 0.
    button.setConfig(bordered());
    EXPECT_FALSE(button.shineRunning());
    EXPECT_EQ(button.shineIndex(), 0);
    EXPECT_EQ(button.displayedTitle(), QStringLiteral("Share"));

    // A Bordered button never starts the timer, even once shown.
    ShareButton borderedButton(bordered());
    borderedButton.show();
    EXPECT_FALSE(borderedButton.shineRunning());

    // The variable is read only after Settings::reload, so the reload must follow the set.
    env.set("VELMORA_REDUCE_MOTION", "1");
    Settings::reload();
    ShareButton still(plain());
    still.show();
    EXPECT_FALSE(still.shineRunning());
    // Under reduce motion the title keeps its leading space, but no character is bright.
    EXPECT_EQ(still.displayedTitle(), QStringLiteral(" Share"));
    EXPECT_TRUE(still.brightCharacters().isEmpty());
    // A running button picks up reduce motion on its next setConfig.
    button.setConfig(plain());
    EXPECT_FALSE(button.shineRunning());
    // Unset and reload so later tests see motion enabled again.
    env.unset("VELMORA_REDUCE_MOTION");
    Settings::reload();
}

// The highlight's timer wakes the application only while the button is on
// screen: hiding the window, the page that holds the button or the button
// itself stops it, an update while hidden leaves it stopped, and showing it
// again starts the band over from the first character.
TEST_F(ShareButtonTest, ShineTicksOnlyWhileShown) {
    // The window holds the page, which holds the button, so each ancestor can be hidden in turn.
    QWidget window;
    auto* page = new QWidget(&window);
    auto* button = new ShareButton(plain(), page);
    velmora::views::testing::TimerTicks ticks(button);
    // A button that is never shown never starts its timer.
    ShareButton hiddenFromTheStart(plain());
    EXPECT_FALSE(hiddenFromTheStart.shineRunning());
    window.show();

    const struct {
        const char* label;
        QWidget* hidden;
    } cases[] = {{"window", &window}, {"page in a shown window", page}, {"button", button}};
    // Each case ends by showing the hidden widget again, so the next case starts with the button
    // visible and ticking.
    for (const auto& c : cases) {
        ASSERT_TRUE(button->isVisible()) << c.label;
        EXPECT_TRUE(button->shineRunning()) << c.label;
        ticks.reset();
        // Two intervals while shown must produce ticks. That makes the zero count after hiding
        // meaningful rather than a counter that never moves.
        test::processEventsFor(2 * ShareButton::kShineIntervalMs);
        EXPECT_GT(ticks.count(), 0) << c.label;  // the count sees the ticks
        // Moving off index 0 lets the later check tell a restart apart from a timer that never
        // moved.
        button->advanceShine();
        ASSERT_NE(button->shineIndex(), 0) << c.label;

        c.hidden->hide();
        EXPECT_FALSE(button->shineRunning()) << c.label;
        // An update while hidden must not restart the timer.
        button->setConfig(plain());
        EXPECT_FALSE(button->shineRunning()) << c.label;
        ticks.reset();
        test::processEventsFor(5 * ShareButton::kShineIntervalMs);
        EXPECT_EQ(ticks.count(), 0) << c.label;

        // Showing again restarts the band at index 0, whatever the index was before hiding.
        c.hidden->show();
        EXPECT_TRUE(button->shineRunning()) << c.label;
        EXPECT_EQ(button->shineIndex(), 0) << c.label;
        EXPECT_EQ(button->brightCharacters(), QList<int>{0}) << c.label;
    }
}

// The tooltip comes from the help text: Plain has help and Bordered has none. The accessible name
// is the title in either case.
TEST_F(ShareButtonTest, TooltipFollowsHelp) {
    ShareButton button(plain());
    EXPECT_FALSE(button.toolTip().isEmpty());
    button.setConfig(bordered());
    EXPECT_TRUE(button.toolTip().isEmpty());
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Share"));
    button.click();  // no onShareStarted: shares all the same
    // A press creates the picker in the shared session, even though no owner callback is set.
    EXPECT_NE(ShareSession::instance().picker(), nullptr);
}

TEST_F(ShareButtonTest, PressTellsTheOwnerThenAnnouncesThenShowsThePicker) {
    NoticeLog log;
    QStringList order;
    QObject context;
    // Records which picker the session held when the open notice arrived; it may be null at that
    // point.
    QPointer<QMenu> pickerAtOpen;
    NotificationCenter::defaultCenter().addObserver(notifications::sharePickerDidOpen, &context, [&](const QVariantMap&) {
        order << QStringLiteral("open");
        pickerAtOpen = ShareSession::instance().picker();
    });
    ShareButtonConfig config = bordered();
    config.item = QStringLiteral("the text");
    config.onShareStarted = [&] { order << QStringLiteral("started"); };
    QWidget window;
    auto* button = new ShareButton(config, &window);
    window.show();
    button->click();
    // The owner callback runs before the open notice.
    EXPECT_EQ(order, (QStringList{QStringLiteral("started"), QStringLiteral("open")}));
    QMenu* picker = ShareSession::instance().picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_NE(picker, pickerAtOpen.data());  // made after the announcement
    EXPECT_TRUE(picker->isVisible());
    QStringList titles;
    for (QAction* action : picker->actions()) titles << action->text();
    // Entry order matters: later tests trigger the entries by index, with 0 for Copy, 1 for Email
    // and 2 for the post.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Copy"), QStringLiteral("Email…"), QStringLiteral("Post on X…")}));
    EXPECT_TRUE(ShareSession::instance().isOpen());
    // A picker that is still open has sent no close notice.
    EXPECT_EQ(log.count(notifications::sharePickerDidClose), 0);
    // Closes the picker so it does not stay on screen into the next test.
    picker->close();
}

// With a 400 ms period, a second press 250 ms after the first restarts the count. The single close
// then comes about 400 ms after the second press, not 150 ms after it.
TEST_F(ShareButtonTest, TwoPressesOneCloseAfterTheLast) {
    NoticeLog log;
    ShareButton button(bordered());
    button.click();
    test::processEventsFor(250);
    QElapsedTimer sinceLast;
    button.click();
    sinceLast.start();
    EXPECT_TRUE(test::waitFor([&] { return log.count(notifications::sharePickerDidClose) == 1; }, 3000));
    // 350 rather than 400 leaves room for timer slack.
    EXPECT_GE(sinceLast.elapsed(), 350);  // the first press's period would end after 150
    // Waiting past another full period catches any second close from the first press.
    test::processEventsFor(600);  // past any period still running
    EXPECT_EQ(log.names, (QStringList{notifications::sharePickerDidOpen, notifications::sharePickerDidOpen,
                                      notifications::sharePickerDidClose}));
    // After the close the session reports closed and holds no picker.
    EXPECT_FALSE(ShareSession::instance().isOpen());
    EXPECT_EQ(ShareSession::instance().picker(), nullptr);
}

// The session, not the button, owns the close period, so deleting the button right after a press
// still yields exactly one close.
TEST_F(ShareButtonTest, DestroyedButtonStillClosesOnce) {
    NoticeLog log;
    auto* button = new ShareButton(plain());
    button->click();
    delete button;
    EXPECT_TRUE(test::waitFor([&] { return log.count(notifications::sharePickerDidClose) == 1; }, 3000));
    test::processEventsFor(600);  // past any period still running
    EXPECT_EQ(log.count(notifications::sharePickerDidOpen), 1);
    EXPECT_EQ(log.count(notifications::sharePickerDidClose), 1);
}

TEST_F(ShareButtonTest, PickerEntriesCarryTheExactText) {
    // The text mixes characters that carry meaning in a URL query (&, #, +, =, ?, an
    // already-encoded %20), line breaks of both kinds, non-ASCII letters, an emoji and a trailing
    // space.
    const QString text = QStringLiteral("Tom & Jerry # 1 + 2 = 3%20 ?x=y\nline two\r\nthree ünï 😀 ");
    const QUrl email = ShareSession::emailAddress(text);
    const QUrl post = ShareSession::postOnXAddress(text);
    // Each address is checked as built and again after a round trip through its encoded bytes, so
    // the encoding must survive parsing.
    for (const QUrl& address : {email, QUrl::fromEncoded(email.toEncoded())}) {
        EXPECT_EQ(address.scheme(), QStringLiteral("mailto"));
        EXPECT_TRUE(address.path().isEmpty());
        const QUrlQuery query(address);
        EXPECT_EQ(query.queryItems().size(), 1);
        // Exactly one query item, "body", which decodes back to the full text unchanged.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), text);
    }
    for (const QUrl& address : {post, QUrl::fromEncoded(post.toEncoded())}) {
        // With the query stripped, the post address is the fixed intent endpoint; its single
        // "text" item carries the text.
        EXPECT_EQ(address.toString(QUrl::RemoveQuery), QStringLiteral("https://x.com/intent/tweet"));
        const QUrlQuery query(address);
        EXPECT_EQ(query.queryItems().size(), 1);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), text);
    }
    // "+" never stands for a space in the encoded value.
    EXPECT_FALSE(post.toEncoded().contains("1+2"));

    // Shared so the opener lambda's copy and the test see the same list.
    auto opened = std::make_shared<QList<QUrl>>();
    setUrlOpener([opened](const QUrl& url) { *opened << url; });
    // The guard resets the opener to empty even when an ASSERT below leaves the test early.
    const auto restore = qScopeGuard([] { setUrlOpener({}); });
    ShareButtonConfig config = bordered();
    config.item = text;
    ShareButton button(config);
    button.click();
    QMenu* picker = ShareSession::instance().picker();
    ASSERT_NE(picker, nullptr);
    // Entry 0 copies to the clipboard rather than opening an address.
    picker->actions().at(0)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    picker->actions().at(1)->trigger();
    picker->actions().at(2)->trigger();
    // The Email and post entries hand over exactly the addresses the static helpers build, in
    // trigger order.
    EXPECT_EQ(*opened, (QList<QUrl>{email, post}));
}
