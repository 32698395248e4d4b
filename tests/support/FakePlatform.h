#pragma once

// Test doubles of every platform service. Each records what the code asked of it; tests set what it
// answers.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace nocten::test {

class FakeOutput final : public Output {
 public:
  void line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class FakeExit final : public ProcessExit {
 public:
  void exit(int status) override {
    statuses.push_back(status);
    if (onExit) onExit();
  }
  [[nodiscard]] bool exited() const { return !statuses.empty(); }
  std::vector<int> statuses;
  std::function<void()> onExit;
};

class FakeBundle final : public Bundle {
 public:
  std::string bundlePath() const override { return path; }
  std::optional<std::string> executablePath() const override { return executable; }
  const Value::Dictionary& infoDictionary() const override { return info; }
  std::string path = "/home/user/Applications/Nocten.app";
  std::optional<std::string> executable = "/home/user/Applications/Nocten.app/Contents/MacOS/Nocten";
  Value::Dictionary info;
};

class FakeAccessibility final : public Accessibility {
 public:
  bool isProcessTrusted() override { return trusted; }
  std::optional<Cause> untrustedCause() override { return cause; }
  bool trusted = true;
  std::optional<Cause> cause;
};

class FakeProcesses final : public Processes {
 public:
  struct Call {
    std::string path;
    std::vector<std::string> arguments;
  };
  int run(const std::string& path, const std::vector<std::string>& arguments) override {
    calls.push_back({path, arguments});
    return answer ? answer(path, arguments) : 0;
  }
  std::vector<Call> calls;
  std::function<int(const std::string&, const std::vector<std::string>&)> answer;
};

class FakeApplication final : public Application {
 public:
  void setActivationPolicy(ActivationPolicy p) override { policy = p; }
  ActivationPolicy activationPolicy() const override { return policy; }
  void activate(bool) override { ++activations; }
  void setPresentationOptions(std::uint64_t options) override {
    presentation = options;
    presentationHistory.push_back(options);
  }
  std::uint64_t presentationOptions() const override { return presentation; }
  void setDelegate(Delegate d) override { delegate = std::move(d); }
  void terminate() override {
    ++terminationRequests;
    if (delegate.shouldTerminate && !delegate.shouldTerminate()) return;
    if (delegate.willTerminate) delegate.willTerminate();
    terminated = true;
  }
  int addScrollWheelMonitor(std::function<bool(double)> handler) override {
    scrollMonitors[++lastMonitor] = std::move(handler);
    return lastMonitor;
  }
  int addKeyDownMonitor(std::function<bool(std::uint16_t)> handler) override {
    keyDownMonitors[++lastMonitor] = std::move(handler);
    return lastMonitor;
  }
  void removeMonitor(int token) override {
    scrollMonitors.erase(token);
    keyDownMonitors.erase(token);
  }
  // Sends an event past the monitors, as a window of the app would receive it; true when consumed.
  bool scroll(double deltaY) { return deliver(scrollMonitors, deltaY); }
  bool keyDown(std::uint16_t keyCode) { return deliver(keyDownMonitors, keyCode); }
  void setMainMenu(std::vector<MenuItem> menu) override {
    mainMenu = std::move(menu);
    ++mainMenuInstalls;
  }
  bool sendAction(const std::string& action) override {
    actions.push_back(action);
    return true;
  }

  ActivationPolicy policy = ActivationPolicy::regular;
  int activations = 0;
  std::uint64_t presentation = 0;
  std::vector<std::uint64_t> presentationHistory;
  Delegate delegate;
  int terminationRequests = 0;
  bool terminated = false;
  std::map<int, std::function<bool(double)>> scrollMonitors;
  std::map<int, std::function<bool(std::uint16_t)>> keyDownMonitors;
  int lastMonitor = 0;
  std::vector<MenuItem> mainMenu;
  int mainMenuInstalls = 0;
  std::vector<std::string> actions;

