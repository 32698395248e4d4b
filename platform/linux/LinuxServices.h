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
std::unique_ptr<Application> makeApplication();
std::unique_ptr<Screens> makeScreens();
std::unique_ptr<Windows> makeWindows();
std::unique_ptr<Workspace> makeWorkspace();
std::unique_ptr<KeyboardTaps> makeKeyboardTaps();
std::unique_ptr<IdleTime> makeIdleTime();

}  // namespace nocten::linux_platform
