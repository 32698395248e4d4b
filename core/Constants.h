#pragma once

#include <array>

namespace nocten {

// Tuning of the night lock, fixed at build time.
inline constexpr std::array<double, 2> BYPASS_DURATIONS{30.0, 60.0};
inline constexpr double GRACE_PERIOD_DURATION = 300.0;
inline constexpr int BYPASS_KEY_COUNT = 5;
inline constexpr double OVERLAY_FADE_IN_DURATION = 2.5;
inline constexpr double UNLOCK_CONFIRM_DURATION = 1.5;
inline constexpr double OVERLAY_UI_FADE_OUT_DURATION = 1.0;
inline constexpr double OVERLAY_FADE_OUT_DURATION = 1.2;
inline constexpr double TEST_HOLD_DURATION = 5.0;
inline constexpr double TEST_REBLOCK_HOLD_DURATION = 12.0;
inline constexpr double TEST_GRACE_DURATION = 10.0;
inline constexpr double DEMO_BACKSTOP_DURATION = 30.0;

static_assert(!BYPASS_DURATIONS.empty());
static_assert(BYPASS_KEY_COUNT >= 2);

// The bundle identifier, also the defaults domain, the agent's label and the private store's folder.
// The build sets it, and writes the same value into Info.plist.
inline constexpr const char* kBundleIdentifier = NOCTEN_BUNDLE_IDENTIFIER;

}  // namespace nocten