 private:
  template <typename Handler, typename Argument>
  static bool deliver(const std::map<int, Handler>& monitors, Argument argument) {
    bool consumed = false;
    const auto copy = monitors;
    for (const auto& [token, handler] : copy) {
      if (monitors.count(token) && handler(argument)) consumed = true;
    }
    return consumed;
  }
};

class FakeScreens final : public Screens {
 public:
  std::vector<Screen> screens() const override { return list; }
  std::optional<Screen> mainScreen() const override {
    if (list.empty()) return std::nullopt;
    return list.front();
  }
  int addChangeObserver(std::function<void()> action) override {
    observers[++lastId] = std::move(action);
    return lastId;
  }
  void removeObserver(int id) override { observers.erase(id); }
  // Replaces the screens and tells the observers, as a plug or unplug would.
  void change(std::vector<Screen> screens) {
    list = std::move(screens);
    auto copy = observers;
    for (auto& [id, action] : copy) action();
  }

  std::vector<Screen> list{Screen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, "main"}};
  std::map<int, std::function<void()>> observers;
  int lastId = 0;
};

class FakeWindows;

class FakeWindow final : public PlatformWindow {
 public:
  FakeWindow(FakeWindows& owner, int id, WindowSpec spec) : owner(owner), id(id), spec(std::move(spec)) {
    frameValue = this->spec.frame;
  }
  ~FakeWindow() override;

  void setContent(const QUrl& url, const QVariantMap& properties) override {
    source = url;
    contentProperties = properties;
  }
  Size fittingSize() const override { return fitting; }
  void setFrame(const Rect& frame) override { frameValue = frame; }
  Rect frame() const override { return frameValue; }
  void setAlpha(double a) override { alphaValue = a; }
  double alpha() const override { return alphaValue; }
  void animateAlpha(double to, double duration, std::function<void()> completion) override;
  void makeKeyAndOrderFront() override;
  void orderFrontRegardless() override;
  void orderOut() override;
  bool isVisible() const override { return visible; }
  void setKeyHandlers(KeyHandlers h) override { handlers = std::move(h); }
  void center() override;
  void close() override;

  FakeWindows& owner;
  int id;
  WindowSpec spec;
  QUrl source;
  QVariantMap contentProperties;
  Size fitting{300, 60};
  Rect frameValue;
  double alphaValue = 1.0;
  bool visible = false;
  bool key = false;
  bool centred = false;
  KeyHandlers handlers;
};

// Every window call is also written to one ordered event log ("front 3", "out 1", "alpha 2 0.000"),
// so tests can check the order across windows.
class FakeWindows final : public Windows {
 public:
  std::unique_ptr<PlatformWindow> create(const WindowSpec& spec) override {
    auto window = std::make_unique<FakeWindow>(*this, ++lastId, spec);
    window->fitting = defaultFitting;
    live.insert(window.get());
    log("create " + std::to_string(lastId));
    return window;
  }
  void log(const std::string& entry) { events.push_back(entry); }
  [[nodiscard]] std::vector<FakeWindow*> visibleWindows() const;

  std::set<FakeWindow*> live;
  std::vector<std::string> events;
  int lastId = 0;
  Size defaultFitting{300, 60};  // what the hosted content of a new window asks for
  // How much later than its duration an alpha animation completes (a busy compositor).
  double animationLag = 0;
};

class FakeWorkspace final : public Workspace {
 public:
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  int addWillSleepObserver(std::function<void()> action) override {
    sleepObservers[++lastId] = std::move(action);
    return lastId;
  }
  int addDidWakeObserver(std::function<void()> action) override {
    wakeObservers[++lastId] = std::move(action);
    return lastId;
  }
  int addDidActivateApplicationObserver(std::function<void()> action) override {
    activationObservers[++lastId] = std::move(action);
    return lastId;
  }
  void removeObserver(int id) override {
    sleepObservers.erase(id);
    wakeObservers.erase(id);
    activationObservers.erase(id);
  }
  std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
  std::vector<RunningApplication> runningApplications(const std::string& bundleIdentifier) override {
    std::vector<RunningApplication> result;
    for (const auto& app : running) {
      if (app.bundleIdentifier == bundleIdentifier) result.push_back(app);
    }
    return result;
  }
  QUrl iconForFile(const std::string& path) override {
    iconRequests.push_back(path);
    return icon;
  }
  std::vector<std::string> runningApplicationBundlePaths() override { return runningBundles; }
  // Brings an application to the front and tells the observers, as an application switch would.
  void activate(std::optional<RunningApplication> app) {
    frontmost = std::move(app);
    auto copy = activationObservers;
    for (auto& [id, action] : copy) action();
  }
  void fireWillSleep() {
    auto copy = sleepObservers;
    for (auto& [id, action] : copy) action();
  }
  void fireDidWake() {
    auto copy = wakeObservers;
    for (auto& [id, action] : copy) action();
  }

