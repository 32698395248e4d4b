#pragma once

// Telling a Wayland session from an X11 one. Under Wayland, X11 programs run on Xwayland, whose
// keyboard grab holds only X11 clients: the compositor hands the keys to its own windows whenever it
// moves the focus, so the lock cannot hold the keyboard there. Neither Qt nor Xlib in here.

#include <string>
#include <vector>

namespace nocten::linux_platform {

struct SessionSigns {
  bool serverRead = false;               // an X server answered and gave the two lists below
  std::vector<std::string> outputNames;  // the X server's RandR outputs
  std::vector<std::string> extensions;   // the extensions the X server advertises
  std::string sessionType;               // $XDG_SESSION_TYPE
  std::string waylandDisplay;            // $WAYLAND_DISPLAY
};

// The signs of a Wayland session among them, each as the debug log names it ("RandR output
// XWAYLAND0"); empty when there is none, that is when an X11 grab holds the keyboard. Once a server
// has answered, it alone decides: a session manager's environment can outlive a Wayland login, and
// an Xorg server that shows no sign of Xwayland holds its grab whatever the environment says.
std::vector<std::string> waylandEvidence(const SessionSigns& signs);

// The environment's signs, and the X server's when a display is reachable (read once, on the
// connection that displayReachable() keeps).
SessionSigns currentSessionSigns();

// The X server's half of the signs; false without a display. Defined with the other Xlib code.
bool readServerSigns(SessionSigns& signs);

}  // namespace nocten::linux_platform
