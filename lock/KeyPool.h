#pragma once

// The candidate keys of the hold-to-unlock combination, by macOS virtual key code. Letter positions
// are named by their US QWERTY letters; labelForKeyCode gives what the user's layout prints on them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nocten {

struct KeyPool {
  std::string label;
  std::uint16_t keyCode = 0;
  bool isModifier = false;
};

extern const std::array<KeyPool, 4> LEFT_MODIFIERS;
// There is no right Control.
extern const std::array<KeyPool, 3> RIGHT_MODIFIERS;

using LetterKey = std::pair<std::uint16_t, std::string_view>;

inline constexpr std::array<LetterKey, 15> LEFT_LETTERS{{
    {0, "A"},
    {1, "S"},
    {2, "D"},
    {3, "F"},
    {5, "G"},
    {12, "Q"},
    {13, "W"},
    {14, "E"},
    {15, "R"},
    {17, "T"},
    {6, "Z"},
    {7, "X"},
    {8, "C"},
    {9, "V"},
    {11, "B"},
}};

inline constexpr std::array<LetterKey, 11> RIGHT_LETTERS{{
    {4, "H"},
    {38, "J"},
    {40, "K"},
    {37, "L"},
    {32, "U"},
    {34, "I"},
    {31, "O"},
    {35, "P"},
    {45, "N"},
    {46, "M"},
    {16, "Y"},
}};

// The character the current keyboard layout types on the key, in capitals, when it is a single
// letter or digit; none otherwise (no layout, punctuation, a dead key, "SS" from "ß").
std::optional<std::string> labelForKeyCode(std::uint16_t keyCode);

}  // namespace nocten