  std::vector<std::string> opened;
  std::map<int, std::function<void()>> sleepObservers;
  std::map<int, std::function<void()>> wakeObservers;
  std::map<int, std::function<void()>> activationObservers;
  std::optional<RunningApplication> frontmost;
  std::vector<RunningApplication> running;
  QUrl icon;
  std::vector<std::string> iconRequests;
  std::vector<std::string> runningBundles;
  int lastId = 0;
};

class FakeWindowList final : public WindowList {
 public:
  std::vector<WindowInfo> onScreenWindows(std::optional<std::int32_t> ownerPID) override {
    ++copies;
    std::vector<WindowInfo> result;
    for (const auto& window : windows) {
      if (!ownerPID || window.ownerPID == ownerPID) result.push_back(window);
    }
    return result;
  }
  std::optional<Rect> displayBounds(std::uint32_t displayNumber) override {
    auto it = displays.find(displayNumber);
    if (it == displays.end()) return std::nullopt;
    return it->second;
  }
  std::vector<WindowInfo> windows;
  std::map<std::uint32_t, Rect> displays;
  int copies = 0;
};

// The cursor stack, bottom first; a pop with nothing pushed is counted apart.
class FakeCursorStack final : public CursorStack {
 public:
  void pushPointingHand() override { stack.emplace_back("pointingHand"); }
  void pop() override {
    if (stack.empty())
      ++unmatchedPops;
    else
      stack.pop_back();
  }
  std::vector<std::string> stack;
  int unmatchedPops = 0;
};

class FakeKeyboardTaps;

class FakeTap final : public KeyboardTap {
 public:
  FakeTap(FakeKeyboardTaps& owner, std::function<bool(const KeyEvent&)> callback)
      : owner(owner), callback(std::move(callback)) {}
  ~FakeTap() override;
  void setEnabled(bool e) override;
  bool isEnabled() const override { return enabled; }

  FakeKeyboardTaps& owner;
  std::function<bool(const KeyEvent&)> callback;
  bool enabled = true;  // taps start enabled
  int enableCalls = 0;
};

class FakeKeyboardTaps final : public KeyboardTaps {
 public:
  std::unique_ptr<KeyboardTap> create(std::function<bool(const KeyEvent&)> callback) override {
    ++createCalls;
    if (onCreate) onCreate();
    if (failCreate) return nullptr;
    auto tap = std::make_unique<FakeTap>(*this, std::move(callback));
    tap->enabled = !heldElsewhere;
    live.insert(tap.get());
    return tap;
  }
  // Delivers an event as the system would: to the enabled taps; true when one swallowed it.
  bool send(const KeyEvent& event) {
    bool swallowed = false;
    auto copy = live;
    for (FakeTap* tap : copy) {
      if (tap->enabled && tap->callback(event)) swallowed = true;
    }
    return swallowed;
  }
  [[nodiscard]] FakeTap* only() const { return live.size() == 1 ? *live.begin() : nullptr; }

  std::set<FakeTap*> live;
  bool failCreate = false;
  int createCalls = 0;
  // Another client holds the keyboard: taps cannot be enabled.
  bool heldElsewhere = false;
  std::function<void()> onCreate;
};

inline void FakeTap::setEnabled(bool e) {
  enabled = e && !owner.heldElsewhere;
  if (e) ++enableCalls;
}

class FakeKeyState final : public KeyState {
 public:
  bool isKeyDown(std::uint16_t keyCode) override { return down.count(keyCode) > 0; }
  std::set<std::uint16_t> down;
};

