#pragma once

// The services the rest of the system asks of the operating system. main() installs the Linux
// implementations once; tests install doubles (tests/support). Nothing above this layer constructs
// a Linux service itself.

#include <QUrl>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Value.h"

namespace nocten {

// One line on standard output, flushed at once so that a log collects it immediately.
class Output {
 public:
  virtual ~Output() = default;
  virtual void line(std::string_view text) = 0;
};

// Ends the process. The double records the status and returns, so callers return right after.
class ProcessExit {
 public:
  virtual ~ProcessExit() = default;
  virtual void exit(int status) = 0;
};

// The application bundle around the running executable.
class Bundle {
 public:
  virtual ~Bundle() = default;
  virtual std::string bundlePath() const = 0;
  virtual std::optional<std::string> executablePath() const = 0;
  virtual const Value::Dictionary& infoDictionary() const = 0;
};

// Whether this process may take the keyboard from every application.
class Accessibility {
 public:
  // Why the process cannot be trusted where no permission would help: a line for the user and a line
  // for the debug log, in this platform's words.
  struct Cause {
    std::string line;
    std::string debugLine;
  };

  virtual ~Accessibility() = default;
  virtual bool isProcessTrusted() = 0;
  // None while trust is only a matter of permission (or is there).
  virtual std::optional<Cause> untrustedCause() { return std::nullopt; }
};

// Runs a system tool (a path such as "/bin/launchctl", resolved under the system root) with its
// output discarded and waits for it. Returns its exit status, or -1 when it cannot be started.
class Processes {
 public:
  virtual ~Processes() = default;
  virtual int run(const std::string& path, const std::vector<std::string>& arguments) = 0;
};

// An item of the main menu. Its action goes along the responder chain (the key window, then the
// application); its key equivalent is pressed with Command (Control on Linux) and any extra
// modifiers named.
struct MenuItem {
  static constexpr std::uint32_t shiftKey = 1;
  static constexpr std::uint32_t optionKey = 2;

  std::string title;
  std::string action;         // a selector such as "terminate:"; empty for separators and submenus
  std::string keyEquivalent;  // one lower-case character; empty for none
  std::uint32_t modifiers = 0;
  std::string submenuTitle;  // the submenu's own title, which a menu bar shows
  std::vector<MenuItem> submenu;
  bool separator = false;
  bool windowsMenu = false;  // the submenu is the application's windows menu
};

class Application {
 public:
  enum class ActivationPolicy { regular, accessory, prohibited };

  // The delegate's answers; any hook left empty takes the default (terminate, do nothing).
  struct Delegate {
    std::function<bool()> shouldTerminate;  // false refuses a termination request
    std::function<void()> willTerminate;
    std::function<bool()> shouldTerminateAfterLastWindowClosed;
    std::function<void()> reopen;
    std::function<void()> didBecomeActive;
  };

  virtual ~Application() = default;
  virtual void setActivationPolicy(ActivationPolicy policy) = 0;
  virtual ActivationPolicy activationPolicy() const = 0;
  virtual void activate(bool ignoringOtherApps) = 0;
  // The presentation-options value (the lockdown is 378); kept and reported.
  virtual void setPresentationOptions(std::uint64_t options) = 0;
  virtual std::uint64_t presentationOptions() const = 0;
  // Set once the GUI application exists. From then on SIGINT, SIGHUP and the session manager's quit
  // are termination requests too.
  virtual void setDelegate(Delegate delegate) = 0;
  // A termination request: asks the delegate, and when allowed runs willTerminate and ends the
  // process with status 0 (the main loop returns, main finishes the queues and exits).
  virtual void terminate() = 0;

  // Monitors of the app's own events: they see each scroll-wheel or key-down event sent to one of
  // this app's windows before the window handles it, and consume it by returning true. deltaY is the
  // vertical scrolling delta in points, positive when scrolling up; keyCode a macOS virtual key code.
  // Returns a token for removeMonitor(); removing a token twice does nothing.
  virtual int addScrollWheelMonitor(std::function<bool(double deltaY)> handler) = 0;
  virtual int addKeyDownMonitor(std::function<bool(std::uint16_t keyCode)> handler) = 0;
  virtual void removeMonitor(int token) = 0;

