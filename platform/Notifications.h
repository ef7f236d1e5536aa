#pragma once

// The application-wide notifications between the popover and the shell. Each
// notification is a name (its text equals its identifier) and an optional map of
// user information. Posting delivers to every observer at once, in the order
// they were added; nothing is queued or coalesced, so posting twice delivers
// twice. Observers added from another thread are called on that thread's event
// loop.
//
//   name                       posted by      user information
//   popoverDidOpen             the shell      none
//   detailToggled              the popover    "showDetail": bool
//   checkForUpdates            the popover    none
//   updateAvailabilityChanged  the shell      "available": bool
//   libraryDataDidRefresh      the shell      none
//   sharePickerDidOpen         the popover    none
//   sharePickerDidClose        the popover    none
//
// A reader of a Boolean treats missing user information, a missing key and a
// value that is not a Boolean alike: as false (userInfoFlag()).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace velmora {

namespace notifications {

inline const QString popoverDidOpen = QStringLiteral("popoverDidOpen");
inline const QString detailToggled = QStringLiteral("detailToggled");
inline const QString checkForUpdates = QStringLiteral("checkForUpdates");
inline const QString updateAvailabilityChanged = QStringLiteral("updateAvailabilityChanged");
inline const QString libraryDataDidRefresh = QStringLiteral("libraryDataDidRefresh");
inline const QString sharePickerDidOpen = QStringLiteral("sharePickerDidOpen");
inline const QString sharePickerDidClose = QStringLiteral("sharePickerDidClose");

// User-information keys.
inline const QString showDetailKey = QStringLiteral("showDetail");
inline const QString availableKey = QStringLiteral("available");

// The seven names, in the order above.
QStringList allNames();

}  // namespace notifications

class NotificationCenter : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const QVariantMap& userInfo)>;

    // The one centre of the process (created on first use, in the main thread's
    // ownership).
    static NotificationCenter& defaultCenter();

    // Delivers `name` with `userInfo` (empty: none) to its observers.
    void post(const QString& name, const QVariantMap& userInfo = {});

    // Calls `handler` for every posting of `name` until `context` is destroyed
    // (the observer holds the context weakly). Returns the connection, which
    // removeObserver() ends early.
    QMetaObject::Connection addObserver(const QString& name, QObject* context, Handler handler);
    static void removeObserver(const QMetaObject::Connection& connection);

    // True only when `userInfo` holds `key` as a Boolean true.
    static bool userInfoFlag(const QVariantMap& userInfo, const QString& key);

Q_SIGNALS:
    void posted(const QString& name, const QVariantMap& userInfo);

private:
    NotificationCenter() = default;
};

}  // namespace velmora
