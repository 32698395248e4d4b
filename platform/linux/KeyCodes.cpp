#include "platform/linux/KeyCodes.h"

#include <utility>

namespace nocten::linux_platform {

namespace {

// evdev code → macOS virtual key code, the main block, navigation keys and the keypad.
constexpr std::pair<unsigned, std::uint16_t> kEvdevToMac[] = {
    {30, 0},    {31, 1},    {32, 2},    {33, 3},    {35, 4},   {34, 5},    {44, 6},   {45, 7},    {46, 8},
    {47, 9},    {86, 10},   {48, 11},   {16, 12},   {17, 13},  {18, 14},   {19, 15},  {21, 16},   {20, 17},
    {2, 18},    {3, 19},    {4, 20},    {5, 21},    {7, 22},   {6, 23},    {13, 24},  {10, 25},   {8, 26},
    {12, 27},   {9, 28},    {11, 29},   {27, 30},   {24, 31},  {22, 32},   {26, 33},  {23, 34},   {25, 35},
    {28, 36},   {38, 37},   {36, 38},   {40, 39},   {37, 40},  {39, 41},   {43, 42},  {51, 43},   {53, 44},
    {49, 45},   {50, 46},   {52, 47},   {15, 48},   {57, 49},  {41, 50},   {14, 51},  {1, 53},    {126, 54},
    {125, 55},  {42, 56},   {58, 57},   {56, 58},   {29, 59},  {54, 60},   {100, 61}, {97, 62},   {83, 65},
    {55, 67},   {78, 69},   {69, 71},   {98, 75},   {96, 76},  {74, 78},   {117, 81}, {82, 82},   {79, 83},
    {80, 84},   {81, 85},   {75, 86},   {76, 87},   {77, 88},  {71, 89},   {72, 91},  {73, 92},   {63, 96},
    {64, 97},   {65, 98},   {61, 99},   {66, 100},  {67, 101}, {87, 103},  {68, 109}, {127, 110}, {88, 111},
    {110, 114}, {102, 115}, {104, 116}, {111, 117}, {62, 118}, {107, 119}, {60, 120}, {109, 121}, {59, 122},
    {105, 123}, {106, 124}, {108, 125}, {103, 126},
};

constexpr unsigned kX11Offset = 8;

// As the key caps of Linux keyboards read.
constexpr std::pair<std::uint16_t, const char*> kModifierNames[] = {
    {KeyCode::leftShift, "L.Shift"},   {KeyCode::rightShift, "R.Shift"},   {KeyCode::leftControl, "L.Ctrl"},
    {KeyCode::rightControl, "R.Ctrl"}, {KeyCode::leftOption, "L.Alt"},     {KeyCode::rightOption, "R.Alt"},
    {KeyCode::leftCommand, "L.Super"}, {KeyCode::rightCommand, "R.Super"},
};

}  // namespace

std::optional<std::uint16_t> macKeyCodeForX11(unsigned x11Keycode) {
  if (x11Keycode < kX11Offset) return std::nullopt;
  const unsigned evdev = x11Keycode - kX11Offset;
  for (const auto& [code, mac] : kEvdevToMac) {
    if (code == evdev) return mac;
  }
  return std::nullopt;
}

std::optional<unsigned> x11KeycodeForMac(std::uint16_t macKeyCode) {
  for (const auto& [code, mac] : kEvdevToMac) {
    if (mac == macKeyCode) return code + kX11Offset;
  }
  return std::nullopt;
}

std::optional<std::string> modifierNameForMac(std::uint16_t macKeyCode, bool rightAltIsAltGr) {
  // AltGr exists only on the right: its cap carries no side.
  if (macKeyCode == KeyCode::rightOption && rightAltIsAltGr) return "AltGr";
  for (const auto& [code, name] : kModifierNames) {
    if (code == macKeyCode) return name;
  }
  return std::nullopt;
}

bool ModifierTracker::isModifierKey(std::uint16_t macKeyCode) {
  return macKeyCode == KeyCode::capsLock || modifierKey(macKeyCode) != nullptr;
}

std::uint64_t ModifierTracker::update(std::uint16_t macKeyCode, bool down) {
  if (macKeyCode == KeyCode::capsLock) {
    if (down) capsLock_ = !capsLock_;
    return flags();
  }
  if (const ModifierKey* modifier = modifierKey(macKeyCode)) {
    held_ = down ? (held_ | modifier->sideBit) : (held_ & ~modifier->sideBit);
  }
  return flags();
}

std::uint64_t ModifierTracker::flags() const {
  std::uint64_t flags = held_ | EventFlags::nonCoalesced;
  if (held_ & (EventFlags::leftShift | EventFlags::rightShift)) flags |= EventFlags::shift;
  if (held_ & (EventFlags::leftControl | EventFlags::rightControl)) flags |= EventFlags::control;
  if (held_ & (EventFlags::leftOption | EventFlags::rightOption)) flags |= EventFlags::option;
  if (held_ & (EventFlags::leftCommand | EventFlags::rightCommand)) flags |= EventFlags::command;
  if (capsLock_) flags |= EventFlags::capsLock;
  return flags;
}

}  // namespace nocten::linux_platform
