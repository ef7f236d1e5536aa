#pragma once

// Helpers of the widget tests: clicks delivered as real mouse events and child
// lookup by object name.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace velmora::views::testing {

// A left click (press and release) at `point` of `widget`, or its centre.
inline void click(QWidget* widget, std::optional<QPoint> point = std::nullopt) {
    const QPointF local = point.value_or(widget->rect().center());
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The one descendant with this object name, or null.
template <typename T = QWidget>
T* child(const QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace velmora::views::testing
