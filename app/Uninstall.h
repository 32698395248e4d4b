#pragma once

#include <string>

namespace nocten::Uninstall {

// The settings window's "Uninstall Nocten": asks, then removes the agent, the settings, the private
// store, the logs and the app, says what (if anything) stayed, and ends the process with status 0.
// Refused without a word inside the blocking hours while blocking is enabled.
void confirmUninstall();

}  // namespace nocten::Uninstall
