/*
 * Builds the notification centre on one Qt signal that every observer connects to. Each observer's
 * lambda compares names, so a post emits once and every observer with a matching name is called.
 * Delivery follows Qt's connection rules for the observer's context object.
 */
#include "Notifications.h"

#include <QCoreApplication>
#include <QMetaType>

namespace velmora {

QStringList notifications::allNames() {
    return {popoverDidOpen,        detailToggled,      checkForUpdates,    updateAvailabilityChanged,
            libraryDataDidRefresh, sharePickerDidOpen, sharePickerDidClose};
}

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers may outlive static destruction order.
    static NotificationCenter* center = [] {
        auto* created = new NotificationCenter;
        // The centre gets the application thread's affinity when an application object exists at
        // first use. Otherwise it keeps the affinity of the calling thread.
        if (QCoreApplication* app = QCoreApplication::instance()) created->moveToThread(app->thread());
        return created;
    }();
    return *center;
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    Q_EMIT posted(name, userInfo);
}

QMetaObject::Connection NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler) {
    return connect(this, &NotificationCenter::posted, context,
                   [name, handler = std::move(handler)](const QString& postedName, const QVariantMap& userInfo) {
                       if (postedName == name) handler(userInfo);
                   });
}

void NotificationCenter::removeObserver(const QMetaObject::Connection& connection) {
    QObject::disconnect(connection);
}

bool NotificationCenter::userInfoFlag(const QVariantMap& userInfo, const QString& key) {
    const auto it = userInfo.constFind(key);
    if (it == userInfo.constEnd()) return false;
    // Only a stored Boolean counts: the text "true" or the number 1 under the key yields false.
    if (it->typeId() != QMetaType::Bool) return false;
    return it->toBool();
}

}  // namespace velmora
