#pragma once

// The key vocabulary above the platform layer: macOS virtual key codes and CGEventFlags-style
// modifier bits, as the keyboard tap, the key state and the windows' key handlers report them. The
// Linux layer's table (platform/linux/KeyCodes.h) maps X11 keycodes onto these.

#include <cstdint>

namespace nocten {

// The keys the code names; every other key is just its number. Letter keys are named by their US
// QWERTY positions.
namespace KeyCode {
inline constexpr std::uint16_t a = 0;
inline constexpr std::uint16_t s = 1;
inline constexpr std::uint16_t d = 2;
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t rightCommand = 54;
inline constexpr std::uint16_t leftCommand = 55;
inline constexpr std::uint16_t leftShift = 56;
inline constexpr std::uint16_t capsLock = 57;
inline constexpr std::uint16_t leftOption = 58;
inline constexpr std::uint16_t leftControl = 59;
inline constexpr std::uint16_t rightShift = 60;
inline constexpr std::uint16_t rightOption = 61;
inline constexpr std::uint16_t rightControl = 62;
inline constexpr std::uint16_t f1 = 122;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
}  // namespace KeyCode

// Event flags: the device-dependent side bit of each modifier key and the generic flags.
namespace EventFlags {
inline constexpr std::uint64_t leftControl = 0x1;
inline constexpr std::uint64_t leftShift = 0x2;
inline constexpr std::uint64_t rightShift = 0x4;
inline constexpr std::uint64_t leftCommand = 0x8;
inline constexpr std::uint64_t rightCommand = 0x10;
inline constexpr std::uint64_t leftOption = 0x20;
inline constexpr std::uint64_t rightOption = 0x40;
inline constexpr std::uint64_t rightControl = 0x2000;
// Set on every event the tap reports.
inline constexpr std::uint64_t nonCoalesced = 0x100;
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
}  // namespace EventFlags

// A modifier key with its own side bit, the side bit of its twin on the other side, and the generic
// flag the two share.
struct ModifierKey {
  std::uint16_t keyCode;
  std::uint64_t sideBit;
  std::uint64_t otherSideBit;
  std::uint64_t genericFlag;
};

inline constexpr ModifierKey kModifierKeys[] = {
    {KeyCode::leftShift, EventFlags::leftShift, EventFlags::rightShift, EventFlags::shift},
    {KeyCode::rightShift, EventFlags::rightShift, EventFlags::leftShift, EventFlags::shift},
    {KeyCode::leftControl, EventFlags::leftControl, EventFlags::rightControl, EventFlags::control},
    {KeyCode::rightControl, EventFlags::rightControl, EventFlags::leftControl, EventFlags::control},
    {KeyCode::leftOption, EventFlags::leftOption, EventFlags::rightOption, EventFlags::option},
    {KeyCode::rightOption, EventFlags::rightOption, EventFlags::leftOption, EventFlags::option},
    {KeyCode::leftCommand, EventFlags::leftCommand, EventFlags::rightCommand, EventFlags::command},
    {KeyCode::rightCommand, EventFlags::rightCommand, EventFlags::leftCommand, EventFlags::command},
};

// The modifier key of that code; none for Caps Lock and every other key.
constexpr const ModifierKey* modifierKey(std::uint16_t keyCode) {
  for (const ModifierKey& key : kModifierKeys) {
    if (key.keyCode == keyCode) return &key;
  }
  return nullptr;
}

}  // namespace nocten
