#pragma once

// The floating panel: a frameless, always-on-top tool window, 400 by 855 points
// at creation, with a translucent background and its content clipped to a
// 20-point corner radius. It is never moved back onto the screen by us: the
// shell places it. When it stops being the active window it emits
// `deactivated`, the shell's cue that the user clicked elsewhere.
//
// On X11 the panel asks the window manager, each time before it is mapped, to
// show it on every workspace and to keep it out of task bars and pagers
// (_NET_WM_STATE sticky, skip-taskbar and skip-pager, _NET_WM_DESKTOP all
// desktops). A window manager drops these states when a window is withdrawn,
// hence each time.

#include <QPointer>
#include <QWidget>

namespace velmora {

class FloatingPanel : public QWidget {
    Q_OBJECT

public:
    explicit FloatingPanel(QWidget* content = nullptr);

    // Replaces the hosted content (the panel takes ownership).
    void setContent(QWidget* content);
    // Gives the panel's window the X input focus now, when it is viewable.
    // Shown again right after a hide, the toolkit's own request carries the
    // time of the last event it read, which is older than the focus change
    // that the hide caused: the X server ignores it.
    void takeInputFocus();
    QWidget* content() const { return m_content; }

Q_SIGNALS:
    void deactivated();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_content;
};

}  // namespace velmora
