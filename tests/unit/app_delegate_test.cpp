#include <algorithm>

#include "app/AgentManager.h"
#include "app/AppDelegate.h"
#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "lock/ScreenManager.h"
#include "onboarding/OnboardingNavigation.h"
#include "tests/support/Fixture.h"
#include "ui/SettingsView.h"
#include "ui/SettingsWindow.h"
#include "update/FileLock.h"
#include "update/SoftwareUpdater.h"

namespace nocten {
namespace {

class AppDelegateTest : public test::PlatformTest {
 protected:
  AppDelegateTest() {
    auto& defaults = UserDefaults::standard();
    defaults.set("onboardingComplete", true);
    defaults.set("blockStartHour", 23);
    loop.setWallClock(QDateTime(QDate(2026, 12, 16), QTime(23, 30)));
  }
};

TEST_F(AppDelegateTest, TheNightlyModeReportsTheTrustAndRefusesToQuitWhileLocked) {
  AppDelegate delegate({"Nocten", "--scheduled"});
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(delegate.mode(), AppDelegate::Mode::scheduled);
  ASSERT_NE(delegate.updaterController(), nullptr);
  EXPECT_NE(delegate.updaterController()->updater(), nullptr);
  EXPECT_EQ(fake.application.policy, Application::ActivationPolicy::accessory);
  EXPECT_EQ(printed().front(), "Accessibility permission OK.");
  ASSERT_EQ(delegate.screenManager()->state(), ScreenManager::State::blocked);
  EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());

  for (int request = 0; request < 2; ++request) {
    fake.output.lines.clear();
    EXPECT_FALSE(delegate.applicationShouldTerminate());
    EXPECT_EQ(printed(), std::vector<std::string>{"Terminate blocked — still in blocking hours."});
  }
  delegate.applicationWillTerminate();
  EXPECT_EQ(delegate.screenManager()->state(), ScreenManager::State::idle);
  EXPECT_TRUE(delegate.applicationShouldTerminate());
}

TEST_F(AppDelegateTest, EveryCopyOfTheAppSeesANightWhileItsLockIsUp) {
  {
    AppDelegate delegate({"Nocten", "--scheduled"});
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(delegate.screenManager()->state(), ScreenManager::State::blocked);
    EXPECT_TRUE(NightLock::isUp());
    EXPECT_FALSE(NightLock::holdForInstall());
    delegate.applicationWillTerminate();
    EXPECT_FALSE(NightLock::isUp());
  }

  // A night that comes up while an install holds the file blocks at once and takes the file after.
  auto install = NightLock::holdForInstall();
  ASSERT_TRUE(install);
  AppDelegate delegate({"Nocten", "--scheduled"});
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(delegate.screenManager()->state(), ScreenManager::State::blocked);
  EXPECT_FALSE(NightLock::isUp());
  loop.advance(5);
  EXPECT_FALSE(NightLock::isUp());
  install.reset();
  loop.advance(1);
  EXPECT_TRUE(NightLock::isUp());

  // The windowed app's rehearsals are no night.
  AppDelegate windowed({"Nocten"});
  windowed.applicationDidFinishLaunching();
  delegate.applicationWillTerminate();
  EXPECT_FALSE(NightLock::isUp());
}

TEST_F(AppDelegateTest, WithoutTrustTheWarningsComeFirstAndTheDegradedNightMayQuit) {
  fake.accessibility.trusted = false;
  AppDelegate delegate({"Nocten", "--scheduled"});
  delegate.applicationDidFinishLaunching();
  ASSERT_GE(printed().size(), 3u);
  EXPECT_EQ(printed()[0],
            "WARNING: Accessibility not granted — Nocten will NOT lock the screen tonight (P2.2r).");
  EXPECT_EQ(printed()[1], "To fix: System Settings → Privacy & Security → Accessibility → add/enable Nocten");
  EXPECT_TRUE(printed()[2].starts_with("[a11y] Accessibility is OFF"));
  EXPECT_TRUE(delegate.applicationShouldTerminate());
}

// Where no permission can help (a Wayland session), the platform's own words follow the warnings.
TEST_F(AppDelegateTest, AnUntrustablePlatformSaysWhyAfterTheWarnings) {
  DebugLog::shared().setEnabled(true);
  fake.accessibility.trusted = false;
  fake.accessibility.cause = Accessibility::Cause{"the platform's line", "the platform's debug line"};
  AppDelegate delegate({"Nocten", "--scheduled"});
  delegate.applicationDidFinishLaunching();
  ASSERT_GE(printed().size(), 4u);
  EXPECT_TRUE(printed()[0].starts_with("WARNING: Accessibility not granted"));
  EXPECT_TRUE(printed()[1].starts_with("To fix: System Settings"));
  EXPECT_EQ(printed()[2], "the platform's line");
  EXPECT_TRUE(printed()[3].starts_with("[a11y] Accessibility is OFF"));
  // Among the start's lines (the updater says its own).
  const QStringList lines = DebugLog::shared().lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
    return line.endsWith("  the platform's debug line");
  })) << lines.join('\n').toStdString();
  EXPECT_EQ(delegate.screenManager()->state(), ScreenManager::State::idle);
}

