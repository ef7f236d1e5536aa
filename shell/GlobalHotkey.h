#pragma once

// The global shortcut `togglePopover`: Alt+S anywhere on the desktop. On X11 the
// key is grabbed on every root window (also with NumLock and CapsLock on) and
// `activated` is emitted on each press. Elsewhere (Wayland, offscreen) nothing is
// grabbed; users bind `velmora --toggle` in their desktop instead. There is no
// control to change the shortcut.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace velmora {

class GlobalHotkey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    static inline const QString shortcutName = QStringLiteral("togglePopover");
    static constexpr std::uint32_t kKeysym = 0x0073;  // XK_s
    static constexpr std::uint16_t kModMask = 1u << 3;  // Mod1 (Alt)

    explicit GlobalHotkey(QObject* parent = nullptr);
    ~GlobalHotkey() override;

    // Grabs the key. False when the platform is not X11 or the grab failed
    // (another program holds Alt+S); a diagnostic line tells which.
    bool registerShortcut();
    void unregisterShortcut();
    bool isRegistered() const { return !m_grabbed.empty(); }

    // The modifier states that count as the shortcut: Alt, with any mix of
    // CapsLock (Lock) and NumLock (Mod2).
    static std::vector<std::uint16_t> modifierVariants();
    // True when an event's modifier state is Alt plus only CapsLock/NumLock.
    static bool matchesModifiers(std::uint16_t state);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void activated();

private:
    struct Grab {
        std::uint32_t root;
        std::uint8_t keycode;
    };
    std::vector<Grab> m_grabbed;
    bool m_filterInstalled = false;
};

}  // namespace velmora
