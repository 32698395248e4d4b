#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/RunLoop.h"
#include "update/FileLock.h"

namespace nocten {

class OnboardingWindow;
class ScreenManager;
class SoftwareUpdaterController;

// The application's delegate: picks the launch mode, owns the lock controller and the software
// updater, and decides whether the application may quit.
class AppDelegate final : public QObject {
  Q_OBJECT
 public:
  enum class Mode { scheduled, window };

  explicit AppDelegate(std::vector<std::string> arguments);
  ~AppDelegate() override;

  void applicationDidFinishLaunching();
  bool applicationShouldTerminate();
  [[nodiscard]] bool applicationShouldTerminateAfterLastWindowClosed() const;
  bool applicationShouldHandleReopen();
  void applicationWillTerminate();

  static void openAccessibilitySettings();

  // The onboarding at its saved checkpoint, with the answers saved so far.
  void showOnboarding();
  // The onboarding's completion: marks it complete and installs the LaunchAgent.
  void finishOnboarding();

  [[nodiscard]] Mode mode() const { return mode_; }
  [[nodiscard]] ScreenManager* screenManager() const { return screenManager_.get(); }
  [[nodiscard]] SoftwareUpdaterController* updaterController() const { return updaterController_.get(); }
  [[nodiscard]] OnboardingWindow* onboardingWindow() const { return onboardingWindow_.get(); }

 private:
  void startScheduledBlock();
  void startWindowMode();
  std::unique_ptr<ScreenManager> makeScreenManager();
  [[nodiscard]] bool nightLockIsUp() const;
  void holdNightLockFileWhileLocked();

  std::vector<std::string> arguments_;
  Mode mode_ = Mode::window;
  std::unique_ptr<ScreenManager> screenManager_;
  // Held while the night's lock is up, so that no copy of the app installs an update under it.
  std::optional<FileLock> nightLockFile_;
  OwnedTimer nightLockRetry_;
  // Started at once, in both modes.
  std::unique_ptr<SoftwareUpdaterController> updaterController_;
  std::unique_ptr<OnboardingWindow> onboardingWindow_;
};

}  // namespace nocten
