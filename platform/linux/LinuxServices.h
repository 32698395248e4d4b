#pragma once

// Factories of the Linux services, one source file per service (or group), gathered by
// makePlatform().

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

class QQmlEngine;
class QString;
class QWindow;

namespace nocten::linux_platform {

std::unique_ptr<Output> makeOutput();
std::unique_ptr<ProcessExit> makeProcessExit();
std::unique_ptr<Bundle> makeBundle();
std::unique_ptr<Accessibility> makeAccessibility();
std::unique_ptr<Processes> makeProcesses();
std::unique_ptr<FileOperations> makeFileOperations();
std::unique_ptr<LoginItems> makeLoginItems();
std::unique_ptr<AppleScript> makeAppleScript();

// A system tool's path under the system root.
std::string resolveTool(const std::string& path);
// Runs a system tool (resolved under the system root) with its output discarded and waits for it;
// its status, -1 when it cannot be started. With errorOutput, its standard error is kept there.
int runTool(const std::string& path, const std::vector<std::string>& arguments,
            std::string* errorOutput = nullptr);
// XQueryKeymap on a display connection of its own, opened at the first query.
std::unique_ptr<KeyState> makeKeyState();

// XKB rule names; an empty field takes xkbcommon's default.
struct XkbRuleNames {
  std::string rules{};
  std::string model{};
  std::string layout{};
  std::string variant{};
  std::string options{};
};
// The X server's current keymap and group, else the keymap that the XKB_DEFAULT_* variables name,
// else none. Read once, at the first lookup.
std::unique_ptr<KeyboardLayout> makeKeyboardLayout();
// A keymap built from the given names alone (the environment is not read).
std::unique_ptr<KeyboardLayout> makeKeyboardLayout(const XkbRuleNames& names);

std::unique_ptr<Application> makeApplication();
std::unique_ptr<Screens> makeScreens();
std::unique_ptr<Windows> makeWindows();
std::unique_ptr<Workspace> makeWorkspace();
std::unique_ptr<KeyboardTaps> makeKeyboardTaps();
std::unique_ptr<IdleTime> makeIdleTime();
// Alerts drawn in Qt Quick, each in a window of its own over the app's current window.
std::unique_ptr<Alerts> makeAlerts();
// Whether the window is an alert's; alerts keep their keys while they run.
bool isAlertWindow(const QWindow* window);
// The window the user works in: the app window with the keyboard focus, else the one shown last; none
// without (the lock's panels and alerts are none of them).
QWindow* currentAppWindow();

// Whether the window is one of ours that takes every key itself (a blocker window with key handlers).
bool windowTakesItsKeys(const QWindow* window);
// The QML engine of the app's windows and alerts, made on first use and kept while anyone holds it.
std::shared_ptr<QQmlEngine> sharedQmlEngine();
// Asks the window manager to draw the window's frame in its dark variant (GTK's property).
void setDarkThemeVariant(QWindow* window);
// The standard About panel: the bundle's icon, name, version and build; one panel, brought forward
// when it is already open.
void showStandardAboutPanel();
// The bundle's icon file (CFBundleIconFile, in Contents/Resources); empty when it names none.
QString bundleIconPath();
// The window manager's client list (EWMH) on a display connection of its own, opened at first use.
std::unique_ptr<WindowList> makeWindowList();
// Qt's application-wide override cursors.
std::unique_ptr<CursorStack> makeCursorStack();

}  // namespace nocten::linux_platform
