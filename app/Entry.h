#pragma once

#include <string>
#include <vector>

namespace nocten::Entry {

// Runs the first maintenance flag present (--setup, --uninstall, --check-ax, in that order) and
// ends the process. Returns false when there is none and the application is to run. Last comes
// --self-check, which the updater runs on a new build: it prints nothing and exits 0 when the
// executable starts and reads its bundle's build number, 1 when it cannot.
bool runMaintenanceFlag(const std::vector<std::string>& args);

// The program and the app's own flags among the arguments: all that Qt may see of the command line.
std::vector<std::string> argumentsForQt(const std::vector<std::string>& args);

}  // namespace nocten::Entry
