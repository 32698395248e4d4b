#pragma once

// What a user needs to know to lift a lock in the end-to-end tests: the keys it drew, as the debug log
// names them, and the X11 keys to press for them.

#include <optional>
#include <string>
#include <vector>

namespace nocten::e2e {

// The labels of the last draw the debug log recorded ("⟳ keys: L.Shift R.Super A D J").
std::vector<std::string> drawnKeys(const std::string& debugLog);
// The X11 keycode (evdev + 8) of a key the lock draws from, by the label it shows on a US layout.
std::optional<unsigned> keycodeOfLabel(const std::string& label);

}  // namespace nocten::e2e
