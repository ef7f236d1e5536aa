#pragma once

// Helpers of the widget tests: clicks and keys delivered as real events, child
// lookup by object name, and a count of timer ticks.

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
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

// A key press and release sent where the keyboard is (the application's focus
// widget), through the application as a real key goes: Tab moves the focus on
// and marks it as a keyboard change.
inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    if (!(target = QApplication::focusWidget())) return;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// The one descendant with this object name, or null.
template <typename T = QWidget>
T* child(const QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Counts the timer ticks (timer events) that reach `target` or any object under
// it while the counter lives: the wake-ups that it costs.
class TimerTicks : public QObject {
public:
    explicit TimerTicks(QObject* target) : m_target(target) { qApp->installEventFilter(this); }
    int count() const { return m_count; }
    void reset() { m_count = 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && m_target) {
            for (QObject* o = watched; o; o = o->parent())
                if (o == m_target) {
                    ++m_count;
                    break;
                }
        }
        return false;
    }

private:
    QPointer<QObject> m_target;
    int m_count = 0;
};

}  // namespace velmora::views::testing