class FakeIdleTime final : public IdleTime {
 public:
  double secondsSinceLastInput() override {
    ++queries;
    return seconds;
  }
  double seconds = 5.0;
  int queries = 0;
};

class FakeKeyboardLayout final : public KeyboardLayout {
 public:
  std::optional<std::string> characters(std::uint16_t keyCode) override {
    if (!hasLayout) return std::nullopt;
    auto it = map.find(keyCode);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> modifierName(std::uint16_t keyCode) override {
    auto it = modifierNames.find(keyCode);
    if (it == modifierNames.end()) return std::nullopt;
    return it->second;
  }
  bool hasLayout = false;
  std::map<std::uint16_t, std::string> map;
  std::map<std::uint16_t, std::string> modifierNames;
};

class FakeAlerts final : public Alerts {
 public:
  int runModal(const Alert& alert) override {
    shown.push_back(alert);
    return answer ? answer(alert) : 0;
  }
  void abortModal() override { ++aborts; }
  std::vector<Alert> shown;
  std::function<int(const Alert&)> answer;  // default: the first button
  int aborts = 0;
};

// Answers as a Mac with its Applications folders where they usually are; records what was done.
class FakeFileOperations final : public FileOperations {
 public:
  std::vector<std::string> applicationsDirectories(Domain domain) override { return directories[domain]; }
  std::vector<std::string> volumeMountFolders() override { return mountFolders; }
  std::optional<bool> volumeIsReadOnly(const std::string&) override { return readOnly; }
  bool isWritable(const std::string& path) override { return !unwritable.count(path); }
  bool isDeletable(const std::string& path) override { return !undeletable.count(path); }
  bool moveToTrash(const std::string& path, std::string*) override {
    trashed.push_back(path);
    return true;
  }
  bool copyItem(const std::string& from, const std::string& to, std::string*) override {
    copies.emplace_back(from, to);
    return true;
  }
  bool removeItem(const std::string& path) override {
    removed.push_back(path);
    return true;
  }

  std::map<Domain, std::vector<std::string>> directories{
      {Domain::user, {"/home/user/Applications"}},
      {Domain::local, {"/Applications"}},
      {Domain::network, {"/Network/Applications"}},
      {Domain::system, {"/System/Applications"}},
  };
  std::vector<std::string> mountFolders{"/Volumes"};
  std::optional<bool> readOnly = false;
  std::set<std::string> unwritable;
  std::set<std::string> undeletable;
  std::vector<std::string> trashed;
  std::vector<std::pair<std::string, std::string>> copies;
  std::vector<std::string> removed;
};

class FakeLoginItems final : public LoginItems {
 public:
  Status agentStatus(const std::string& plistPath) override {
    queried.push_back(plistPath);
    return status;
  }
  void openSettings() override { ++settingsOpened; }
  Status status = Status::notRegistered;
  std::vector<std::string> queried;
  int settingsOpened = 0;
};

class FakeAppleScript final : public AppleScript {
 public:
  bool compiles(const std::string&) override { return compilable; }
  std::optional<Error> execute(const std::string& source) override {
    executed.push_back(source);
    return answer;
  }
  bool compilable = true;
  std::optional<Error> answer;  // none: the script ran
  std::vector<std::string> executed;
};

// The whole context of doubles, with typed access to each.
struct FakePlatform {
  FakePlatform();
  Platform context;
  FakeOutput& output;
  FakeExit& exit;
  FakeBundle& bundle;
  FakeAccessibility& accessibility;
  FakeProcesses& processes;
  FakeApplication& application;
  FakeScreens& screens;
  FakeWindows& windows;
  FakeWorkspace& workspace;
  FakeKeyboardTaps& keyboardTaps;
  FakeKeyState& keyState;
  FakeIdleTime& idleTime;
  FakeKeyboardLayout& keyboardLayout;
  FakeAlerts& alerts;
  FakeWindowList& windowList;
  FakeCursorStack& cursor;
  FakeFileOperations& fileOperations;
  FakeLoginItems& loginItems;
  FakeAppleScript& appleScript;
};

}  // namespace nocten::test
