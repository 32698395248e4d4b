#pragma once

#include <memory>

#include "platform/Platform.h"

namespace nocten::linux_platform {

// The production context. Constructing it is cheap: no service connects to anything until asked.
std::unique_ptr<Platform> makePlatform();

// Whether an X11 display can be opened (the system root of the keyboard grab).
bool displayReachable();

// For a nightly start that is going to block: takes the keyboard and the pointer and covers the
// screens in plain black at once, before the application and its windows are built; the keyboard tap
// and the blocker windows take them over. Nothing without a display.
void takeInputEarly();

// The folder that stands for "/" when resolving system tools ($NOCTEN_SYSTEM_ROOT, default "/").
std::string systemRoot();

}  // namespace nocten::linux_platform
