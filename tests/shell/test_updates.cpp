// The update layer (release feed, version comparison, user-initiated check) and
// the probe schedule at launch and at panel openings.

#include "Clock.h"
#include "Notifications.h"
#include "TestSupport.h"
#include "UpdateAvailability.h"
#include "Updater.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

using namespace velmora;

namespace {

// An updater whose readiness the test sets; counts the silent requests.
class FakeUpdater : public Updater {
public:
    // The base gets an empty feed and version "1.0.0"; the overrides below replace its readiness
    // and its request with fields the test sets.
    FakeUpdater() : Updater(QString(), QStringLiteral("1.0.0")) {}
    bool canCheckForUpdates() const override { return canCheck; }
    // Const but counts down the mutable `busyAnswersLeft`: with it at 2, the first two calls
    // answer busy and later calls return `busy`.
    bool sessionInProgress() const override {
        if (busyAnswersLeft > 0) {
            --busyAnswersLeft;
            return true;
        }
        return busy;
    }
    // Counts the silent request instead of fetching anything, so no answer signal follows unless a
    // test emits one.
    void checkForUpdateInformation() override { ++requests; }
    bool canCheck = true;
    bool busy = false;
    mutable int busyAnswersLeft = 0;  // answers "busy" this many times first
    int requests = 0;
};

}  // namespace

