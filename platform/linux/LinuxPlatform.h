#pragma once

#include <memory>

#include "platform/Platform.h"

namespace nocten::linux_platform {

// The production context. Constructing it is cheap: no service connects to anything until asked.
std::unique_ptr<Platform> makePlatform();

// Whether an X11 display can be opened (the system root of the keyboard grab).
bool displayReachable();

// The folder that stands for "/" when resolving system tools ($NOCTEN_SYSTEM_ROOT, default "/").
std::string systemRoot();

}  // namespace nocten::linux_platform
