// Usage-analytics start, install tracking and the analytics client.

#include "Analytics.h"
#include "AnalyticsClient.h"
#include "Settings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace velmora;

namespace {

// Each test runs with version "1.2.3" and build "42", and with one recorder standing in for both
// the analytics client and the usage sink, so every signal and every flush request lands in one
// log.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
        qApp->setProperty(Analytics::buildNumberProperty, QStringLiteral("42"));
        Analytics::setClientForTesting(recorder);
        usage::setSink(recorder);
    }
    // The hooks and the version data are reset so that state in the application object and the
    // usage sink does not carry into the next test.
    void TearDown() override {
        Analytics::setClientForTesting(nullptr);
        usage::setSink(nullptr);
        QCoreApplication::setApplicationVersion(QString());
        qApp->setProperty(Analytics::buildNumberProperty, QVariant());
    }
    // Clears all user defaults first, then writes only the flags given; std::nullopt leaves that
    // key absent, which is how a fresh install is modelled.
    void setFlags(std::optional<bool> legacy, std::optional<bool> v2) {
        auto defaults = Analytics::userDefaults();
        defaults->clear();
        if (legacy) defaults->setValue(Analytics::legacyInstallTrackedKey, *legacy);
        if (v2) defaults->setValue(Analytics::v2InstallTrackedKey, *v2);
    }
    // An absent key reads as false through toBool, so a missing flag and a false flag look the
    // same here.
    std::pair<bool, bool> flags() {
        auto defaults = Analytics::userDefaults();
        return {defaults->value(Analytics::legacyInstallTrackedKey).toBool(),
                defaults->value(Analytics::v2InstallTrackedKey).toBool()};
    }

    // Gives each test its own config home, under which the user defaults file is written.
    test::TempEnvironment env;
    std::shared_ptr<RecordingUsageSink> recorder = std::make_shared<RecordingUsageSink>();
    const UsageParameters version{{"app_version", "1.2.3"}, {"build_number", "42"}};
};

}  // namespace

// On a first launch five signals go out: the install state, the three install signals carrying the
// version pair, then app.launched with no parameters.
TEST_F(AnalyticsTest, FirstLaunchSendsTheInstallSignalsInOrderAndSetsBothFlags) {
    Analytics::start();
    const auto sent = recorder->signalsSent();
    // The install state reports the flags as they stood before this launch, so both read "false"
    // here even though start then sets them.
    UsageParameters state = version;
    state.insert("legacy_install_tracked", "false");
    state.insert("v2_install_tracked", "false");
    const QList<RecordingUsageSink::Signal> expected = {
        {"app.install_state", state},     {"app.first_launch_candidate", version}, {"app.installed", version},
        {"app.installed.v2", version},    {"app.launched", {}},
    };
    EXPECT_EQ(sent, expected);
    // Every signal is followed by a request to send at once.
    const auto log = recorder->log();
    // Five signals, each followed by a flush, give ten entries: even positions are signals and odd
    // positions are flush requests.
    ASSERT_EQ(log.size(), 10);
    for (int i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].flush, i % 2 == 1) << i;
    EXPECT_EQ(flags(), std::make_pair(true, true));
    // The flags are kept in the user defaults file.
    EXPECT_TRUE(QFile::exists(env.configHome() + "/velmora/defaults.ini"));

    // A later launch.
    recorder->clear();
    // With both flags now stored, the next start skips the install signals and reports both flags
    // as "true".
    Analytics::start();
    state["legacy_install_tracked"] = "true";
    state["v2_install_tracked"] = "true";
    EXPECT_EQ(recorder->signalsSent(), (QList<RecordingUsageSink::Signal>{{"app.install_state", state},
                                                                           {"app.launched", {}}}));
}

// If only one flag is set the install counts as already tracked: only the install state is sent,
// with the flags as found, and the missing flag is then written as true.
TEST_F(AnalyticsTest, OneFlagSetCompletesTheOtherWithoutInstallSignals) {
    struct Case {
        bool legacy;
        bool v2;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        setFlags(c.legacy, c.v2);
        recorder->clear();
        Analytics::trackInstallState();
        UsageParameters state = version;
        state.insert("legacy_install_tracked", c.legacy ? "true" : "false");
        state.insert("v2_install_tracked", c.v2 ? "true" : "false");
        EXPECT_EQ(recorder->signalsSent(), (QList<RecordingUsageSink::Signal>{{"app.install_state", state}}));
        EXPECT_EQ(flags(), std::make_pair(true, true));
    }
}

// The first call stores both flags; clearing them makes the second call send the install signals
// again. app.launched is absent because trackInstallState, unlike start, does not send it.
TEST_F(AnalyticsTest, RemovingBothFlagsCountsAsAFirstLaunchAgain) {
    Analytics::trackInstallState();
    setFlags(std::nullopt, std::nullopt);
    recorder->clear();
    Analytics::trackInstallState();
    EXPECT_EQ(recorder->names(),
              QStringList({"app.install_state", "app.first_launch_candidate", "app.installed", "app.installed.v2"}));
}

TEST_F(AnalyticsTest, MissingVersionInformationReadsUnknown) {
    QCoreApplication::setApplicationVersion(QString());
    qApp->setProperty(Analytics::buildNumberProperty, QVariant());
    EXPECT_EQ(Analytics::appVersionParameters(), (UsageParameters{{"app_version", "unknown"}, {"build_number", "unknown"}}));
    // A build number that is not text counts as missing.
    qApp->setProperty(Analytics::buildNumberProperty, 7);
    EXPECT_EQ(Analytics::appVersionParameters().value("build_number"), "unknown");
}

