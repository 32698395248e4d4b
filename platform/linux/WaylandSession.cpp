#include "platform/linux/WaylandSession.h"

#include <algorithm>
#include <cstdlib>

namespace nocten::linux_platform {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::vector<std::string> waylandEvidence(const SessionSigns& signs) {
  std::vector<std::string> evidence;
  // Xwayland names its outputs XWAYLAND0, XWAYLAND1, ...; 23.1 and later also announce themselves
  // through an extension of that name.
  for (const auto& name : signs.outputNames) {
    if (name.rfind("XWAYLAND", 0) == 0) evidence.push_back("RandR output " + name);
  }
  if (std::find(signs.extensions.begin(), signs.extensions.end(), "XWAYLAND") != signs.extensions.end())
    evidence.push_back("XWAYLAND extension");
  if (signs.serverRead && evidence.empty()) return evidence;
  if (signs.sessionType == "wayland") evidence.push_back("XDG_SESSION_TYPE=wayland");
  if (!signs.waylandDisplay.empty()) evidence.push_back("WAYLAND_DISPLAY=" + signs.waylandDisplay);
  return evidence;
}

SessionSigns currentSessionSigns() {
  SessionSigns signs;
  signs.serverRead = readServerSigns(signs);
  signs.sessionType = environment("XDG_SESSION_TYPE");
  signs.waylandDisplay = environment("WAYLAND_DISPLAY");
  return signs;
}

}  // namespace nocten::linux_platform
