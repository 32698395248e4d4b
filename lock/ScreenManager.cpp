#include "lock/ScreenManager.h"

#include <QMetaEnum>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "core/Config.h"
#include "core/Constants.h"
#include "core/DebugLog.h"
#include "core/LogFile.h"
#include "core/NightLog.h"
#include "core/System.h"
#include "core/UserDefaults.h"
#include "lock/BlockerWindow.h"
#include "lock/BypassController.h"
#include "lock/KeyInterceptor.h"
#include "lock/OverlayLift.h"
#include "platform/Platform.h"

namespace nocten {

namespace {

constexpr double kTimeCheckInterval = 30.0;
constexpr double kAccessibilityInterval = 3.0;
constexpr double kWatchdogInterval = 10.0;
constexpr double kGraceTick = 1.0;
constexpr double kRetiringTapDelay = 2.0;

QDateTime now() { return RunLoop::main().now(); }

template <typename T>
void invalidate(T& timer) {
  if (timer) timer->invalidate();
  timer.reset();
}

}  // namespace

ScreenManager::ScreenManager()
    : bypassController_(std::make_unique<BypassController>()),
      logQueue_(RunLoop::main().makeSerialQueue("one.tavirel.nocten.unlocklog")),
      graceSecondsRemaining_(static_cast<int>(GRACE_PERIOD_DURATION)),
      graceTotal_(GRACE_PERIOD_DURATION) {}

// Releasing the controller tears nothing down by itself; deactivate() does.
ScreenManager::~ScreenManager() = default;

QObject* ScreenManager::bypassControllerObject() const { return bypassController_.get(); }

QString ScreenManager::stateName() const {
  return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(static_cast<int>(state_)));
}

void ScreenManager::activate(bool hasAccessibility) {
  hasAccessibility_ = hasAccessibility;
  if (!UserDefaults::standard().boolForKey("onboardingComplete")) {
    print("Onboarding not complete — not blocking. Exiting.");
    exitProcess(0);
    return;
  }
  if (!Config::blockingEnabled()) {
    print("Nocten is disabled by the user — not blocking. Exiting.");
    exitProcess(0);
    return;
  }
  if (!Config::isBlockingNow(now())) {
    print("Outside blocking hours (" + std::to_string(Config::startHour()) + ":00–" +
          std::to_string(Config::endHour()) + ":00). Exiting.");
    exitProcess(0);
    return;
  }
  if (hasAccessibility_) {
    beginBlocking();
  } else {
    enterDegradedMode();
  }
}

bool ScreenManager::wouldBlockNow() {
  return UserDefaults::standard().boolForKey("onboardingComplete") && Config::blockingEnabled() &&
         Config::isBlockingNow(now());
}

void ScreenManager::beginBlocking() {
  setState(State::blocked);
  // The keyboard first: keys typed while the windows are built must not reach the application.
  startKeyInterceptor();
  recordNightStats();
  bypassController_->pickRandomKeys(false);
  QPointer<ScreenManager> weak(this);
  bypassController_->setOnBypassComplete([weak] {
    if (weak) weak->enterGracePeriod();
  });
  createWindows(true, true);
  startTimeCheck();
  startAccessibilityWatch();
  registerObservers();
  startWatchdog();
}

void ScreenManager::startTimeCheck() {
  QPointer<ScreenManager> weak(this);
  timeCheckTimer_ = RunLoop::main().schedule(kTimeCheckInterval, true, [weak] {
    if (!weak) return;
    if (!Config::isBlockingNow(now())) {
      weak->deactivate();
      print("Blocking hours ended. Exiting cleanly.");
      exitProcess(0);
    }
  });
}

void ScreenManager::startWatchdog() {
  // Holds nothing: it only reads the clock and the settings, and ends the process without teardown.
  watchdogTimer_ = RunLoop::main().scheduleInBackground(kWatchdogInterval, [] {
    if (!Config::isBlockingNow(RunLoop::main().now())) {
      print("[watchdog] Outside blocking hours. Force exiting.");
      exitProcess(0);
    }
  });
}

