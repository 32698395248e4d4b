#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nocten::linux_platform {

// X11 keycodes are evdev codes + 8. Above the platform layer every key is a macOS virtual key code.
std::optional<std::uint16_t> macKeyCodeForX11(unsigned x11Keycode);
std::optional<unsigned> x11KeycodeForMac(std::uint16_t macKeyCode);

// What Linux keyboards print on a modifier key, with its side ("L.Super", "R.Ctrl"); right Alt is
// "AltGr" where the layout makes it the third-level shift. None for other keys.
std::optional<std::string> modifierNameForMac(std::uint16_t macKeyCode, bool rightAltIsAltGr);

// CGEventFlags bits that the lock reads: the device-dependent side bits and the generic flags.
namespace EventFlags {
inline constexpr std::uint64_t leftControl = 0x1;
inline constexpr std::uint64_t leftShift = 0x2;
inline constexpr std::uint64_t rightShift = 0x4;
inline constexpr std::uint64_t leftCommand = 0x8;
inline constexpr std::uint64_t rightCommand = 0x10;
inline constexpr std::uint64_t leftOption = 0x20;
inline constexpr std::uint64_t rightOption = 0x40;
inline constexpr std::uint64_t rightControl = 0x2000;
inline constexpr std::uint64_t nonCoalesced = 0x100;
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
}  // namespace EventFlags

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
