#include <unistd.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSessionManager>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>
#include <csignal>
#include <map>

#include "platform/linux/KeyCodes.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/SignalWatcher.h"
#include "platform/linux/X11.h"

namespace nocten::linux_platform {

namespace {

// The app's local event monitors: an application-wide filter that sees the events Qt sends to our
// windows before the windows pass them to their items.
class EventMonitors final : public QObject {
 public:
  int add(std::function<bool(double)> scroll, std::function<bool(std::uint16_t)> keyDown) {
    if (monitors_.empty() && QCoreApplication::instance())
      QCoreApplication::instance()->installEventFilter(this);
    monitors_[++lastToken_] = Monitor{std::move(scroll), std::move(keyDown)};
    return lastToken_;
  }

  void remove(int token) {
    monitors_.erase(token);
    if (monitors_.empty() && QCoreApplication::instance())
      QCoreApplication::instance()->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!qobject_cast<QWindow*>(watched)) return false;
    if (event->type() == QEvent::Wheel) {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      // A touchpad reports points; a wheel reports eighths of a degree, 120 to a notch, taken here
      // as 15 points a notch so that one notch is a clear step.
      const double deltaY =
          wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 8.0 : wheel->pixelDelta().y();
      return deliver([deltaY](const Monitor& m) { return m.scroll && m.scroll(deltaY); });
    }
    if (event->type() == QEvent::KeyPress) {
      const auto code = macKeyCodeForX11(static_cast<QKeyEvent*>(event)->nativeScanCode());
      if (!code) return false;
      return deliver([code](const Monitor& m) { return m.keyDown && m.keyDown(*code); });
    }
    return false;
  }

 private:
  struct Monitor {
    std::function<bool(double)> scroll;
    std::function<bool(std::uint16_t)> keyDown;
  };

  // Every monitor sees the event, in the order they were added; a handler may remove monitors.
  template <typename Call>
  bool deliver(Call call) {
    bool consumed = false;
    const auto copy = monitors_;
    for (const auto& [token, monitor] : copy) {
      if (monitors_.count(token) && call(monitor)) consumed = true;
    }
    return consumed;
  }

  std::map<int, Monitor> monitors_;
  int lastToken_ = 0;
};

// The menu's edit actions, sent to the window's focused item, which has them when it edits text.
const std::map<std::string, const char*>& editMethods() {
  static const std::map<std::string, const char*> methods{
      {"undo:", "undo"}, {"redo:", "redo"},   {"cut:", "cut"},
      {"copy:", "copy"}, {"paste:", "paste"}, {"selectAll:", "selectAll"},
  };
  return methods;
}

bool sendEditAction(QWindow* window, const std::string& action) {
  auto* quick = qobject_cast<QQuickWindow*>(window);
  QQuickItem* item = quick ? quick->activeFocusItem() : nullptr;
  if (!item) return false;
  if (action == "delete:") {
    const int start = item->property("selectionStart").toInt();
    const int end = item->property("selectionEnd").toInt();
    if (start == end) return false;
    return QMetaObject::invokeMethod(item, "remove", Q_ARG(int, start), Q_ARG(int, end));
  }
  const auto method = editMethods().find(action);
  return method != editMethods().end() && QMetaObject::invokeMethod(item, method->second);
}

// Windows of the application that the user works with: no panels of the lock, no alerts (which keep
// their own keys while they run).
bool isAppWindow(const QWindow* window) {
  if (!window || !window->isTopLevel() || isAlertWindow(window)) return false;
  const Qt::WindowFlags flags = window->flags();
  if (window->type() != Qt::Window && window->type() != Qt::Dialog) return false;
  return !(flags & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint));
}

bool hasButton(const QWindow* window, Qt::WindowType button) {
  const Qt::WindowFlags flags = window->flags();
  return !(flags & Qt::CustomizeWindowHint) || (flags & button);
}

// The key window: the one with the keyboard focus, else the app window shown last.
QWindow* keyWindow() {
  if (QWindow* focus = QGuiApplication::focusWindow(); isAppWindow(focus)) return focus;
  QWindow* candidate = nullptr;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (isAppWindow(window) && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized))
      candidate = window;
  }
  return candidate;
}

