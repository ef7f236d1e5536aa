#include "FloatingPanel.h"

#include "PanelPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace velmora {

namespace {
QPainterPath roundedPath(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, panel::kCornerRadius, panel::kCornerRadius);
    return path;
}

// The atoms the workspace states need, asked of the X server once (all
// requests sent before the first reply is awaited).
struct WorkspaceAtoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t desktop = XCB_ATOM_NONE;
    QList<xcb_atom_t> wanted;  // sticky, skip-taskbar, skip-pager
};

WorkspaceAtoms internWorkspaceAtoms(xcb_connection_t* connection) {
    static const char* const names[] = {"_NET_WM_STATE", "_NET_WM_DESKTOP", "_NET_WM_STATE_STICKY",
                                        "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    WorkspaceAtoms result{atoms[0], atoms[1], {}};
    for (size_t i = 2; i < std::size(names); ++i)
        if (atoms[i] != XCB_ATOM_NONE) result.wanted.append(atoms[i]);
    return result;
}

// Sets the workspace states on the panel's window while it is still unmapped
// (the form the window manager reads when the window is mapped). Qt adds its
// own states (above, for the stay-on-top flag) to the property as it finds it.
void joinAllWorkspaces(WId window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window) return;
    // The application keeps one connection to the X server for its life.
    static const WorkspaceAtoms atoms = internWorkspaceAtoms(connection);
    if (!atoms.state || !atoms.desktop) return;
    const auto id = xcb_window_t(window);

    QList<xcb_atom_t> states;
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, id, atoms.state, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            states = QList<xcb_atom_t>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    for (xcb_atom_t atom : atoms.wanted)
        if (!states.contains(atom)) states.append(atom);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms.state, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                        states.constData());
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms.desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
}

}  // namespace

FloatingPanel::FloatingPanel(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Velmora"));
    setObjectName(QStringLiteral("FloatingPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(int(panel::kWidth), int(panel::kHeight));
    if (content) setContent(content);
}

void FloatingPanel::setContent(QWidget* content) {
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (!content) return;
    content->setParent(this);
    layout()->addWidget(content);
    setFocusProxy(content);
}

void FloatingPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) Q_EMIT deactivated();
}

void FloatingPanel::takeInputFocus() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const auto id = xcb_window_t(winId());
    // Only a viewable window can take the focus (a window manager may still
    // hold the map request; it then gives the focus itself).
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) return;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

void FloatingPanel::showEvent(QShowEvent* event) {
    // Sent before the window is mapped.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) joinAllWorkspaces(winId());
    QWidget::showEvent(event);
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Shapes the window (also without a compositor) and clips the content to the
    // rounded rectangle.
    setMask(QRegion(roundedPath(QRectF(rect())).toFillPolygon().toPolygon()));
}

void FloatingPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(QRectF(rect())), palette().window());
}

}  // namespace velmora