// The result is -1, 0 or 1, or no value. Per these cases, components compare as numbers (1.10 >
// 1.9), missing components count as equal ("2" = "2.0.0"), a leading "v" and a "-beta" suffix do
// not change the result, and an empty or non-numeric version has no order.
TEST(Updater, ComparesDottedVersions) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> expected;
    };
    const QList<Case> cases = {
        {"1.2.3", "1.2.4", -1}, {"1.10", "1.9", 1},     {"2", "2.0.0", 0},
        {"v1.3", "1.3.0", 0},   {"1.3.0-beta", "1.3", 0}, {"", "1.0", std::nullopt},
        {"abc", "1.0", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Updater::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(Updater, DecodesTheReleaseFeed) {
    auto release = Updater::decodeFeed(R"({"version": "2.0.1", "url": "https://example.org/r/2.0.1", "notes": "Fixes"})");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, "2.0.1");
    EXPECT_EQ(release->releaseUrl, QUrl("https://example.org/r/2.0.1"));
    EXPECT_EQ(release->notes, "Fixes");

    // A page address that is not a web address is dropped, the release kept.
    auto script = Updater::decodeFeed(R"({"version": "2.0.1", "url": "file:///bin/sh"})");
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->releaseUrl.isEmpty());

    // Rejected: empty text, an array, an object without a version, a non-string version, a version
    // without digits, and cut-off JSON.
    for (const char* bad : {"", "[]", "{}", R"({"version": 2})", R"({"version": "latest"})", "{"})
        EXPECT_FALSE(Updater::decodeFeed(bad)) << bad;
}

// Checks against installed version 1.4.0: only a newer feed version finds an update; same and
// older answer "not found" with an empty error, while bad JSON and an HTTP 503 answer "not found"
// with an error text.
TEST(Updater, SilentCheckReportsWhetherTheFeedOffersANewerVersion) {
    test::LocalHttpServer server;
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        bool found;
        bool error;
    };
    const QList<Case> cases = {
        {"newer", 200, R"({"version": "1.5.0", "url": "https://example.org/1.5.0"})", true, false},
        {"same", 200, R"({"version": "1.4.0"})", false, false},
        {"older", 200, R"({"version": "1.3.9"})", false, false},
        {"not JSON", 200, "<html>", false, true},
        {"server error", 503, "busy", false, true},
    };
    for (const Case& c : cases) {
        server.setRoute("/feed.json", c.status, c.body);
        Updater updater(server.baseUrl() + "/feed.json", "1.4.0");
        std::optional<bool> found;
        QString error;
        QObject::connect(&updater, &Updater::didFindValidUpdate, [&](const ReleaseInfo&) { found = true; });
        QObject::connect(&updater, &Updater::didNotFindUpdate, [&](const QString& e) {
            found = false;
            error = e;
        });
        ASSERT_TRUE(updater.canCheckForUpdates());
        updater.checkForUpdateInformation();
        // Checked right after the request, before the event loop runs: the session is in progress
        // and a second check is refused until the answer comes.
        EXPECT_TRUE(updater.sessionInProgress());
        EXPECT_FALSE(updater.canCheckForUpdates());
        ASSERT_TRUE(test::waitFor([&] { return found.has_value(); })) << c.what;
        EXPECT_EQ(*found, c.found) << c.what;
        EXPECT_EQ(!error.isEmpty(), c.error) << c.what;
        EXPECT_FALSE(updater.sessionInProgress());
    }
}

// An empty, `file:` or unparsable feed forbids checking; a user-initiated check then reports
// NotConfigured synchronously, as `shown` is asserted without waiting.
TEST(Updater, WithoutAFeedItMayNotCheck) {
    for (const char* feed : {"", "file:///etc/passwd", "not an address"}) {
        Updater updater(feed, "1.0.0");
        EXPECT_FALSE(updater.canCheckForUpdates()) << feed;
        std::optional<Updater::UserCheckOutcome> shown;
        updater.setUserDriver([&](const Updater::UserCheckOutcome& o) { shown = o; });
        updater.checkForUpdates();
        ASSERT_TRUE(shown) << feed;
        EXPECT_EQ(shown->kind, Updater::UserCheckOutcome::Kind::NotConfigured);
    }
}

TEST(Updater, UserInitiatedCheckShowsTheOutcomeWithTheReleasePage) {
    test::LocalHttpServer server;
    server.setRoute("/feed.json", 200, R"({"version": "3.0", "url": "https://example.org/3.0"})");
    Updater updater(server.baseUrl() + "/feed.json", "2.9");
    std::optional<Updater::UserCheckOutcome> shown;
    updater.setUserDriver([&](const Updater::UserCheckOutcome& o) { shown = o; });
    updater.checkForUpdates();
    ASSERT_TRUE(test::waitFor([&] { return shown.has_value(); }));
    EXPECT_EQ(shown->kind, Updater::UserCheckOutcome::Kind::UpdateAvailable);
    EXPECT_EQ(shown->release.releaseUrl, QUrl("https://example.org/3.0"));
    // A silent check does not bother the user.
    shown.reset();
    bool answered = false;
    QObject::connect(&updater, &Updater::didFindValidUpdate, [&] { answered = true; });
    // A silent check only emits `didFindValidUpdate`; the user driver set above is not called.
    updater.checkForUpdateInformation();
    ASSERT_TRUE(test::waitFor([&] { return answered; }));
    EXPECT_FALSE(shown);
}

// With the 1 ms delay and checking never allowed, the launch probe tries six times and stops;
// nothing is requested, so no probe time is recorded.
TEST(UpdateAvailability, LaunchProbeTriesSixTimesAtMost) {
    FakeUpdater updater;
    updater.canCheck = false;
    UpdateAvailability availability(&updater);
    availability.setLaunchProbeDelayForTesting(1);
    availability.scheduleUpdateAvailabilityProbe();
    ASSERT_TRUE(test::waitFor([&] { return availability.updateProbeAttempts() == 6; }));
    // Past the sixth attempt's delay: a seventh would have been scheduled by now.
    test::processEventsFor(50);
    EXPECT_EQ(availability.updateProbeAttempts(), 6);
    EXPECT_EQ(updater.requests, 0);
    EXPECT_FALSE(availability.lastUpdateProbeAt());
}

// Attempts 1 and 2 see the updater busy and attempt 3 sends the request, giving 3 attempts and 1
// request; the fixed clock makes the probe time 5000.
TEST(UpdateAvailability, LaunchProbeStopsOnceTheUpdaterIsReady) {
    FakeUpdater updater;
    updater.busyAnswersLeft = 2;
    UpdateAvailability availability(&updater);
    availability.setLaunchProbeDelayForTesting(1);
    Clock::setForTesting([] { return 5000.0; });
    availability.scheduleUpdateAvailabilityProbe();
    ASSERT_TRUE(test::waitFor([&] { return updater.requests == 1; }));
    test::processEventsFor(50);  // past any further attempt's delay
    EXPECT_EQ(updater.requests, 1);
    EXPECT_EQ(availability.updateProbeAttempts(), 3);
    EXPECT_EQ(availability.lastUpdateProbeAt(), 5000.0);

    // An opening within 1800 s of the launch probe does not probe again.
    availability.probeForUpdateOnPanelOpen(5000.0 + 1799);
    EXPECT_EQ(updater.requests, 1);
    availability.probeForUpdateOnPanelOpen(5000.0 + 1800);
    EXPECT_EQ(updater.requests, 2);
    Clock::setForTesting({});
}

TEST(UpdateAvailability, PanelOpeningsProbeOncePerInterval) {
    FakeUpdater updater;
    UpdateAvailability availability(&updater);
    // The opening at 100 probes and records 100; the one at 200 falls within 1800 s and is
    // skipped.
    availability.probeForUpdateOnPanelOpen(100);
    availability.probeForUpdateOnPanelOpen(200);
    EXPECT_EQ(updater.requests, 1);
    EXPECT_EQ(availability.lastUpdateProbeAt(), 100.0);

    // Busy or not allowed: gives up until the next opening, the time untouched.
    updater.busy = true;
    availability.probeForUpdateOnPanelOpen(5000);
    updater.busy = false;
    updater.canCheck = false;
    availability.probeForUpdateOnPanelOpen(5000);
    EXPECT_EQ(updater.requests, 1);
    EXPECT_EQ(availability.lastUpdateProbeAt(), 100.0);

    updater.canCheck = true;
    availability.probeForUpdateOnPanelOpen(5000);
    EXPECT_EQ(updater.requests, 2);
}

// Each answer posts, repeated answers included; the error text does not change the posted map,
// which carries only "available".
TEST(UpdateAvailability, EveryAnswerPostsAvailability) {
    FakeUpdater updater;
    UpdateAvailability availability(&updater);
    QObject context;
    QList<QVariantMap> posted;
    NotificationCenter::defaultCenter().addObserver(notifications::updateAvailabilityChanged, &context,
                                                    [&](const QVariantMap& info) { posted.append(info); });
    // Signals are emitted directly on the fake, with no request made.
    Q_EMIT updater.didFindValidUpdate(ReleaseInfo{"2.0", {}, {}});
    Q_EMIT updater.didNotFindUpdate(QString());
    Q_EMIT updater.didNotFindUpdate(QStringLiteral("offline"));
    ASSERT_EQ(posted.size(), 3);
    EXPECT_EQ(posted[0], (QVariantMap{{"available", true}}));
    EXPECT_EQ(posted[1], (QVariantMap{{"available", false}}));
    EXPECT_EQ(posted[2], (QVariantMap{{"available", false}}));
}

// Each case shows an outcome and looks for a visible message box; the "Open Release Page" button
// appears only for an available update that carries a release address.
TEST(UpdateDialog, ShowsTheOutcomeAndOffersTheReleasePageOnlyWhenThereIsOne) {
    using Kind = Updater::UserCheckOutcome::Kind;
    struct Case {
        Updater::UserCheckOutcome outcome;
        QString text;
        bool releaseButton;
    };
    const QList<Case> cases = {
        {{Kind::UpdateAvailable, {"9.0", QUrl("https://example.org/9.0"), "Notes"}, {}}, "Velmora 9.0 is available", true},
        {{Kind::UpdateAvailable, {"9.0", QUrl(), {}}, {}}, "Velmora 9.0 is available", false},
        {{Kind::UpToDate, {}, {}}, "is the newest version", false},
        {{Kind::Failed, {}, "offline"}, "Could not check for updates.", false},
        {{Kind::NotConfigured, {}, {}}, "no release feed is configured", false},
    };
    for (const Case& c : cases) {
        showUpdateCheckOutcome(c.outcome);
        QMessageBox* box = nullptr;
        // If several boxes are visible, the last one in the list is the one checked.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        ASSERT_NE(box, nullptr) << c.text.toStdString();
        EXPECT_TRUE(box->text().contains(c.text)) << box->text().toStdString();
        bool hasReleaseButton = false;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Open Release Page") hasReleaseButton = true;
        EXPECT_EQ(hasReleaseButton, c.releaseButton) << c.text.toStdString();
    }
    // One dialog at a time: each outcome replaced the one before.
    test::processEventsFor(50);
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++open;
    EXPECT_EQ(open, 1);
}
