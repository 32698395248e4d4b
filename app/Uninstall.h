#pragma once

#include <string>

namespace nocten::Uninstall {

// Whether the path is an application bundle the uninstall may delete: a real folder (no link) named
// `<name>.app` with the bundle's Contents/MacOS inside.
bool isAppBundleFolder(const std::string& path);

// The settings window's "Uninstall Nocten": asks, then removes the agent, the settings, the private
// store, the logs and the app, says what (if anything) stayed, and ends the process with status 0.
// Refused without a word inside the blocking hours while blocking is enabled.
void confirmUninstall();

}  // namespace nocten::Uninstall