TEST_F(AppDelegateTest, TheWindowedAppQuitsFreely) {
  AppDelegate delegate({"Nocten"});
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(delegate.mode(), AppDelegate::Mode::window);
  ASSERT_NE(delegate.updaterController(), nullptr);
  EXPECT_NE(delegate.updaterController()->updater(), nullptr);
  EXPECT_EQ(fake.application.policy, Application::ActivationPolicy::regular);
  EXPECT_TRUE(delegate.applicationShouldTerminate());
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
  EXPECT_TRUE(delegate.applicationShouldHandleReopen());
  EXPECT_TRUE(printed().empty());
  EXPECT_FALSE(fake.exit.exited());
}

class WindowedAppTest : public AppDelegateTest {
 protected:
  AppDelegate& launch() {
    delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"Nocten"});
    delegate->applicationDidFinishLaunching();
    return *delegate;
  }
  [[nodiscard]] SettingsView* settingsView() const {
    return delegate->mainWindow() ? qobject_cast<SettingsView*>(delegate->mainWindow()->state()) : nullptr;
  }
  [[nodiscard]] test::FakeWindow* fakeWindow(int id) const {
    for (test::FakeWindow* window : fake.windows.live) {
      if (window->id == id) return window;
    }
    return nullptr;
  }
  [[nodiscard]] std::vector<std::string> windowEvents() const { return fake.windows.events; }

  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(WindowedAppTest, TestNowRehearsesOnOneLockControllerMadeForTheFirstRehearsal) {
  UserDefaults::standard().set("onboardingComplete", true);
  launch();
  EXPECT_EQ(delegate->screenManager(), nullptr);
  ASSERT_NE(settingsView(), nullptr);
  ScreenManager* first = nullptr;
  for (int rehearsal = 0; rehearsal < 2; ++rehearsal) {
    settingsView()->testNow();
    ASSERT_NE(delegate->screenManager(), nullptr);
    if (!first) first = delegate->screenManager();
    EXPECT_EQ(delegate->screenManager(), first);
    EXPECT_TRUE(first->isTest());
    EXPECT_EQ(first->state(), ScreenManager::State::blocked);
    first->endTest(false);
    loop.runPending();
    EXPECT_FALSE(first->isTest());
  }
}