  // The main menu. Its key equivalents work in every app window, including the standard About panel.
  virtual void setMainMenu(std::vector<MenuItem> menu) = 0;
  // Sends a menu action along the responder chain; false when nothing there handles it.
  virtual bool sendAction(const std::string& action) = 0;
};

struct Screen {
  Rect frame;
  Rect visibleFrame;
  std::string name;
  // The number of the screen's display, by which the window list gives the display's bounds; none
  // where the system gives the screen none.
  std::optional<std::uint32_t> displayNumber{};
  bool operator==(const Screen&) const = default;
};

class Screens {
 public:
  virtual ~Screens() = default;
  // In the system's order of screens; the first is the primary screen.
  virtual std::vector<Screen> screens() const = 0;
  // The screen of the focused window, else the primary one; none without screens.
  virtual std::optional<Screen> mainScreen() const = 0;
  // The action runs on the main loop after a change, once for changes that come together.
  virtual int addChangeObserver(std::function<void()> action) = 0;
  virtual void removeObserver(int id) = 0;
};

enum class WindowLevel { normal, floating, screenSaver };

// Style bits of an app window, as the window's style mask has them.
namespace WindowStyle {
inline constexpr std::uint64_t titled = 1u << 0;
inline constexpr std::uint64_t closable = 1u << 1;
inline constexpr std::uint64_t miniaturizable = 1u << 2;
inline constexpr std::uint64_t resizable = 1u << 3;
inline constexpr std::uint64_t fullSizeContentView = 1u << 15;
}  // namespace WindowStyle

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct WindowSpec {
  Rect frame;  // content rectangle at creation
  WindowLevel level = WindowLevel::normal;
  int levelValue = 0;  // the level key or value the window asked for (13 screen saver, 5 floating, 3)
  std::uint64_t collectionBehavior = 0;
  bool opaque = true;
  bool blackBackground = true;  // false: clear
  bool hasShadow = false;
  std::optional<bool> ignoresMouseEvents;  // none leaves the default
  bool movableByBackground = false;
  bool canBecomeKey = false;
  // App windows, framed by the window manager: style 0 is a borderless panel.
  std::uint64_t styleMask = 0;
  std::string title;
  bool titlebarAppearsTransparent = false;
  bool titleHidden = false;
  std::optional<Rgb> backgroundColor;  // opaque; none keeps the black or clear background above
  bool darkAppearance = false;
};

// A window and its hosted declarative content.
class PlatformWindow {
 public:
  struct KeyHandlers {
    std::function<void(std::uint16_t keyCode)> keyDown;
    std::function<void(std::uint16_t keyCode)> keyUp;
    std::function<void(std::uint16_t keyCode, std::uint64_t flags)> flagsChanged;
  };