void ScreenManager::registerObservers() {
  QPointer<ScreenManager> weak(this);
  screenObservers_.push_back(platform().screens->addChangeObserver([weak] {
    if (weak) weak->screensChanged();
  }));
  workspaceObservers_.push_back(platform().workspace->addWillSleepObserver([weak] {
    if (weak) weak->willSleep();
  }));
  workspaceObservers_.push_back(platform().workspace->addDidWakeObserver([weak] {
    if (weak) weak->didWake();
  }));
}

void ScreenManager::removeObservers() {
  for (int id : screenObservers_) platform().screens->removeObserver(id);
  for (int id : workspaceObservers_) platform().workspace->removeObserver(id);
  screenObservers_.clear();
  workspaceObservers_.clear();
}

std::vector<Rect> ScreenManager::screenSignature() {
  std::vector<Rect> frames;
  for (const auto& screen : platform().screens->screens()) frames.push_back(screen.frame);
  return frames;
}

void ScreenManager::screensChanged() {
  if (screenSignature() == lastScreenSignature_) return;
  if (state_ != State::blocked) return;
  setOverlayFadesIn(false);
  buildWindows(true, false);
}

void ScreenManager::willSleep() { bypassController_->reset(); }

void ScreenManager::didWake() {
  bypassController_->reset();
  if (!Config::isBlockingNow(now())) {
    deactivate();
    print("Woke outside blocking hours. Exiting.");
    exitProcess(0);
  }
}

void ScreenManager::recordNightStats() {
  const QDateTime moment = now();
  if (!Config::isBlockingNow(moment)) return;
  const double idle = NightLog::secondsSinceLastInput();
  logQueue_->async([moment, idle] { NightLog::recordNoctenFired(moment, idle); });
}

void ScreenManager::deactivate() {
  ++overlayEpoch_;
  setState(State::idle);
  setIsDegraded(false);
  setIsFadingOut(false);
  setShowUnlockConfirm(false);
  closePermissionCard();
  invalidate(graceTimer_);
  invalidate(timeCheckTimer_);
  invalidate(accessibilityTimer_);
  invalidate(watchdogTimer_);
  if (keyInterceptor_) keyInterceptor_->stop();
  keyInterceptor_.reset();
  if (retiringInterceptor_) retiringInterceptor_->stop();
  retiringInterceptor_.reset();
  bypassController_->reset();
  removeObservers();
  for (const auto& window : windows_) window->window().orderOut();
  windows_.clear();
  platform().application->setPresentationOptions(0);
}

// Windows and fades.

void ScreenManager::createWindows(bool lockdown, bool fadeIn) {
  ++overlayEpoch_;
  setIsFadingOut(false);
  setShowUnlockConfirm(false);
  setOverlayFadesIn(fadeIn);
  buildWindows(lockdown, fadeIn);
}

void ScreenManager::buildWindows(bool lockdown, bool fadeIn) {
  const auto oldWindows = windows_;
  platform().application->activate(true);
  std::vector<std::shared_ptr<BlockerWindow>> newWindows;
  for (const auto& screen : platform().screens->screens())
    newWindows.push_back(BlockerWindow::blocker(screen, this));
  windows_ = newWindows;
  lastScreenSignature_ = screenSignature();
  for (const auto& window : newWindows) {
    if (fadeIn) window->window().setAlpha(0);
    window->window().makeKeyAndOrderFront();
    window->window().orderFrontRegardless();
  }
  if (lockdown) platform().application->setPresentationOptions(lockdownOptions);
  if (fadeIn) {
    // After this pass of the loop has put the windows on screen at alpha 0.
    RunLoop::main().post([newWindows] {
      for (const auto& window : newWindows)
        window->window().animateAlpha(1.0, OVERLAY_FADE_IN_DURATION, nullptr);
    });
  }
  // Only now, so that every screen stays covered during a rebuild.
  for (const auto& window : oldWindows) window->window().orderOut();
}

