#include "platform/linux/LinuxPlatform.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QFontDatabase>
#include <QThread>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/linux/LinuxServices.h"
#include "platform/linux/X11.h"

namespace nocten::linux_platform {

std::unique_ptr<Platform> makePlatform() {
  auto p = std::make_unique<Platform>();
  p->output = makeOutput();
  p->processExit = makeProcessExit();
  p->bundle = makeBundle();
  p->accessibility = makeAccessibility();
  p->processes = makeProcesses();
  p->fileOperations = makeFileOperations();
  p->loginItems = makeLoginItems();
  p->appleScript = makeAppleScript();
  p->keyState = makeKeyState();
  p->keyboardLayout = makeKeyboardLayout();
  p->application = makeApplication();
  p->screens = makeScreens();
  p->windows = makeWindows();
  p->workspace = makeWorkspace();
  p->keyboardTaps = makeKeyboardTaps();
  p->idleTime = makeIdleTime();
  p->alerts = makeAlerts();
  p->windowList = makeWindowList();
  p->cursor = makeCursorStack();
  return p;
}

void prepareFontsInBackground() {
  // Qt reads fontconfig's configuration and the font list inside its font database's lock, which the
  // first text on the main thread waits for; the thread ends with its work or with the process.
  std::thread([] { QFontDatabase::families(); }).detach();
}

void useOnlyTheSessionsOwnBus() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder =
      runtime && *runtime == '/' ? std::string(runtime) : "/run/user/" + std::to_string(::getuid());
  // A D-Bus address carries every byte outside its plain set as %XX.
  std::string address = "unix:path=";
  for (const unsigned char c : folder + "/bus") {
    if (std::isalnum(c) || std::strchr("-_/.\\*", c)) {
      address += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      address += escaped;
    }
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

void connectSessionBusInBackground() {
  // Qt takes the first thread that uses it for the main thread, and this may be before the
  // application object: the calling thread is made Qt's first.
  QThread::currentThread();
  // The connection lives in Qt's D-Bus thread; this one only waits for it to be made.
  std::thread([] { QDBusConnection::sessionBus(); }).detach();
}

void takeInputEarly() {
  // The keyboard on the first connection made: without a display there is nothing to take.
  if (!X11KeyboardGrab::takeEarly()) return;
  X11StackingGuard::openEarly();
}

}  // namespace nocten::linux_platform
