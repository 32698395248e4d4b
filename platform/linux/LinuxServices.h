#pragma once

// Factories of the Linux services, one source file per service (or group), gathered by
// makePlatform().

#include <memory>

#include "platform/Platform.h"

namespace nocten::linux_platform {

std::unique_ptr<Output> makeOutput();
std::unique_ptr<ProcessExit> makeProcessExit();
std::unique_ptr<Bundle> makeBundle();
std::unique_ptr<Accessibility> makeAccessibility();
std::unique_ptr<Processes> makeProcesses();

}  // namespace nocten::linux_platform
