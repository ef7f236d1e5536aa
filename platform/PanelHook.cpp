#include "PanelHook.h"

#include <QPointer>

namespace velmora::application {

namespace {
QPointer<QObject>& storedDelegate() {
    static QPointer<QObject> delegate;
    return delegate;
}
}  // namespace

void setDelegate(QObject* delegate) { storedDelegate() = delegate; }

QObject* delegate() { return storedDelegate().data(); }

bool requestHidePanel() {
    QObject* target = delegate();
    // Checked by class name so that this piece needs nothing of the shell's code.
    if (!target || !target->inherits("velmora::AppDelegate")) return false;
    return QMetaObject::invokeMethod(target, "hidePanel", Qt::DirectConnection);
}

}  // namespace velmora::application
