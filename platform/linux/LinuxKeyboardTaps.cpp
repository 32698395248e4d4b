#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <mutex>

#include "platform/linux/KeyCodes.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/X11.h"

namespace nocten::linux_platform {

namespace {

class GrabTap;

// One grab serves every tap of the process: the keyboard is held while at least one tap is enabled,
// and each event goes to every enabled tap, as the system's taps all see the stream.
class TapHub final : public std::enable_shared_from_this<TapHub> {
 public:
  explicit TapHub(std::unique_ptr<X11KeyboardGrab> grab) : grab_(std::move(grab)) {
    notifier_ = std::make_unique<QSocketNotifier>(grab_->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { pump(); });
  }

  void add(GrabTap* tap) { taps_.push_back(tap); }

  void remove(GrabTap* tap) {
    taps_.erase(std::remove(taps_.begin(), taps_.end(), tap), taps_.end());
    update();
  }

  [[nodiscard]] bool held() const { return grab_->held(); }

  // Grabs while any tap is enabled, gives the keyboard back when none is.
  void update();

 private:
  void pump();
  // After a new grab: keys released while the grab was lost are reported released.
  void resyncKeys();
  void deliver(const X11KeyboardGrab::Key& key);

  std::unique_ptr<X11KeyboardGrab> grab_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<GrabTap*> taps_;
  ModifierTracker modifiers_;
};

class GrabTap final : public KeyboardTap {
 public:
  GrabTap(std::shared_ptr<TapHub> hub, std::function<bool(const KeyEvent&)> callback)
      : hub_(std::move(hub)), callback_(std::move(callback)) {}
  ~GrabTap() override { hub_->remove(this); }

  void setEnabled(bool enabled) override {
    enabled_ = enabled;
    hub_->update();
  }

  bool isEnabled() const override { return enabled_ && hub_->held(); }

  [[nodiscard]] bool wantsEvents() const { return enabled_; }
  void send(const KeyEvent& event) {
    // A grab cannot hand an event back to the stream: every event is swallowed, whatever the answer.
    auto callback = callback_;
    callback(event);
  }

 private:
  std::shared_ptr<TapHub> hub_;
  std::function<bool(const KeyEvent&)> callback_;
  bool enabled_ = true;
};

void TapHub::update() {
  const bool wanted =
      std::any_of(taps_.begin(), taps_.end(), [](GrabTap* tap) { return tap->wantsEvents(); });
  if (!wanted) {
    grab_->ungrab();
    return;
  }
  if (grab_->held() || !grab_->grab()) return;
  resyncKeys();
  // The grab's reply may have brought events into Xlib's queue, where the socket no longer shows them.
  QMetaObject::invokeMethod(
      notifier_.get(),
      [weak = weak_from_this()] {
        if (auto hub = weak.lock()) hub->pump();
      },
      Qt::QueuedConnection);
}

void TapHub::resyncKeys() {
  auto keepAlive = shared_from_this();
  grab_->resync([this](const X11KeyboardGrab::Key& key) { deliver(key); });
  // Modifiers already held when the grab starts, or pressed while it was lost, count in the flags
  // from now on; the key itself counts from its next press.
  for (unsigned keycode : grab_->keysDown()) {
    const auto code = macKeyCodeForX11(keycode);
    if (code && ModifierTracker::isModifierKey(*code) && *code != KeyCode::capsLock)
      modifiers_.update(*code, true);
  }
}

void TapHub::pump() {
  auto keepAlive = shared_from_this();  // a callback may destroy the last tap
  grab_->processEvents([this](const X11KeyboardGrab::Key& key) { deliver(key); });
}

void TapHub::deliver(const X11KeyboardGrab::Key& key) {
  const auto code = macKeyCodeForX11(key.keycode);
  if (!code) return;
  KeyEvent event{KeyEventType::keyDown, *code, 0};
  if (ModifierTracker::isModifierKey(*code)) {
    if (key.repeat) return;
    const std::uint64_t before = modifiers_.flags();
    event.flags = modifiers_.update(*code, key.down);
    if (event.flags == before) return;
    event.type = KeyEventType::flagsChanged;
  } else {
    event.type = key.down ? KeyEventType::keyDown : KeyEventType::keyUp;
    event.flags = modifiers_.flags();
  }
  const auto taps = taps_;
  for (GrabTap* tap : taps) {
    if (std::find(taps_.begin(), taps_.end(), tap) != taps_.end() && tap->wantsEvents()) tap->send(event);
  }
}

class GrabTaps final : public KeyboardTaps {
 public:
  std::unique_ptr<KeyboardTap> create(std::function<bool(const KeyEvent&)> callback) override {
    auto hub = hub_.lock();
    if (!hub) {
      auto grab = X11KeyboardGrab::open();
      if (!grab) return nullptr;
      hub = std::make_shared<TapHub>(std::move(grab));
      hub_ = hub;
    }
    auto tap = std::make_unique<GrabTap>(hub, std::move(callback));
    hub->add(tap.get());
    hub->update();
    return tap;
  }

 private:
  // The last tap to go takes the connection with it.
  std::weak_ptr<TapHub> hub_;
};

class X11IdleTime final : public IdleTime {
 public:
  double secondsSinceLastInput() override {
    std::lock_guard lock(mutex_);
    if (!query_ && !tried_) {
      tried_ = true;
      query_ = X11IdleQuery::open();
    }
    if (!query_) return 0;
    const auto idle = query_->idleMilliseconds();
    return idle ? static_cast<double>(*idle) / 1000.0 : 0;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<X11IdleQuery> query_;
  bool tried_ = false;
};

}  // namespace

std::unique_ptr<KeyboardTaps> makeKeyboardTaps() { return std::make_unique<GrabTaps>(); }
std::unique_ptr<IdleTime> makeIdleTime() { return std::make_unique<X11IdleTime>(); }

}  // namespace nocten::linux_platform
