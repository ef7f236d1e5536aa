/*
 * Grabs Alt+S on every X root window through xcb and turns matching key presses into the queued
 * `activated` signal. Registering grabs the key under each modifier variant on each screen,
 * records every root it tried, and installs the object as a native event filter once. If any grab
 * fails, all of them are released and registration reports false. The filter claims only key
 * events on a recorded root and keycode. Unregistering, also run by the destructor, removes the
 * filter and ungrabs every recorded root.
 */
#include "GlobalHotkey.h"

#include "Diagnostics.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace velmora {

namespace {

constexpr std::uint16_t kLockMask = XCB_MOD_MASK_LOCK;  // CapsLock
constexpr std::uint16_t kNumLockMask = XCB_MOD_MASK_2;  // NumLock on the usual keymaps

// Null when there is no application or the platform is not xcb; registerShortcut then reports and
// fails.
xcb_connection_t* x11Connection() {
    auto* app = qGuiApp;
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void diagnostic(const QString& line) { diagnostics::warn(line); }

}  // namespace

GlobalHotkey::GlobalHotkey(QObject* parent) : QObject(parent) {}

GlobalHotkey::~GlobalHotkey() { unregisterShortcut(); }

// An X key grab matches the exact modifier state, so Alt alone would miss presses made while
// CapsLock or NumLock is on; the four combinations cover each mix.
std::vector<std::uint16_t> GlobalHotkey::modifierVariants() {
    return {kModMask, std::uint16_t(kModMask | kLockMask), std::uint16_t(kModMask | kNumLockMask),
            std::uint16_t(kModMask | kLockMask | kNumLockMask)};
}

bool GlobalHotkey::matchesModifiers(std::uint16_t state) {
    // Only the modifier bits count (mouse-button bits may be set too).
    const std::uint16_t modifiers = state & 0xff;
    // Example: Alt with NumLock gives 0x08|0x10, masked to 0x08, which matches; Alt+Shift gives
    // 0x09, which does not.
    return (modifiers & ~(kLockMask | kNumLockMask)) == kModMask;
}

bool GlobalHotkey::registerShortcut() {
    // A second call keeps the existing grabs.
    if (isRegistered()) return true;
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        diagnostic(QStringLiteral("[GlobalHotkey] No X11 display: Alt+S is not grabbed; bind \"velmora --toggle\" instead"));
        return false;
    }
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(connection),
                                                                                 &xcb_key_symbols_free);
    if (!symbols) return false;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes(
        xcb_key_symbols_get_keycode(symbols.get(), kKeysym), &std::free);
    // The returned keycodes end with XCB_NO_SYMBOL; only the first one is grabbed.
    if (!keycodes || keycodes.get()[0] == XCB_NO_SYMBOL) {
        diagnostic(QStringLiteral("[GlobalHotkey] The keyboard map has no S key"));
        return false;
    }
    const xcb_keycode_t keycode = keycodes.get()[0];

    bool failed = false;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        // Recorded before the grabs are tried, so a failure below still ungrabs this root.
        m_grabbed.push_back(Grab{root, keycode});
        for (std::uint16_t modifiers : modifierVariants()) {
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, modifiers, keycode,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Checking each request waits for the server's answer; an error means the grab was
            // refused.
            if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
                std::free(error);
                failed = true;
            }
        }
    }
    xcb_flush(connection);
    if (failed) {
        diagnostic(QStringLiteral("[GlobalHotkey] Alt+S is taken by another program"));
        // Releases the grabs that did succeed too, so no partial shortcut is left behind.
        unregisterShortcut();
        return false;
    }
    if (!m_filterInstalled) {
        qGuiApp->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

void GlobalHotkey::unregisterShortcut() {
    if (m_filterInstalled && qGuiApp) {
        qGuiApp->removeNativeEventFilter(this);
        m_filterInstalled = false;
    }
    if (m_grabbed.empty()) return;
    // Without a connection the record is still cleared, without ungrab requests.
    if (xcb_connection_t* connection = x11Connection()) {
        for (const Grab& grab : m_grabbed) {
            for (std::uint16_t modifiers : modifierVariants())
                xcb_ungrab_key(connection, grab.keycode, grab.root, modifiers);
        }
        xcb_flush(connection);
    }
    m_grabbed.clear();
}

bool GlobalHotkey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_grabbed.empty() || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; masking it lets those count as well.
    const std::uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    bool ours = false;
    for (const Grab& grab : m_grabbed)
        if (grab.keycode == key->detail && grab.root == key->event) ours = true;
    if (!ours || !matchesModifiers(key->state)) return false;
    if (type == XCB_KEY_PRESS) {
        // Let the native event finish before the panel changes.
        QMetaObject::invokeMethod(this, &GlobalHotkey::activated, Qt::QueuedConnection);
    }
    // Both press and release are claimed, so neither reaches other filters or the focused widget.
    return true;
}

}  // namespace velmora
