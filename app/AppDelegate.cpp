#include "app/AppDelegate.h"

#include <QPointer>
#include <algorithm>

#include "app/AgentManager.h"
#include "app/OnboardingWindow.h"
#include "core/Config.h"
#include "core/DebugLog.h"
#include "core/System.h"
#include "core/UserDefaults.h"
#include "lock/ScreenManager.h"
#include "platform/Platform.h"
#include "update/SoftwareUpdater.h"

namespace nocten {

namespace {
constexpr const char* kAccessibilitySettings =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
}

AppDelegate::AppDelegate(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
  SoftwareUpdater::Hooks hooks;
  hooks.lockIsUp = [this] { return nightLockIsUp(); };
  updaterController_ = std::make_unique<SoftwareUpdaterController>(std::move(hooks));
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
  const bool isScheduled = std::find(arguments_.begin(), arguments_.end(), "--scheduled") != arguments_.end();
  if (isScheduled) {
    startScheduledBlock();
  } else {
    startWindowMode();
  }
}

std::unique_ptr<ScreenManager> AppDelegate::makeScreenManager() {
  auto manager = std::make_unique<ScreenManager>();
  manager->setOpenAccessibilitySettings([] { AppDelegate::openAccessibilitySettings(); });
  return manager;
}

void AppDelegate::startScheduledBlock() {
  mode_ = Mode::scheduled;
  auto& app = *platform().application;
  app.setActivationPolicy(Application::ActivationPolicy::accessory);
  app.activate(true);
  const bool trusted = platform().accessibility->isProcessTrusted();
  if (trusted) {
    print("Accessibility permission OK.");
  } else {
    print("WARNING: Accessibility not granted — Nocten will NOT lock the screen tonight (P2.2r).");
    print("To fix: System Settings → Privacy & Security → Accessibility → add/enable Nocten");
    // Where no permission can help, the platform names the real cause.
    if (const auto cause = platform().accessibility->untrustedCause()) {
      print(cause->line);
      DebugLog::shared().append(cause->debugLine);
    }
  }
  screenManager_ = makeScreenManager();
  connect(screenManager_.get(), &ScreenManager::stateChanged, this,
          [this] { holdNightLockFileWhileLocked(); });
  screenManager_->activate(trusted);
}

void AppDelegate::holdNightLockFileWhileLocked() {
  if (!nightLockIsUp()) {
    nightLockRetry_.stop();
    nightLockFile_.reset();
    return;
  }
  if (nightLockFile_) return;
  // An install in another copy holds the file for a moment: the night never waits for it.
  nightLockFile_ = NightLock::holdForNight();
  if (nightLockFile_) {
    nightLockRetry_.stop();
  } else if (!nightLockRetry_.running()) {
    nightLockRetry_.start(1, [this] { holdNightLockFileWhileLocked(); });
  }
}

void AppDelegate::startWindowMode() {
  mode_ = Mode::window;
  auto& app = *platform().application;
  app.setActivationPolicy(Application::ActivationPolicy::regular);
  app.activate(true);
  // Serves the rehearsals only; never activated for a night.
  screenManager_ = makeScreenManager();
  if (!UserDefaults::standard().boolForKey("onboardingComplete")) showOnboarding();
}

void AppDelegate::showOnboarding() {
  QPointer<AppDelegate> weak(this);
  auto navigation = std::make_unique<OnboardingNavigation>(
      // The lock controller offers no demonstration yet: the onboarding is told it could not start.
      [](std::function<void()>) { return false; },
      [weak] {
        if (weak) weak->finishOnboarding();
      },
      false, OnboardingModel::restored(), Beats::resumePoint());
  onboardingWindow_ = std::make_unique<OnboardingWindow>(std::move(navigation));
  onboardingWindow_->makeKeyAndOrderFront();
  platform().application->activate(true);
}

void AppDelegate::finishOnboarding() {
  UserDefaults::standard().set("onboardingComplete", true);
  Config::seedClockFormatFromSystem();
  if (!AgentManager::install()) {
    print("Onboarding complete but the scheduler could NOT be armed.");
    return;
  }
  print("Onboarding complete — scheduler armed (lock " + std::to_string(Config::startHour()) + ":00 → " +
        std::to_string(Config::endHour()) + ":00).");
}

bool AppDelegate::nightLockIsUp() const {
  return mode_ == Mode::scheduled && screenManager_ && screenManager_->state() != ScreenManager::State::idle;
}

bool AppDelegate::applicationShouldTerminate() {
  if (nightLockIsUp()) {
    print("Terminate blocked — still in blocking hours.");
    return false;
  }
  return true;
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const { return mode_ == Mode::window; }

bool AppDelegate::applicationShouldHandleReopen() {
  if (mode_ == Mode::window) platform().application->activate(true);
  return true;
}

void AppDelegate::applicationWillTerminate() {
  // Before the teardown, while the lock controller still tells whether a night's lock is up.
  updaterController_->applicationWillTerminate();
  if (screenManager_) screenManager_->deactivate();
}

void AppDelegate::openAccessibilitySettings() { platform().workspace->openURL(kAccessibilitySettings); }

}  // namespace nocten
