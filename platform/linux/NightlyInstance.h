#pragma once

#include <string>

namespace nocten::linux_platform {

// One nightly lock per user and display: takes an advisory lock on a file named after $DISPLAY in the
// folder and keeps it until the process ends, however it ends. False only when another process holds
// it; a folder where no lock file can be made lets the night run.
bool holdNightlyInstanceLock(const std::string& folder);

// The file's name for a value of $DISPLAY: screens of one display share it ("host:0.1" as "host:0").
std::string nightlyInstanceFileName(const std::string& display);

}  // namespace nocten::linux_platform
