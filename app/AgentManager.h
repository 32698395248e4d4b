#pragma once

#include <optional>
#include <string>

#include "core/Constants.h"
#include "platform/Value.h"

namespace nocten::AgentManager {

inline constexpr const char* label = kBundleIdentifier;

std::string plistPath();
// The executable the agent starts: the bundle's, else the first command-line argument.
std::string executablePath();
// The agent's property list for the given executable.
Value::Dictionary plistDictionary(const std::string& executable);

// Unloads and loads the agent; true when launchd took it.
bool reload();
// Writes the property list and loads it; true when the agent is loaded afterwards.
bool install();
// The same for an executable other than the running one (a freshly moved copy).
bool install(const std::string& executable);
// Unloads the agent and deletes its file; never fails.
bool uninstall();
bool isLoaded();

}  // namespace nocten::AgentManager