TEST_F(WindowedAppTest, WithTheOnboardingCompleteTheSettingsWindowOpensWithWhatIsStored) {
  UserDefaults::standard().set("blockingEnabled", true);
  UserDefaults::standard().set("use24HourClock", true);
  fake.accessibility.trusted = false;
  launch();
  ASSERT_NE(delegate->mainWindow(), nullptr);
  EXPECT_EQ(delegate->mainWindow()->contentSize(), (Size{460, 660}));
  test::FakeWindow* window = fakeWindow(1);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->source.toString().toStdString(), "qrc:/Nocten/Ui/SettingsView.qml");
  EXPECT_TRUE(window->visible);
  EXPECT_TRUE(window->key);
  EXPECT_TRUE(window->centred);

  // The recipe.
  const WindowSpec& spec = window->spec;
  EXPECT_EQ(spec.frame, (Rect{0, 0, 460, 660}));
  EXPECT_EQ(spec.level, WindowLevel::normal);
  EXPECT_EQ(spec.styleMask, WindowStyle::titled | WindowStyle::closable | WindowStyle::miniaturizable |
                                WindowStyle::fullSizeContentView);
  EXPECT_TRUE(spec.titlebarAppearsTransparent);
  EXPECT_TRUE(spec.titleHidden);
  EXPECT_TRUE(spec.movableByBackground);
  EXPECT_EQ(spec.backgroundColor, (Rgb{10, 10, 11}));
  EXPECT_TRUE(spec.opaque);
  EXPECT_TRUE(spec.darkAppearance);
  EXPECT_EQ(spec.title, "Nocten");

  SettingsView* view = settingsView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(window->contentProperties.value("view").value<QObject*>(), view);
  EXPECT_EQ(view->startHour(), 23);
  EXPECT_FALSE(view->axTrusted());
  EXPECT_TRUE(view->enabled());
  EXPECT_TRUE(view->blockingNow()) << "23:30 lies in 23:00-6:00";
  EXPECT_TRUE(view->use24Hour());
  EXPECT_TRUE(view->autoUpdates());
  EXPECT_FALSE(view->canCheckForUpdates());

  // The updates card drives the delegate's own updater.
  view->appear();
  view->setAutoUpdatesBinding(false);
  SoftwareUpdater* updater = delegate->updaterController()->updater();
  EXPECT_FALSE(updater->automaticallyChecksForUpdates());
  EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
  view->setAutoUpdatesBinding(true);
  EXPECT_TRUE(updater->automaticallyChecksForUpdates());
  EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
  view->disappear();

  // The main menu, once, with every key equivalent.
  EXPECT_EQ(fake.application.mainMenuInstalls, 1);
  std::vector<std::string> keys;
  for (const MenuItem& top : fake.application.mainMenu) {
    EXPECT_TRUE(top.title.empty());
    for (const MenuItem& item : top.submenu) {
      if (item.separator) continue;
      std::string key = item.keyEquivalent.empty() ? "-" : item.keyEquivalent;
      if (item.modifiers & MenuItem::shiftKey) key = "shift-" + key;
      if (item.modifiers & MenuItem::optionKey) key = "option-" + key;
      keys.push_back(top.submenuTitle + "/" + item.title + " " + item.action + " " + key);
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "Nocten/About Nocten orderFrontStandardAboutPanel: -",
                      "Nocten/Hide Nocten hide: h",
                      "Nocten/Hide Others hideOtherApplications: option-h",
                      "Nocten/Show All unhideAllApplications: -",
                      "Nocten/Quit Nocten terminate: q",
                      "Edit/Undo undo: z",
                      "Edit/Redo redo: shift-z",
                      "Edit/Cut cut: x",
                      "Edit/Copy copy: c",
                      "Edit/Paste paste: v",
                      "Edit/Delete delete: -",
                      "Edit/Select All selectAll: a",
                      "Window/Close performClose: w",
                      "Window/Minimize miniaturize: m",
                  }));
  EXPECT_TRUE(fake.application.mainMenu.back().windowsMenu);
}

TEST_F(WindowedAppTest, ANewWindowIsOnScreenBeforeTheOldOneCloses) {
  UserDefaults::standard().set("onboardingComplete", false);
  launch();
  ASSERT_NE(fakeWindow(1), nullptr);
  EXPECT_EQ(fakeWindow(1)->source.toString().toStdString(), "qrc:/Nocten/Onboarding/OnboardingView.qml");
  EXPECT_EQ(delegate->mainWindow()->contentSize(), (Size{900, 620}));

  fake.windows.events.clear();
  delegate->showSettings();
  EXPECT_EQ(windowEvents(), (std::vector<std::string>{"create 2", "center 2", "key 2", "close 1"}));
  EXPECT_EQ(fake.windows.visibleWindows().size(), 1u);
  // The old window goes once the event in progress is over.
  EXPECT_NE(fakeWindow(1), nullptr);
  loop.runPending();
  EXPECT_EQ(fakeWindow(1), nullptr);

  // Presenting the window that is up closes nothing.
  fake.windows.events.clear();
  delegate->present(delegate->mainWindow());
  EXPECT_EQ(windowEvents(), (std::vector<std::string>{"key 2"}));
  EXPECT_TRUE(fakeWindow(2)->visible);
}