// The key equivalent of an event: its character in lower case and the extra modifiers, when Control
// is held.
std::optional<std::pair<std::string, std::uint32_t>> keyEquivalent(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::MetaModifier)) return std::nullopt;
  const int key = event.key();
  if (key < Qt::Key_A || key > Qt::Key_Z) return std::nullopt;
  std::uint32_t extra = 0;
  if (modifiers & Qt::ShiftModifier) extra |= MenuItem::shiftKey;
  if (modifiers & Qt::AltModifier) extra |= MenuItem::optionKey;
  return std::pair{std::string(1, static_cast<char>('a' + (key - Qt::Key_A))), extra};
}

const MenuItem* findKeyEquivalent(const std::vector<MenuItem>& items, const std::string& key,
                                  std::uint32_t modifiers) {
  for (const MenuItem& item : items) {
    if (!item.separator && !item.action.empty() && item.keyEquivalent == key && item.modifiers == modifiers)
      return &item;
    if (const MenuItem* found = findKeyEquivalent(item.submenu, key, modifiers)) return found;
  }
  return nullptr;
}

class QtApplication;
// The signal sources live as long as the process; they ask whichever application object is current.
QtApplication* signalTarget = nullptr;

class QtApplication final : public Application {
 public:
  ~QtApplication() override {
    if (signalTarget == this) signalTarget = nullptr;
  }

  void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
  ActivationPolicy activationPolicy() const override { return policy_; }

