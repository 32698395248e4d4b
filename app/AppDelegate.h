#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/RunLoop.h"
#include "platform/Platform.h"
#include "update/FileLock.h"

namespace nocten {

class OnboardingNavigation;
class ScreenManager;
class SettingsWindow;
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
  // Finishes the Login Items recovery once the user has switched the app back on.
  void applicationDidBecomeActive();

  static void openAccessibilitySettings();

  // Whether a windowed start opens the settings (the onboarding is complete) or the onboarding.
  static bool windowedStartOpensSettings();
  // Starts loading the view of the windowed start's first window, while the application finishes
  // launching.
  static void prepareFirstWindow();
  // Makes the window the one app window, in front, then closes the one it replaces.
  void present(std::shared_ptr<SettingsWindow> window);
  void showOnboarding();
  void showSettings();
  void showOnboardingPreview();
  // The onboarding's completion: marks it complete, shows the settings and installs the LaunchAgent.
  void finishOnboarding();
  // Asks the user to switch the app back on in Login Items; never two alerts at once.
  void beginLoginItemsRecovery();

  // The main menu's items, as installMainMenu() sets them.
  static std::vector<MenuItem> mainMenu();

  [[nodiscard]] Mode mode() const { return mode_; }
  [[nodiscard]] const std::shared_ptr<SettingsWindow>& mainWindow() const { return mainWindow_; }
  [[nodiscard]] ScreenManager* screenManager() const { return screenManager_.get(); }
  [[nodiscard]] SoftwareUpdaterController* updaterController() const { return updaterController_.get(); }
  [[nodiscard]] bool awaitingLoginItemsFix() const { return awaitingLoginItemsFix_; }
  [[nodiscard]] bool recoveryAlertVisible() const { return recoveryAlertVisible_; }

 private:
  void startScheduledBlock();
  void startWindowMode();
  void runTest();
  void installMainMenu();
  // Re-arms an agent that is not loaded, silently where it can; at the windowed start.
  void selfHealAgentIfNeeded();
  void confirmUninstall();
  // The onboarding's demonstration, handed to the onboarding view.
  std::function<bool(std::function<void()>)> runDemoAction();
  void presentOnboarding(std::unique_ptr<OnboardingNavigation> navigation);
  std::unique_ptr<ScreenManager> makeScreenManager();
  ScreenManager& rehearsals();
  [[nodiscard]] bool nightLockIsUp() const;
  void holdNightLockFileWhileLocked();

  std::vector<std::string> arguments_;
  Mode mode_ = Mode::window;
  std::unique_ptr<ScreenManager> screenManager_;
  std::shared_ptr<SettingsWindow> mainWindow_;
  // Held while the night's lock is up, so that no copy of the app installs an update under it.
  std::optional<FileLock> nightLockFile_;
  OwnedTimer nightLockRetry_;
  // Started at once, in both modes.
  std::unique_ptr<SoftwareUpdaterController> updaterController_;
  bool awaitingLoginItemsFix_ = false;
  bool recoveryAlertVisible_ = false;
};

}  // namespace nocten