TEST_F(WindowedAppTest, FinishingTheOnboardingShowsTheSettingsAndArmsTheScheduler) {
  struct Case {
    int bootstrapStatus;
    std::string line;
  };
  const Case cases[] = {
      {0, "Onboarding complete — scheduler armed (lock 0:00 → 6:00)."},
      {5, "Onboarding complete but the scheduler could NOT be armed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    UserDefaults::standard().removeDomain();
    fake.output.lines.clear();
    fake.processes.answer = [&](const std::string&, const std::vector<std::string>& arguments) {
      return arguments.front() == "bootstrap" ? c.bootstrapStatus : 0;
    };
    launch();
    ASSERT_EQ(fakeWindow(fake.windows.lastId)->source.toString().toStdString(),
              "qrc:/Nocten/Onboarding/OnboardingView.qml");
    // The onboarding's completion, as its finale calls it.
    QObject* handOver = delegate->mainWindow()->state();
    ASSERT_NE(handOver, nullptr);
    QMetaObject::invokeMethod(handOver, "complete");
    EXPECT_TRUE(UserDefaults::standard().boolForKey("onboardingComplete"));
    EXPECT_TRUE(UserDefaults::standard().typedBool("use24HourClock").has_value())
        << "the clock format is seeded";
    ASSERT_NE(settingsView(), nullptr);
    EXPECT_TRUE(delegate->mainWindow()->isVisible());
    EXPECT_EQ(printed().back(), c.line);
    loop.runPending();
  }
}

TEST_F(WindowedAppTest, ThePreviewWritesNothingAndEndsInAFreshSettingsWindow) {
  launch();
  const std::string before = test::readText(UserDefaults::standard().path());
  settingsView()->previewOnboarding();
  test::FakeWindow* preview = fakeWindow(2);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->source.toString().toStdString(), "qrc:/Nocten/Onboarding/OnboardingView.qml");
  EXPECT_TRUE(preview->visible);
  EXPECT_FALSE(fakeWindow(1)->visible);
  QObject* handOver = delegate->mainWindow()->state();
  QMetaObject::invokeMethod(handOver, "complete");
  loop.runPending();
  EXPECT_NE(fakeWindow(3), nullptr);
  EXPECT_NE(settingsView(), nullptr);
  EXPECT_EQ(test::readText(UserDefaults::standard().path()), before);
  EXPECT_TRUE(printed().empty());
}

TEST_F(WindowedAppTest, TheViewsClosuresDoNothingOnceTheDelegateIsGone) {
  launch();
  const std::shared_ptr<SettingsWindow> window = delegate->mainWindow();
  auto* view = qobject_cast<SettingsView*>(window->state());
  delegate.reset();
  const int created = fake.windows.lastId;
  view->previewOnboarding();
  view->testNow();
  view->uninstall();
  EXPECT_EQ(fake.windows.lastId, created);
}

TEST_F(WindowedAppTest, AReopenBringsTheWindowBack) {
  launch();
  fakeWindow(1)->visible = false;
  fakeWindow(1)->key = false;
  const int activations = fake.application.activations;
  EXPECT_TRUE(delegate->applicationShouldHandleReopen());
  EXPECT_TRUE(fakeWindow(1)->visible);
  EXPECT_TRUE(fakeWindow(1)->key);
  EXPECT_EQ(fake.application.activations, activations + 1);
}

TEST_F(WindowedAppTest, StoredHoursOfAnotherTypeOrOutOfRangeShowWhatIsReadAndAreNotRewritten) {
  struct Case {
    Value stored;
    int startHour;
    const char* label;
  };
  // Config reads each of them as the default hour.
  const Case cases[] = {{Value("22"), 0, "12:00 AM"},
                        {Value(22.5), 0, "12:00 AM"},
                        {Value(30), 0, "12:00 AM"},
                        {Value(-3), 0, "12:00 AM"}};
  for (const auto& c : cases) {
    UserDefaults::standard().set("blockStartHour", c.stored);
    const std::string before = test::readText(UserDefaults::standard().path());
    launch();
    SettingsView* view = settingsView();
    ASSERT_NE(view, nullptr);
    view->appear();
    loop.advance(4);
    EXPECT_EQ(view->startHour(), c.startHour);
    EXPECT_EQ(view->scheduleSummary().toStdString(), std::string("Locks ") + c.label + ", unlocks 6:00 AM.");
    EXPECT_FALSE(view->hourOptions().isEmpty());
    EXPECT_EQ(test::readText(UserDefaults::standard().path()), before);
    view->disappear();
    delegate.reset();
    loop.runPending();
  }
}

