// The notification centre between popover and shell, and the panel hook.

#include "Notifications.h"
#include "PanelHook.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

using namespace velmora;

// The list is compared in order, so adding or reordering a name changes this expectation.
TEST(Notifications, NamesEqualTheirIdentifiers) {
    EXPECT_EQ(notifications::allNames(),
              QStringList({"popoverDidOpen", "detailToggled", "checkForUpdates", "updateAvailabilityChanged",
                           "libraryDataDidRefresh", "sharePickerDidOpen", "sharePickerDidClose"}));
}

// Only a value that is a real Boolean true sets the flag; the text "true", the number 1, a null
// value, a missing key and an empty map all read as false.
TEST(Notifications, BooleanUserInfoCountsOnlyAsBoolean) {
    struct Case {
        const char* what;
        QVariantMap info;
        bool expected;
    };
    const QList<Case> cases = {
        {"no user info", {}, false},
        {"key missing", {{"other", true}}, false},
        {"text true", {{"showDetail", QStringLiteral("true")}}, false},
        {"number 1", {{"showDetail", 1}}, false},
        {"null", {{"showDetail", QVariant()}}, false},
        {"Boolean false", {{"showDetail", false}}, false},
        {"Boolean true", {{"showDetail", true}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotificationCenter::userInfoFlag(c.info, notifications::showDetailKey), c.expected) << c.what;
}

// The default centre is shared by the whole process, so each observer is tied to a context object.
// Each of two identical posts reaches the matching observer, the observer for another name never
// runs, and once the context is destroyed its observers get nothing.
TEST(Notifications, EveryPostingIsDeliveredUntilTheObserverIsGone) {
    auto& center = NotificationCenter::defaultCenter();
    auto context = std::make_unique<QObject>();
    QList<QVariantMap> received;
    int otherNames = 0;
    center.addObserver(notifications::updateAvailabilityChanged, context.get(),
                       [&](const QVariantMap& info) { received.append(info); });
    center.addObserver(notifications::popoverDidOpen, context.get(), [&](const QVariantMap&) { ++otherNames; });

    center.post(notifications::updateAvailabilityChanged, {{notifications::availableKey, true}});
    center.post(notifications::updateAvailabilityChanged, {{notifications::availableKey, true}});
    ASSERT_EQ(received.size(), 2);  // nothing coalesced
    EXPECT_EQ(received[0].value("available"), QVariant(true));
    EXPECT_EQ(otherNames, 0);

    context.reset();
    center.post(notifications::updateAvailabilityChanged);
    EXPECT_EQ(received.size(), 2);
}

// The hook acts only on a registered AppDelegate: with no delegate or a plain QObject it returns
// false, and a registered object that is destroyed reads back as null rather than dangling.
TEST(PanelHook, DoesNothingWithoutAnAppDelegate) {
    application::setDelegate(nullptr);
    EXPECT_FALSE(application::requestHidePanel());

    // An object that is not an AppDelegate, even one with a hidePanel method name.
    QObject other;
    application::setDelegate(&other);
    EXPECT_FALSE(application::requestHidePanel());

    {
        QObject gone;
        application::setDelegate(&gone);
    }
    EXPECT_EQ(application::delegate(), nullptr);
    EXPECT_FALSE(application::requestHidePanel());
}
