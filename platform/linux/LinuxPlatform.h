#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"

class QGuiApplication;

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

// The module with what needs Qt's widgets (the windowed app's application object and its alerts),
// kept in the bundle's Contents/Frameworks.
inline constexpr const char* kWidgetsModuleName = "libNoctenWidgets.so";
std::string widgetsModulePath(const std::string& executable);
// Loads it once; false when it cannot be loaded (the reason goes to standard error).
bool loadWidgetsModule(const std::string& path);
// The windowed app's application object: a QApplication from the widgets module of the bundle around
// the executable, so that alerts can run. Without the module a QGuiApplication, whose alerts answer
// `aborted`. The nightly lock never calls this and never loads the widgets.
std::unique_ptr<QGuiApplication> makeWindowedApplication(int& argc, char** argv,
                                                         const std::string& executable);

// Fills Qt's font database on a thread of its own, so that the first text drawn does not wait for
// fontconfig to read its configuration and the font list. The configuration, most of the work, needs
// no Qt and is read from the start; the font list once fontsMayUseQt() says that the application
// object exists, which waits for the configuration if it is still being read.
void prepareFontsInBackground();
void fontsMayUseQt();

// Connects to the session bus on a thread of its own, from the start of the process: Qt's
// accessibility bridge asks for the connection as the loop starts and would wait for it there.
void connectSessionBusInBackground();

}  // namespace nocten::linux_platform