TEST_F(AppDelegateTest, TheCardOpensTheAccessibilityList) {
  AppDelegate::openAccessibilitySettings();
  EXPECT_EQ(fake.workspace.opened,
            std::vector<std::string>{
                "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});
}

TEST_F(AppDelegateTest, AWindowedStartBeforeTheOnboardingIsCompleteOpensItAtItsCheckpoint) {
  auto& defaults = UserDefaults::standard();
  defaults.set("onboardingComplete", false);
  defaults.set("onboardingV2Beat", 9);
  defaults.set("onboardingV2Late", 26);
  AppDelegate delegate({"Nocten"});
  delegate.applicationDidFinishLaunching();
  ASSERT_NE(delegate.mainWindow(), nullptr);
  ASSERT_EQ(fake.windows.live.size(), 1u);
  const test::FakeWindow& window = **fake.windows.live.begin();
  EXPECT_EQ(window.source.toString().toStdString(), "qrc:/Nocten/Onboarding/OnboardingView.qml");
  auto* navigation = qobject_cast<OnboardingNavigation*>(delegate.mainWindow()->state());
  ASSERT_NE(navigation, nullptr);
  EXPECT_EQ(window.contentProperties.value("navigation").value<QObject*>(), navigation);
  EXPECT_EQ(delegate.mainWindow()->contentSize(), (Size{900, 620}));
  EXPECT_TRUE(window.visible && window.key);
  EXPECT_TRUE(window.spec.movableByBackground);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::accessibility);
  EXPECT_FALSE(navigation->preview());
  EXPECT_EQ(navigation->model()->late(), 26);
  // The demonstration is the lock controller's onboarding demo, one at a time.
  EXPECT_TRUE(navigation->runDemo(QJSValue()));
  EXPECT_TRUE(delegate.screenManager()->isTest());
  EXPECT_FALSE(navigation->runDemo(QJSValue()));
  delegate.screenManager()->endTest(false);
  // Without the permission the demonstration cannot start.
  fake.accessibility.trusted = false;
  EXPECT_FALSE(navigation->runDemo(QJSValue()));
}

TEST_F(AppDelegateTest, CompletingTheOnboardingMarksItAndArmsTheScheduler) {
  struct Case {
    int bootstrap;
    const char* line;
  };
  const Case cases[] = {
      {0, "Onboarding complete — scheduler armed (lock 23:00 → 6:00)."},
      {5, "Onboarding complete but the scheduler could NOT be armed."},
  };
  for (const auto& c : cases) {
    UserDefaults::standard().set("onboardingComplete", false);
    fake.processes.answer = [&](const std::string&, const std::vector<std::string>& args) {
      return args.front() == "bootstrap" ? c.bootstrap : 0;
    };
    AppDelegate delegate({"Nocten"});
    delegate.applicationDidFinishLaunching();
    auto* navigation = qobject_cast<OnboardingNavigation*>(delegate.mainWindow()->state());
    ASSERT_NE(navigation, nullptr);
    fake.output.lines.clear();
    navigation->complete();
    EXPECT_TRUE(UserDefaults::standard().boolForKey("onboardingComplete"));
    EXPECT_TRUE(UserDefaults::standard().object("use24HourClock"));
    ASSERT_FALSE(printed().empty());
    EXPECT_EQ(printed().back(), c.line);
    loop.runPending();
  }
  // Once complete, a windowed start opens the settings, not the onboarding.
  AppDelegate later({"Nocten"});
  later.applicationDidFinishLaunching();
  ASSERT_NE(later.mainWindow(), nullptr);
  EXPECT_EQ(later.mainWindow()->contentSize(), (Size{460, 660}));
  loop.runPending();
}

}  // namespace
}  // namespace nocten
