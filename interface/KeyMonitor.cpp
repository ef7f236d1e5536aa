#include "KeyMonitor.h"

#include "ContentView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace velmora {

KeyMonitor::KeyMonitor(ContentView* view) : QObject(view), m_view(view) {}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    // A key press reaches the window first, then the window's focused control;
    // acting at the window acts once and keeps a consumed key from the control.
    QWindow* panel = m_view->panelWindow();
    if (!panel || watched != panel) return false;
    if (QGuiApplication::modalWindow()) return false;
    if (QWindow* focus = QGuiApplication::focusWindow(); focus && focus != panel && focus->type() == Qt::Popup)
        return false;
    if (m_view->keyMonitorBlocked()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return m_view->handleKey(key->key(), key->modifiers());
}

}  // namespace velmora