  virtual ~PlatformWindow() = default;
  // Hosts a QML component as the window's root item with the given initial properties.
  virtual void setContent(const QUrl& source, const QVariantMap& properties) = 0;
  // The root item's implicit size (its fitting size).
  virtual Size fittingSize() const = 0;
  virtual void setFrame(const Rect& frame) = 0;
  virtual Rect frame() const = 0;
  virtual void setAlpha(double alpha) = 0;
  virtual double alpha() const = 0;
  // Ease-out animation of the alpha value; completion runs on the main loop when it ends.
  virtual void animateAlpha(double to, double duration, std::function<void()> completion) = 0;
  virtual void makeKeyAndOrderFront() = 0;
  virtual void orderFrontRegardless() = 0;
  virtual void orderOut() = 0;
  virtual bool isVisible() const = 0;
  virtual void setKeyHandlers(KeyHandlers handlers) = 0;
  // Centres the window on the main screen, a little above the middle.
  virtual void center() = 0;
  // Closes the window as its close button does; the object stays and can be shown again.
  virtual void close() = 0;
};

class Windows {
 public:
  virtual ~Windows() = default;
  virtual std::unique_ptr<PlatformWindow> create(const WindowSpec& spec) = 0;
  // Starts loading a view that a window is about to show, beside whatever the caller does next;
  // setContent() with that source then finds it loaded, or waits for the rest.
  virtual void prepareContent(const QUrl& /*source*/) {}
};

struct RunningApplication {
  std::int32_t processIdentifier = 0;
  std::optional<std::string> bundleIdentifier{};
  Application::ActivationPolicy activationPolicy = Application::ActivationPolicy::regular;
  bool operator==(const RunningApplication&) const = default;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual bool openURL(const std::string& url) = 0;
  virtual int addWillSleepObserver(std::function<void()> action) = 0;
  virtual int addDidWakeObserver(std::function<void()> action) = 0;
  // The action runs on the main loop after another application has become the frontmost one.
  virtual int addDidActivateApplicationObserver(std::function<void()> action) = 0;
  virtual void removeObserver(int id) = 0;
  // The application in front (the one whose window has the focus); none when there is none.
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  // The running applications with that bundle identifier, in the system's order.
  virtual std::vector<RunningApplication> runningApplications(const std::string& bundleIdentifier) = 0;
  // The icon shown for the file at the path, as the address of its image; empty when there is none.
  virtual QUrl iconForFile(const std::string& path) = 0;
  // The bundle folders of this user's running applications, whether they show a window or not.
  virtual std::vector<std::string> runningApplicationBundlePaths() = 0;
};

// One window of the window server's list. Its bounds are in the list's coordinates: origin at the
// top left, y down, in points, the same space as the displays' bounds.
struct WindowInfo {
  std::optional<std::int32_t> ownerPID{};
  int layer = 0;  // 0 is the normal window layer
  Rect bounds{};
  bool operator==(const WindowInfo&) const = default;
};

// The window server's list of windows, read afresh at every call.
class WindowList {
 public:
  virtual ~WindowList() = default;
  // The windows on screen, front to back, without the desktop's own elements; only those of one owner
  // when it is given (which can save the server much work).
  virtual std::vector<WindowInfo> onScreenWindows(std::optional<std::int32_t> ownerPID = std::nullopt) = 0;
  // The bounds of the display with that number (Screen::displayNumber); none for an unknown one.
  virtual std::optional<Rect> displayBounds(std::uint32_t displayNumber) = 0;
};

// Keyboard events as the Mac's event tap reports them: macOS virtual key codes and CGEventFlags-style
// modifier flags with the device-dependent bits.
enum class KeyEventType : std::uint32_t {
  keyDown = 10,
  keyUp = 11,
  flagsChanged = 12,
  tapDisabledByTimeout = 0xFFFFFFFEu,
  tapDisabledByUserInput = 0xFFFFFFFFu,
};

struct KeyEvent {
  KeyEventType type;
  std::uint16_t keyCode = 0;
  std::uint64_t flags = 0;
};

// A running keyboard tap, enabled from its creation; destroying it removes it and gives the keyboard
// back at once. isEnabled() is false while the system keeps the events from it (on Linux: while
// another client holds the keyboard or the server broke the grab); setEnabled(true) tries again.
class KeyboardTap {
 public:
  virtual ~KeyboardTap() = default;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
};

class KeyboardTaps {
 public:
  virtual ~KeyboardTaps() = default;
  // The callback runs on the main loop for every key event and returns true to swallow it (a grab
  // on Linux swallows every event whatever it answers). nullptr when the tap cannot be created.
  virtual std::unique_ptr<KeyboardTap> create(std::function<bool(const KeyEvent&)> callback) = 0;
};

// The hardware state of a key, whatever events were delivered.
class KeyState {
 public:
  virtual ~KeyState() = default;
  virtual bool isKeyDown(std::uint16_t keyCode) = 0;
};

class IdleTime {
 public:
  virtual ~IdleTime() = default;
  virtual double secondsSinceLastInput() = 0;
};

// Modal alerts of the windowed app.
class Alerts {
 public:
  enum class Style { warning, informational, critical };
  struct Alert {
    Style style = Style::warning;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;  // the first is the default; none gives one "OK"
  };
  static constexpr int aborted = -1;