// With the test client removed and an empty app id, configureClient installs no sink even though
// the endpoint is an https address; Settings::reload first rereads the changed environment
// variables.
TEST_F(AnalyticsTest, WithoutAnIdentifierSignalsAreDropped) {
    Analytics::setClientForTesting(nullptr);
    env.set("VELMORA_ANALYTICS_APP_ID", "");
    env.set("VELMORA_ANALYTICS_ENDPOINT", "https://analytics.invalid/v1");
    Settings::reload();
    Analytics::configureClient();
    EXPECT_EQ(usage::sink(), nullptr);
    usage::sendNow("app.launched");  // goes nowhere, does not crash
}

TEST(AnalyticsClient, AcceptsOnlyHttpsOrLoopbackHttp) {
    struct Case {
        const char* address;
        bool ok;
    };
    const QList<Case> cases = {
        {"https://analytics.example.org/v2/", true}, {"http://127.0.0.1:8080/", true},
        {"http://localhost/x", true},                {"http://[::1]:9/", true},
        {"http://analytics.example.org/", false},     {"http://10.0.0.5/", false},
        {"ftp://analytics.example.org/", false},      {"", false},
        {"not an address", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnalyticsClient::isAcceptableServiceAddress(QUrl(c.address)), c.ok) << c.address;
    // create returns null both for an empty app id and for an address that fails the check above.
    EXPECT_EQ(AnalyticsClient::create({"", "https://analytics.example.org/", "com.velmora"}), nullptr);
    EXPECT_EQ(AnalyticsClient::create({"id", "http://analytics.example.org/", "com.velmora"}), nullptr);
}

// The first flush gets a 500 reply and the signal goes back to the queue; after the route returns
// 200, the next flush posts the old and the new signal together in one batch, in send order, so
// the server sees two requests in all.
TEST(AnalyticsClient, FlushPostsTheQueuedSignalsAndKeepsThemWhenTheServiceFails) {
    test::LocalHttpServer server;
    server.setRoute("/signals", 500, "down");
    const QString appId = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    auto client = AnalyticsClient::create({appId, server.baseUrl() + "/signals", "com.velmora"});
    ASSERT_NE(client, nullptr);

    client->send("app.launched", {});
    client->flush();
    // The failed batch comes back to the queue.
    ASSERT_TRUE(test::waitFor([&] { return client->pendingCount() == 1; }));

    server.setRoute("/signals", 200, "{}");
    client->send("skill.opened", {{"skill_id", "a/b"}});
    client->flush();
    ASSERT_TRUE(test::waitFor([&] { return server.requestBodies("/signals").size() == 2; }));
    ASSERT_TRUE(test::waitFor([&] { return client->pendingCount() == 0; }));

    // The last request body carries the app id, the namespace and a signals array whose entries
    // hold a type and a payload.
    const QJsonObject body = QJsonDocument::fromJson(server.requestBodies("/signals").last()).object();
    EXPECT_EQ(body.value("appID").toString(), appId);
    EXPECT_EQ(body.value("namespace").toString(), "com.velmora");
    const QJsonArray signalList = body.value("signals").toArray();
    ASSERT_EQ(signalList.size(), 2);
    EXPECT_EQ(signalList[0].toObject().value("type").toString(), "app.launched");
    EXPECT_EQ(signalList[1].toObject().value("type").toString(), "skill.opened");
    EXPECT_EQ(signalList[1].toObject().value("payload").toObject().value("skill_id").toString(), "a/b");
}

// Runs the real client against a delayed route to check that signals sent while a request is still
// in flight arrive in the order they were sent.
TEST_F(AnalyticsTest, FirstLaunchSignalsReachTheServiceInOrder) {
    // A slow sink: while one request waits, the later signals queue behind it.
    test::LocalHttpServer server;
    server.setRoute("/signals", {200, "{}", 40});
    auto client = AnalyticsClient::create({"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", server.baseUrl() + "/signals",
                                           "com.velmora"});
    ASSERT_NE(client, nullptr);
    Analytics::setClientForTesting(client);

    Analytics::start();
    // Arrival order of the signals over every request.
    const auto arrived = [&] {
        QStringList names;
        QStringList sentAt;
        for (const QByteArray& body : server.requestBodies("/signals"))
            for (const QJsonValue& signal : QJsonDocument::fromJson(body).object().value("signals").toArray()) {
                names << signal.toObject().value("type").toString();
                sentAt << signal.toObject().value("sentAt").toString();
            }
        return std::make_pair(names, sentAt);
    };
    // Waits for all five signals and for the client to be idle, so no request is still running
    // when the order is read.
    ASSERT_TRUE(test::waitFor([&] { return arrived().first.size() == 5 && !client->isSending(); }))
        << arrived().first.join(", ").toStdString();
    const auto [names, sentAt] = arrived();
    EXPECT_EQ(names, QStringList({"app.install_state", "app.first_launch_candidate", "app.installed",
                                  "app.installed.v2", "app.launched"}));
    // Send times strictly increase, even within one millisecond.
    for (int i = 1; i < sentAt.size(); ++i) {
        const QDateTime before = QDateTime::fromString(sentAt[i - 1], Qt::ISODateWithMs);
        const QDateTime after = QDateTime::fromString(sentAt[i], Qt::ISODateWithMs);
        EXPECT_LT(before, after) << i;
    }
    EXPECT_EQ(client->pendingCount(), 0);
}
