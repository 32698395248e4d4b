#pragma once

#include <string>
#include <vector>

namespace nocten::Entry {

// Runs the first maintenance flag present (--setup, --uninstall, --check-ax, in that order) and
// ends the process. Returns false when there is none and the application is to run.
bool runMaintenanceFlag(const std::vector<std::string>& args);

// The program and the app's own flags among the arguments: all that Qt may see of the command line.
std::vector<std::string> argumentsForQt(const std::vector<std::string>& args);

}  // namespace nocten::Entry
