#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "core/RunLoop.h"
#include "platform/Geometry.h"

namespace nocten {

class BlockerWindow;
class BypassController;
class KeyInterceptor;

// The lock controller: runs the night's lock from the decision to block until the process exits.
class ScreenManager final : public QObject {
  Q_OBJECT
  // The state's name ("blocked", "grace", "idle"), as the views compare it.
  Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
  Q_PROPERTY(QObject* bypassController READ bypassControllerObject CONSTANT)
  Q_PROPERTY(bool showUnlockConfirm READ showUnlockConfirm NOTIFY showUnlockConfirmChanged)
  Q_PROPERTY(bool isFadingOut READ isFadingOut NOTIFY isFadingOutChanged)
  Q_PROPERTY(bool overlayFadesIn READ overlayFadesIn NOTIFY overlayFadesInChanged)
  Q_PROPERTY(int graceSecondsRemaining READ graceSecondsRemaining NOTIFY graceSecondsRemainingChanged)
  Q_PROPERTY(double graceTotal READ graceTotal NOTIFY graceTotalChanged)
  Q_PROPERTY(bool isDegraded READ isDegraded NOTIFY isDegradedChanged)

 public:
  enum class State { blocked, grace, idle };
  Q_ENUM(State)
  static constexpr std::uint64_t lockdownOptions = 2 | 8 | 16 | 32 | 64 | 256;

  ScreenManager();
  ~ScreenManager() override;

  // The nightly decision: exits unless it is blocking time, else blocks or enters degraded mode.
  void activate(bool hasAccessibility);
  // Tears everything down; never ends the process.
  void deactivate();
  // What activate() decides without Accessibility in the way: onboarding complete, blocking switched
  // on and the current hour inside the blocking hours.
  static bool wouldBlockNow();

  // What the Accessibility card's button runs (the app opens the Accessibility settings).
  void setOpenAccessibilitySettings(std::function<void()> action) {
    openAccessibilitySettings_ = std::move(action);
  }

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] QString stateName() const;
  BypassController& bypassController() { return *bypassController_; }
  [[nodiscard]] QObject* bypassControllerObject() const;
  [[nodiscard]] bool showUnlockConfirm() const { return showUnlockConfirm_; }
  [[nodiscard]] bool isFadingOut() const { return isFadingOut_; }
  [[nodiscard]] bool overlayFadesIn() const { return overlayFadesIn_; }
  [[nodiscard]] int graceSecondsRemaining() const { return graceSecondsRemaining_; }
  [[nodiscard]] double graceTotal() const { return graceTotal_; }
  [[nodiscard]] bool isDegraded() const { return isDegraded_; }
  [[nodiscard]] int unlockCount() const { return unlockCount_; }

 signals:
  void stateChanged();
  void showUnlockConfirmChanged();
  void isFadingOutChanged();
  void overlayFadesInChanged();
  void graceSecondsRemainingChanged();
  void graceTotalChanged();
  void isDegradedChanged();

 private:
  void beginBlocking();
  void enterDegradedMode();
  void leaveDegradedMode();
  void showPermissionCard();
  void closePermissionCard();
  void registerObservers();
  void startTimeCheck();
  void startAccessibilityWatch();
  void enterGracePeriod();
  void finishGraceTransition();
  void showGraceCountdown();
  void reBlock();
  void lowerOverlay(bool confirmBeat, std::function<void()> completion);
  void createWindows(bool lockdown, bool fadeIn);
  void buildWindows(bool lockdown, bool fadeIn);
  void startKeyInterceptor();
  void screensChanged();
  void willSleep();
  void didWake();
  void startWatchdog();
  void recordNightStats();
  void logUnlock();

  void setState(State state);
  void setShowUnlockConfirm(bool value);
  void setIsFadingOut(bool value);
  void setOverlayFadesIn(bool value);
  void setGraceSecondsRemaining(int value);
  void setGraceTotal(double value);
  void setIsDegraded(bool value);
  void removeObservers();
  static std::vector<Rect> screenSignature();

  std::vector<std::shared_ptr<BlockerWindow>> windows_;
  std::shared_ptr<BlockerWindow> permissionWindow_;
  std::unique_ptr<BypassController> bypassController_;
  std::shared_ptr<KeyInterceptor> keyInterceptor_;
  std::shared_ptr<KeyInterceptor> retiringInterceptor_;
  TimerRef timeCheckTimer_;
  TimerRef accessibilityTimer_;
  TimerRef watchdogTimer_;
  std::shared_ptr<SerialQueue> logQueue_;
  State state_ = State::idle;
  bool hasAccessibility_ = false;
  bool showUnlockConfirm_ = false;
  bool isFadingOut_ = false;
  int graceSecondsRemaining_;
  double graceTotal_;
  TimerRef graceTimer_;
  int unlockCount_ = 0;
  bool isDegraded_ = false;
  int overlayEpoch_ = 0;
  bool overlayFadesIn_ = false;
  std::vector<Rect> lastScreenSignature_;

  std::vector<int> screenObservers_;
  std::vector<int> workspaceObservers_;
  std::function<void()> openAccessibilitySettings_;
};

}  // namespace nocten