void ScreenManager::lowerOverlay(bool confirmBeat, std::function<void()> completion) {
  const int epoch = ++overlayEpoch_;
  QPointer<ScreenManager> weak(this);
  OverlayLift::Owner owner;
  owner.isCurrent = [weak, epoch] { return weak && weak->overlayEpoch_ == epoch; };
  owner.showConfirmation = [weak] { weak->setShowUnlockConfirm(true); };
  owner.fadeContent = [weak] { weak->setIsFadingOut(true); };
  owner.windows = [weak] { return weak->windows_; };
  OverlayLift::run(confirmBeat, std::move(owner), std::move(completion));
}

void ScreenManager::startKeyInterceptor() {
  if (keyInterceptor_) keyInterceptor_->stop();
  keyInterceptor_ = std::make_shared<KeyInterceptor>(*bypassController_);
  if (!keyInterceptor_->start()) {
    print("Warning: KeyInterceptor failed to start. Keyboard events will only be captured via window.");
  }
}

// Unlock, grace period and re-block.

void ScreenManager::enterGracePeriod() {
  if (state_ != State::blocked) return;
  setState(State::grace);
  setGraceTotal(GRACE_PERIOD_DURATION);
  invalidate(graceTimer_);
  setGraceSecondsRemaining(static_cast<int>(graceTotal_));
  QPointer<ScreenManager> weak(this);
  graceTimer_ = RunLoop::main().schedule(kGraceTick, true, [weak] {
    if (!weak) return;
    weak->setGraceSecondsRemaining(weak->graceSecondsRemaining_ - 1);
    if (weak->graceSecondsRemaining_ <= 0) {
      invalidate(weak->graceTimer_);
      weak->reBlock();
    }
  });
  ++unlockCount_;
  logUnlock();
  bypassController_->reset();
  lowerOverlay(true, [weak] {
    if (weak) weak->finishGraceTransition();
  });
}

void ScreenManager::finishGraceTransition() {
  if (state_ != State::grace) return;
  setIsFadingOut(false);
  setShowUnlockConfirm(false);
  if (keyInterceptor_) {
    // Keys still held when the lift ends keep being swallowed a little longer.
    std::shared_ptr<KeyInterceptor> retiring = std::exchange(keyInterceptor_, nullptr);
    retiringInterceptor_ = retiring;
    QPointer<ScreenManager> weak(this);
    RunLoop::main().after(kRetiringTapDelay, [weak, retiring] {
      retiring->stop();
      if (weak && weak->retiringInterceptor_ == retiring) weak->retiringInterceptor_.reset();
    });
  }
  bypassController_->reset();
  platform().application->setPresentationOptions(0);
  const auto taken = std::exchange(windows_, {});
  for (const auto& window : taken) {
    window->window().orderOut();
    window->window().setAlpha(1.0);
  }
  QPointer<ScreenManager> weak(this);
  RunLoop::main().post([weak] {
    if (weak && weak->state_ == State::grace) weak->showGraceCountdown();
  });
}

void ScreenManager::showGraceCountdown() {
  const auto mainScreen = platform().screens->mainScreen();
  if (!mainScreen) return;
  auto pill = BlockerWindow::gracePill(this, *mainScreen);
  pill->window().orderFrontRegardless();
  windows_.push_back(std::move(pill));
}

void ScreenManager::reBlock() {
  if (!Config::isBlockingNow(now())) {
    print("Blocking hours ended during grace period. Exiting cleanly.");
    exitProcess(0);
    return;
  }
  setState(State::blocked);
  const std::size_t index =
      std::min<std::size_t>(BYPASS_DURATIONS.size() - 1, static_cast<std::size_t>(unlockCount_));
  bypassController_->setHoldDuration(BYPASS_DURATIONS[index]);
  print("[reblock] next bypass requires " +
        std::to_string(static_cast<int>(bypassController_->holdDuration())) + "s hold (unlock #" +
        std::to_string(unlockCount_ + 1) + ")");
  bypassController_->pickRandomKeys(false);
  bypassController_->reset();
  startKeyInterceptor();
  createWindows(true, true);
}

