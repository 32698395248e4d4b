#include "app/AppDelegate.h"

#include <QPointer>
#include <algorithm>

#include "app/AgentManager.h"
#include "app/AppInstaller.h"
#include "app/Uninstall.h"
#include "core/Config.h"
#include "core/DebugLog.h"
#include "core/RunLoop.h"
#include "core/System.h"
#include "core/UserDefaults.h"
#include "lock/ScreenManager.h"
#include "onboarding/OnboardingNavigation.h"
#include "platform/Platform.h"
#include "ui/SettingsView.h"
#include "ui/SettingsWindow.h"
#include "update/SoftwareUpdater.h"

namespace nocten {

namespace {

constexpr const char* kAccessibilitySettings =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

MenuItem item(std::string title, std::string action, std::string key = {}, std::uint32_t modifiers = 0) {
  MenuItem menuItem;
  menuItem.title = std::move(title);
  menuItem.action = std::move(action);
  menuItem.keyEquivalent = std::move(key);
  menuItem.modifiers = modifiers;
  return menuItem;
}

const QUrl& settingsViewSource() {
  static const QUrl source(QStringLiteral("qrc:/Nocten/Ui/SettingsView.qml"));
  return source;
}

const QUrl& onboardingViewSource() {
  static const QUrl source(QStringLiteral("qrc:/Nocten/Onboarding/OnboardingView.qml"));
  return source;
}

MenuItem separator() {
  MenuItem menuItem;
  menuItem.separator = true;
  return menuItem;
}

// An untitled item of the menu bar carrying a titled submenu.
MenuItem submenu(std::string title, std::vector<MenuItem> items) {
  MenuItem top;
  top.submenuTitle = std::move(title);
  top.submenu = std::move(items);
  return top;
}

}  // namespace

AppDelegate::AppDelegate(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
  SoftwareUpdater::Hooks hooks;
  hooks.lockIsUp = [this] { return nightLockIsUp(); };
  updaterController_ = std::make_unique<SoftwareUpdaterController>(std::move(hooks));
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
  const bool isScheduled = std::find(arguments_.begin(), arguments_.end(), "--scheduled") != arguments_.end();
  if (!AppInstaller::moveToApplicationsFolderIfNeeded(isScheduled)) return;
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

bool AppDelegate::windowedStartOpensSettings() {
  return UserDefaults::standard().boolForKey("onboardingComplete");
}

void AppDelegate::prepareFirstWindow() {
  platform().windows->prepareContent(windowedStartOpensSettings() ? settingsViewSource()
                                                                  : onboardingViewSource());
}

ScreenManager& AppDelegate::rehearsals() {
  // In the windowed app the lock controller serves the rehearsals only, never a night. It reads the
  // keyboard layout, which the first window need not wait for: made when the first rehearsal starts.
  if (!screenManager_) screenManager_ = makeScreenManager();
  return *screenManager_;
}

void AppDelegate::startWindowMode() {
  mode_ = Mode::window;
  auto& app = *platform().application;
  app.setActivationPolicy(Application::ActivationPolicy::regular);
  installMainMenu();
  app.activate(true);
  if (windowedStartOpensSettings()) {
    showSettings();
    selfHealAgentIfNeeded();
  } else {
    showOnboarding();
  }
}

void AppDelegate::present(std::shared_ptr<SettingsWindow> window) {
  std::shared_ptr<SettingsWindow> previous = std::exchange(mainWindow_, window);
  window->makeKeyAndOrderFront();
  platform().application->activate(true);
  if (previous && previous != window) {
    // The successor is on screen already, so closing this one does not end the app.
    previous->close();
    // Released once the event in progress is over: it may come from the closing window's own view.
    RunLoop::main().post([previous = std::move(previous)] {});
  }
}

std::function<bool(std::function<void()>)> AppDelegate::runDemoAction() {
  return [weak = QPointer<AppDelegate>(this)](std::function<void()> onEnd) {
    if (!weak) return false;
    return weak->rehearsals().startOnboardingDemo(std::move(onEnd));
  };
}

void AppDelegate::presentOnboarding(std::unique_ptr<OnboardingNavigation> navigation) {
  QVariantMap properties{{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(navigation.get())}};
  present(std::make_shared<SettingsWindow>(
      RootView{onboardingViewSource(), properties, std::move(navigation)}, SettingsWindow::kOnboardingSize));
}

void AppDelegate::showOnboarding() {
  QPointer<AppDelegate> weak(this);
  presentOnboarding(std::make_unique<OnboardingNavigation>(
      runDemoAction(),
      [weak] {
        if (weak) weak->finishOnboarding();
      },
      false, OnboardingModel::restored(), Beats::resumePoint()));
}

void AppDelegate::showOnboardingPreview() {
  QPointer<AppDelegate> weak(this);
  presentOnboarding(std::make_unique<OnboardingNavigation>(
      runDemoAction(),
      [weak] {
        if (weak) weak->showSettings();
      },
      true, std::make_unique<OnboardingModel>(), OnboardingBeat::brand));
}

void AppDelegate::showSettings() {
  QPointer<AppDelegate> weak(this);
  SettingsView::Fields fields;
  fields.updater = updaterController_->updater();
  fields.onTestNow = [weak] {
    if (weak) weak->runTest();
  };
  fields.onPreviewOnboarding = [weak] {
    if (weak) weak->showOnboardingPreview();
  };
  fields.onUninstall = [weak] {
    if (weak) weak->confirmUninstall();
  };
  fields.startHour = Config::startHour();
  fields.axTrusted = platform().accessibility->isProcessTrusted();
  fields.enabled = Config::blockingEnabled();
  fields.blockingNow = Config::isBlockingNow(RunLoop::main().now());
  fields.use24Hour = Config::use24HourClock();
  fields.autoUpdates = true;
  fields.canCheckForUpdates = false;
  fields.axTimerInterval = SettingsView::kAxTimerInterval;

  SettingsView::Actions actions;
  actions.installAgent = [] { return AgentManager::install(); };
  actions.beginLoginItemsRecovery = [weak] {
    if (weak) weak->beginLoginItemsRecovery();
  };

  auto view = std::make_unique<SettingsView>(std::move(fields), std::move(actions));
  QVariantMap properties{{QStringLiteral("view"), QVariant::fromValue<QObject*>(view.get())}};
  present(std::make_shared<SettingsWindow>(RootView{settingsViewSource(), properties, std::move(view)},
                                           SettingsWindow::kSettingsSize));
}

void AppDelegate::finishOnboarding() {
  UserDefaults::standard().set("onboardingComplete", true);
  Config::seedClockFormatFromSystem();
  showSettings();
  if (!AgentManager::install()) {
    print("Onboarding complete but the scheduler could NOT be armed.");
    beginLoginItemsRecovery();
    return;
  }
  print("Onboarding complete — scheduler armed (lock " + std::to_string(Config::startHour()) + ":00 → " +
        std::to_string(Config::endHour()) + ":00).");
}

void AppDelegate::runTest() {
  rehearsals().startTest(platform().accessibility->isProcessTrusted(), [] {});
}

void AppDelegate::selfHealAgentIfNeeded() {
  // Only a copy where the nightly lock is meant to live repairs the agent, not any copy started.
  if (!AppInstaller::isInLocalApplicationsFolder(platform().bundle->bundlePath())) return;
  if (AgentManager::isLoaded()) return;
  if (platform().loginItems->agentStatus(AgentManager::plistPath()) == LoginItems::Status::requiresApproval) {
    DebugLog::shared().append("self-heal: Nocten is switched off in Login Items — asking the user");
    if (Config::blockingEnabled()) beginLoginItemsRecovery();
    return;
  }
  if (AgentManager::install()) {
    print("Self-heal: LaunchAgent not loaded — re-armed.");
    DebugLog::shared().append("self-heal: agent not loaded at Settings launch — re-armed");
    return;
  }
  // With blocking off nothing would fire tonight anyway.
  if (Config::blockingEnabled()) {
    DebugLog::shared().append("self-heal: re-arm bootstrap FAILED — asking the user");
    beginLoginItemsRecovery();
  }
}

void AppDelegate::beginLoginItemsRecovery() {
  if (recoveryAlertVisible_) return;
  awaitingLoginItemsFix_ = true;
  recoveryAlertVisible_ = true;
  const int answer = platform().alerts->runModal(
      Alerts::Alert{Alerts::Style::warning,
                    "Nocten is switched off",
                    "Nocten was turned off in System Settings → Login Items & Extensions, so it will not "
                    "lock at night. macOS "
                    "only lets you flip that switch yourself.\n\nIn the list, find \"Nocten\" and turn it "
                    "back on — you may "
                    "need to scroll down. Then come back here, and Nocten re-arms itself.",
                    {"Open Login Items", "Not Now"}});
  recoveryAlertVisible_ = false;
  // Still awaited whatever the answer: the next activation looks again.
  if (answer == 0) platform().loginItems->openSettings();
}

void AppDelegate::applicationDidBecomeActive() {
  if (mode_ != Mode::window || !awaitingLoginItemsFix_) return;
  if (platform().loginItems->agentStatus(AgentManager::plistPath()) == LoginItems::Status::requiresApproval)
    return;
  awaitingLoginItemsFix_ = false;
  // This runs inside the alert's own loop when the alert is up: ending the loop closes it.
  if (recoveryAlertVisible_) platform().alerts->abortModal();
  if (!AgentManager::isLoaded()) AgentManager::install();
  DebugLog::shared().append("self-heal: Login Items switched back on — agent re-armed");
}

void AppDelegate::confirmUninstall() { Uninstall::confirmUninstall(); }

std::vector<MenuItem> AppDelegate::mainMenu() {
  std::vector<MenuItem> menu;
  menu.push_back(
      submenu("Nocten", {
                            item("About Nocten", "orderFrontStandardAboutPanel:"),
                            separator(),
                            item("Hide Nocten", "hide:", "h"),
                            item("Hide Others", "hideOtherApplications:", "h", MenuItem::optionKey),
                            item("Show All", "unhideAllApplications:"),
                            separator(),
                            item("Quit Nocten", "terminate:", "q"),
                        }));
  menu.push_back(submenu("Edit", {
                                     item("Undo", "undo:", "z"),
                                     item("Redo", "redo:", "z", MenuItem::shiftKey),
                                     separator(),
                                     item("Cut", "cut:", "x"),
                                     item("Copy", "copy:", "c"),
                                     item("Paste", "paste:", "v"),
                                     item("Delete", "delete:"),
                                     separator(),
                                     item("Select All", "selectAll:", "a"),
                                 }));
  MenuItem window = submenu("Window", {
                                          item("Close", "performClose:", "w"),
                                          item("Minimize", "miniaturize:", "m"),
                                      });
  window.windowsMenu = true;
  menu.push_back(std::move(window));
  return menu;
}

void AppDelegate::installMainMenu() { platform().application->setMainMenu(mainMenu()); }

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
  if (mode_ == Mode::window) {
    if (mainWindow_) mainWindow_->makeKeyAndOrderFront();
    platform().application->activate(true);
  }
  return true;
}

void AppDelegate::applicationWillTerminate() {
  // Before the teardown, while the lock controller still tells whether a night's lock is up.
  updaterController_->applicationWillTerminate();
  if (screenManager_) screenManager_->deactivate();
}

void AppDelegate::openAccessibilitySettings() { platform().workspace->openURL(kAccessibilitySettings); }

}  // namespace nocten