  virtual ~Alerts() = default;
  // Runs the alert in a nested loop; the index of the button chosen, or `aborted`.
  virtual int runModal(const Alert& alert) = 0;
  // Ends the running alert's loop with `aborted`.
  virtual void abortModal() = 0;
};

class KeyboardLayout {
 public:
  virtual ~KeyboardLayout() = default;
  // What the current layout types on the key with no modifiers and no dead-key composition, in
  // UTF-8; none without a layout or when the key types nothing.
  virtual std::optional<std::string> characters(std::uint16_t keyCode) = 0;
  // The name this platform's keyboards print on a modifier key, with its side where the keyboard has
  // two ("L.Super", "R.Alt"); none for a key that is no modifier or that the platform does not name.
  virtual std::optional<std::string> modifierName(std::uint16_t keyCode) = 0;
};

// The mouse cursor as a stack: a pushed cursor shows until it is popped, then the one under it.
class CursorStack {
 public:
  virtual ~CursorStack() = default;
  virtual void pushPointingHand() = 0;
  // Pops the cursor pushed last; with none pushed it does nothing.
  virtual void pop() = 0;
};

// What the file manager answers and does for the installer and the uninstall.
class FileOperations {
 public:
  enum class Domain { user, local, network, system };

  virtual ~FileOperations() = default;
  // The Applications folders of a domain, as the system names them whether or not they exist.
  virtual std::vector<std::string> applicationsDirectories(Domain domain) = 0;
  // The folders under which disk images and removable volumes are mounted.
  virtual std::vector<std::string> volumeMountFolders() = 0;
  // Whether the volume holding the path is mounted read-only; none when that cannot be read.
  virtual std::optional<bool> volumeIsReadOnly(const std::string& path) = 0;
  virtual bool isWritable(const std::string& path) = 0;
  // Whether this user may delete the item (its folder lets them).
  virtual bool isDeletable(const std::string& path) = 0;
  // On failure, *error says why in the system's words.
  virtual bool moveToTrash(const std::string& path, std::string* error) = 0;
  // A file or a whole folder, links copied as links; the destination must not exist.
  virtual bool copyItem(const std::string& from, const std::string& to, std::string* error) = 0;
  // Deletes a file or a whole folder. A symbolic link is removed itself, never followed, wherever it
  // lies in the tree. False when anything stayed (or when nothing was there).
  virtual bool removeItem(const std::string& path) = 0;
};

// The system's Login Items: whether the user lets an agent run, and where they say so.
class LoginItems {
 public:
  enum class Status { notRegistered, enabled, requiresApproval, notFound };

  virtual ~LoginItems() = default;
  // The status of the agent whose property list lies at the path.
  virtual Status agentStatus(const std::string& plistPath) = 0;
  virtual void openSettings() = 0;
};

// AppleScript, as far as this system runs it: a shell command run with administrator privileges.
class AppleScript {
 public:
  // What a failed run reports: its error number and message, when there and of whatever type.
  struct Error {
    std::optional<Value> number{};
    std::optional<Value> message{};
  };

  virtual ~AppleScript() = default;
  // Whether the source is a script this system can run.
  virtual bool compiles(const std::string& source) = 0;
  // Runs it and waits; none when it succeeded. A cancelled administrator prompt is error -128.
  virtual std::optional<Error> execute(const std::string& source) = 0;
};

struct Platform {
  std::unique_ptr<Output> output;
  std::unique_ptr<ProcessExit> processExit;
  std::unique_ptr<Bundle> bundle;
  std::unique_ptr<Accessibility> accessibility;
  std::unique_ptr<Processes> processes;
  std::unique_ptr<Application> application;
  std::unique_ptr<Screens> screens;
  std::unique_ptr<Windows> windows;
  std::unique_ptr<Workspace> workspace;
  std::unique_ptr<KeyboardTaps> keyboardTaps;
  std::unique_ptr<KeyState> keyState;
  std::unique_ptr<IdleTime> idleTime;
  std::unique_ptr<KeyboardLayout> keyboardLayout;
  std::unique_ptr<Alerts> alerts;
  std::unique_ptr<WindowList> windowList;
  std::unique_ptr<CursorStack> cursor;
  std::unique_ptr<FileOperations> fileOperations;
  std::unique_ptr<LoginItems> loginItems;
  std::unique_ptr<AppleScript> appleScript;

  static Platform& current();
  // Installs the context; the caller keeps it alive while it is installed. nullptr uninstalls.
  static void install(Platform* platform);
};

inline Platform& platform() { return Platform::current(); }

}  // namespace nocten
