#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/KeyCodes.h"

namespace nocten::linux_platform {

// X11 keycodes are evdev codes + 8. Above the platform layer every key is a macOS virtual key code.
std::optional<std::uint16_t> macKeyCodeForX11(unsigned x11Keycode);
std::optional<unsigned> x11KeycodeForMac(std::uint16_t macKeyCode);

// What Linux keyboards print on a modifier key, with its side ("L.Super", "R.Ctrl"); right Alt is
// "AltGr" where the layout makes it the third-level shift. None for other keys.
std::optional<std::string> modifierNameForMac(std::uint16_t macKeyCode, bool rightAltIsAltGr);

// Builds the modifier flags from the modifier keys seen going down and up.
class ModifierTracker {
 public:
  // True when the key is a modifier key (its events are flag changes, not key downs and ups).
  static bool isModifierKey(std::uint16_t macKeyCode);
  // Records the key's new state; returns the flags after the change.
  std::uint64_t update(std::uint16_t macKeyCode, bool down);
  [[nodiscard]] std::uint64_t flags() const;
  void clear() { held_ = 0; }

 private:
  std::uint64_t held_ = 0;  // device-dependent bits of the held modifiers
  bool capsLock_ = false;
};

}  // namespace nocten::linux_platform
