#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace nocten::linux_platform {

// The production context. Constructing it is cheap: no service connects to anything until asked.
std::unique_ptr<Platform> makePlatform();

// Whether an X11 display can be opened (the system root of the keyboard grab).
bool displayReachable();

// For a nightly start that is going to block: takes the keyboard and the pointer and covers the
// screens in plain black at once, before the application and its windows are built; the keyboard tap
// and the blocker windows take them over. Nothing without a display.
void takeInputEarly();

// The folder that stands for "/" when resolving system tools ($NOCTEN_SYSTEM_ROOT, default "/").
std::string systemRoot();

// Without a session bus address, libdbus would start a bus by forking dbus-launch from this
// many-threaded process, and such a child can hang before it runs anything (on a lock another thread
// held), leaving the accessibility bridge waiting for it for good. So the only bus looked for is the
// session's own, in the runtime folder. Called before any thread starts.
void useOnlyTheSessionsOwnBus();

// Fills Qt's font database on a thread of its own once the application object exists, so that the
// first text drawn does not wait for fontconfig to read its configuration and the font list.
void prepareFontsInBackground();

// Connects to the session bus on a thread of its own, from the start of the process: Qt's
// accessibility bridge asks for the connection as the loop starts and would wait for it there.
void connectSessionBusInBackground();

}  // namespace nocten::linux_platform