  // Brings the app's windows to the user: the window that should have the keyboard asks for it.
  void activate(bool /*ignoringOtherApps*/) override {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (QGuiApplication::focusWindow()) return;
    QWindow* candidate = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (!window->isVisible() || (window->flags() & Qt::WindowDoesNotAcceptFocus)) continue;
      if (window->type() == Qt::Tool || window->type() == Qt::ToolTip || window->type() == Qt::Popup)
        continue;
      candidate = window;
    }
    if (candidate) candidate->requestActivate();
  }

  void setPresentationOptions(std::uint64_t options) override { presentation_ = options; }
  std::uint64_t presentationOptions() const override { return presentation_; }

  void setDelegate(Delegate delegate) override {
    delegate_ = std::move(delegate);
    hookUp();
  }

  void terminate() override {
    if (terminating_) return;
    if (delegate_.shouldTerminate && !delegate_.shouldTerminate()) return;
    finishTermination();
  }

  int addScrollWheelMonitor(std::function<bool(double)> handler) override {
    return monitors_.add(std::move(handler), nullptr);
  }
  int addKeyDownMonitor(std::function<bool(std::uint16_t)> handler) override {
    return monitors_.add(nullptr, std::move(handler));
  }
  void removeMonitor(int token) override { monitors_.remove(token); }

  void setMainMenu(std::vector<MenuItem> menu) override {
    menu_ = std::move(menu);
    auto* app = QCoreApplication::instance();
    if (!app || keyFilter_) return;
    keyFilter_ = std::make_unique<KeyEquivalentFilter>(*this);
    app->installEventFilter(keyFilter_.get());
  }

  bool sendAction(const std::string& action) override {
    // The key window and its focused item first, then the application, as a responder chain.
    QWindow* window = keyWindow();
    if (editMethods().count(action) || action == "delete:") return window && sendEditAction(window, action);
    if (action == "performClose:") {
      if (!window || !hasButton(window, Qt::WindowCloseButtonHint)) return false;
      window->close();
      return true;
    }
    if (action == "miniaturize:") {
      if (!window || !hasButton(window, Qt::WindowMinimizeButtonHint)) return false;
      window->showMinimized();
      return true;
    }
    if (action == "terminate:") {
      terminate();
      return true;
    }
    if (action == "hide:") {
      hide();
      return true;
    }
    if (action == "hideOtherApplications:") {
      for (unsigned long id : iconifyOtherClients(static_cast<unsigned long>(::getpid())))
        hiddenOthers_.push_back(id);
      return true;
    }
    if (action == "unhideAllApplications:") {
      unhideAll();
      return true;
    }
    if (action == "orderFrontStandardAboutPanel:") {
      showStandardAboutPanel();
      return true;
    }
    return false;
  }

 private:
  // Turns the key equivalents of the main menu into its actions, in the app's windows; windows that
  // take every key themselves (the lock's) and alerts keep theirs.
  class KeyEquivalentFilter final : public QObject {
   public:
    explicit KeyEquivalentFilter(QtApplication& app) : app_(app) {}

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
      auto* window = static_cast<QWindow*>(watched);
      if (!isAppWindow(window) || windowTakesItsKeys(window)) return false;
      const auto key = keyEquivalent(*static_cast<QKeyEvent*>(event));
      if (!key) return false;
      const MenuItem* item = findKeyEquivalent(app_.menu_, key->first, key->second);
      if (!item) return false;
      // Not from inside the window's own event: the action may close it.
      QMetaObject::invokeMethod(
          this, [this, action = item->action] { app_.sendAction(action); }, Qt::QueuedConnection);
      return true;
    }

   private:
    QtApplication& app_;
  };

  // Hides the app as a whole: its windows are minimised until it is shown again.
  void hide() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (!isAppWindow(window) || !window->isVisible() || (window->windowStates() & Qt::WindowMinimized))
        continue;
      window->showMinimized();
      hiddenOwn_.append(window);
    }
  }

  void unhideAll() {
    for (const QPointer<QWindow>& window : std::exchange(hiddenOwn_, {})) {
      if (window && window->isVisible()) window->setWindowStates(Qt::WindowNoState);
    }
    restoreClients(std::exchange(hiddenOthers_, {}));
  }

  void hookUp() {
    signalTarget = this;
    static bool signalsWatched = false;
    if (!signalsWatched && QCoreApplication::instance()) {
      signalsWatched = true;
      for (int signal : {SIGINT, SIGHUP}) {
        SignalWatcher::watch(signal, [] {
          if (signalTarget) signalTarget->terminate();
        });
      }
    }
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (context_ || !app) return;
    context_ = std::make_unique<QObject>();
    // Closing the last window ends the app only when the delegate says so, and then as a request.
    app->setQuitOnLastWindowClosed(false);
    QObject::connect(app, &QGuiApplication::lastWindowClosed, context_.get(), [this] {
      if (delegate_.shouldTerminateAfterLastWindowClosed && delegate_.shouldTerminateAfterLastWindowClosed())
        terminate();
    });
    QObject::connect(app, &QGuiApplication::applicationStateChanged, context_.get(),
                     [this](Qt::ApplicationState state) {
                       if (state == Qt::ApplicationActive && delegate_.didBecomeActive)
                         delegate_.didBecomeActive();
                     });
#ifndef QT_NO_SESSIONMANAGER
    // A logout or shutdown: a refusal cancels it. Agreeing ends nothing yet; the session manager
    // then tells the app to quit (also after a mere checkpoint it asks this, and nothing follows).
    QObject::connect(
        app, &QGuiApplication::commitDataRequest, context_.get(),
        [this](QSessionManager& manager) {
          if (terminating_ || !delegate_.shouldTerminate || delegate_.shouldTerminate()) return;
          manager.allowsInteraction();
          manager.cancel();
        },
        Qt::DirectConnection);
#endif
    // Whatever else quits the loop (the session manager's quit) still tells the delegate first.
    QObject::connect(app, &QCoreApplication::aboutToQuit, context_.get(), [this] {
      if (terminating_) return;
      terminating_ = true;
      if (delegate_.willTerminate) delegate_.willTerminate();
    });
  }

  void finishTermination() {
    terminating_ = true;
    if (delegate_.willTerminate) delegate_.willTerminate();
    // main() ends the process with the loop's status once the loop has returned; without a running
    // loop nothing would return there.
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0) {
      QCoreApplication::exit(0);
    } else {
      platform().processExit->exit(0);
    }
  }

  ActivationPolicy policy_ = ActivationPolicy::accessory;  // the bundle is an agent application
  std::uint64_t presentation_ = 0;
  Delegate delegate_;
  bool terminating_ = false;
  std::unique_ptr<QObject> context_;
  EventMonitors monitors_;
  std::vector<MenuItem> menu_;
  std::unique_ptr<KeyEquivalentFilter> keyFilter_;
  QList<QPointer<QWindow>> hiddenOwn_;
  std::vector<unsigned long> hiddenOthers_;
};

}  // namespace

QWindow* currentAppWindow() { return keyWindow(); }

std::unique_ptr<Application> makeApplication() { return std::make_unique<QtApplication>(); }

}  // namespace nocten::linux_platform