void ScreenManager::logUnlock() {
  const std::string line = now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() +
                           " — unlocked (#" + std::to_string(unlockCount_) + ", held " +
                           std::to_string(static_cast<int>(bypassController_->holdDuration())) + "s)";
  // Said once the line is in the file, and only then.
  logQueue_->async([line, number = std::to_string(unlockCount_)] {
    std::string error;
    if (LogFile::appendLine(Config::unlockLogPath(), line, &error)) {
      print("[grace] unlock #" + number + " logged");
    } else {
      print("[grace] unlock #" + number + " NOT logged: " + error);
    }
  });
}

// Degraded mode and the Accessibility watch.

void ScreenManager::enterDegradedMode() {
  if (isDegraded_) return;
  setIsDegraded(true);
  setState(State::idle);
  print(
      "[a11y] Accessibility is OFF — NOT locking the screen (P2.2r). Showing the permission card and "
      "watching.");
  DebugLog::shared().append("═══ DEGRADED · nocten hour reached with no Accessibility · not blocking ═══");
  showPermissionCard();
  startAccessibilityWatch();
  startTimeCheck();
  startWatchdog();
}

void ScreenManager::leaveDegradedMode() {
  setIsDegraded(false);
  closePermissionCard();
  invalidate(timeCheckTimer_);
  invalidate(watchdogTimer_);
  invalidate(accessibilityTimer_);
}

void ScreenManager::closePermissionCard() {
  if (!permissionWindow_) return;
  permissionWindow_->window().orderOut();
  permissionWindow_.reset();
}

void ScreenManager::showPermissionCard() {
  if (permissionWindow_) return;
  const auto mainScreen = platform().screens->mainScreen();
  if (!mainScreen) return;
  auto card = BlockerWindow::permission(openAccessibilitySettings_, this, *mainScreen);
  card->window().orderFrontRegardless();
  permissionWindow_ = std::move(card);
}

void ScreenManager::startAccessibilityWatch() {
  invalidate(accessibilityTimer_);
  QPointer<ScreenManager> weak(this);
  accessibilityTimer_ = RunLoop::main().schedule(kAccessibilityInterval, true, [weak] {
    if (!weak) return;
    ScreenManager& self = *weak;
    const bool trusted = platform().accessibility->isProcessTrusted();
    if (trusted == self.hasAccessibility_) return;
    self.hasAccessibility_ = trusted;
    if (!self.isDegraded_) {
      if (self.state_ == State::blocked) {
        print(std::string("[a11y] Accessibility changed → ") + (trusted ? "true" : "false") +
              "; rebuilding lockdown.");
        platform().application->setPresentationOptions(lockdownOptions);
        if (trusted) self.startKeyInterceptor();
      }
      return;
    }
    if (!trusted) return;
    if (Config::isBlockingNow(now())) {
      print("[a11y] Accessibility granted — starting the block now.");
      DebugLog::shared().append("═══ DEGRADED → BLOCKING · Accessibility granted mid-night ═══");
      self.leaveDegradedMode();
      self.beginBlocking();
    } else {
      print("[a11y] Accessibility granted, but the blocking hours have ended. Exiting.");
      self.leaveDegradedMode();
      exitProcess(0);
    }
  });
}

// Observable setters: an equal value notifies nobody.

void ScreenManager::setState(State state) {
  if (state_ == state) return;
  state_ = state;
  emit stateChanged();
}

#define NOCTEN_SETTER(name, member, type, signal) \
  void ScreenManager::name(type value) {          \
    if (member == value) return;                  \
    member = value;                               \
    emit signal();                                \
  }

NOCTEN_SETTER(setShowUnlockConfirm, showUnlockConfirm_, bool, showUnlockConfirmChanged)
NOCTEN_SETTER(setIsFadingOut, isFadingOut_, bool, isFadingOutChanged)
NOCTEN_SETTER(setOverlayFadesIn, overlayFadesIn_, bool, overlayFadesInChanged)
NOCTEN_SETTER(setGraceSecondsRemaining, graceSecondsRemaining_, int, graceSecondsRemainingChanged)
NOCTEN_SETTER(setGraceTotal, graceTotal_, double, graceTotalChanged)
NOCTEN_SETTER(setIsDegraded, isDegraded_, bool, isDegradedChanged)

#undef NOCTEN_SETTER

}  // namespace nocten
