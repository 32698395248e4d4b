#include <filesystem>

#include "core/Config.h"
#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "tests/support/Fixture.h"
#include "tests/support/HeldUpdater.h"
#include "ui/SettingsView.h"

namespace nocten {
namespace {

class SettingsViewStateTest : public test::PlatformTest {
 protected:
  SettingsViewStateTest() {
    auto& defaults = UserDefaults::standard();
    defaults.set("onboardingComplete", true);
    defaults.set("blockStartHour", 23);
    defaults.set("blockEndHour", 6);
    defaults.set("debugLoggingEnabled", true);
    DebugLog::resetShared();
    fake.bundle.info = {{"NoctenUpdateFeedURL", test::HeldUpdater::kFeed},
                        {"NoctenUpdatePublicKey", test::HeldUpdater::kPublicKey}};
    held = std::make_unique<test::HeldUpdater>();
  }

  void at(int hour, int minute = 30, int second = 0) {
    loop.setWallClock(QDateTime(QDate(2026, 12, 16), QTime(hour, minute, second)));
  }

  // The view as the app delegate builds it, from what is stored now.
  SettingsView& open() {
    SettingsView::Fields fields;
    fields.updater = held->updater.get();
    fields.onUninstall = [this] { ++uninstalls; };
    fields.startHour = Config::startHour();
    fields.axTrusted = fake.accessibility.isProcessTrusted();
    fields.enabled = Config::blockingEnabled();
    fields.blockingNow = Config::isBlockingNow(loop.now());
    fields.use24Hour = Config::use24HourClock();
    SettingsView::Actions actions;
    actions.installAgent = [this] {
      ++installs;
      return installSucceeds;
    };
    actions.beginLoginItemsRecovery = [this] { ++recoveries; };
    actions.presentGuide = [this] { ++guidesPresented; };
    actions.dismissGuide = [this] { ++guidesDismissed; };
    view = std::make_unique<SettingsView>(std::move(fields), std::move(actions));
    return *view;
  }

  [[nodiscard]] std::string preferences() const { return test::readText(UserDefaults::standard().path()); }
  [[nodiscard]] static QStringList logged() { return DebugLog::shared().lines(); }
  [[nodiscard]] static std::string lastLogged() {
    const QStringList lines = logged();
    // After the time stamp and its two spaces.
    return lines.isEmpty() ? std::string() : lines.back().mid(14).toStdString();
  }

  std::unique_ptr<test::HeldUpdater> held;
  std::unique_ptr<SettingsView> view;
  bool installSucceeds = true;
  int installs = 0, recoveries = 0, guidesPresented = 0, guidesDismissed = 0, uninstalls = 0;
};

TEST_F(SettingsViewStateTest, TheGuardsRefuseOnlyWhatWouldEndTonightsLock) {
  enum class Action { switchOff, switchOn, hour21 };
  struct Case {
    const char* name;
    bool enabled;
    int hour;  // of the wall clock; the blocking hours are 23:00-6:00
    Action action;
    // What follows: none for nothing written or logged.
    std::optional<std::string> logLine;
    bool enabledAfter;
    int startHourAfter;
    bool lockedNowAfter;
  };
  const Case cases[] = {
      {"locked now, off", true, 23, Action::switchOff, std::nullopt, true, 23, true},
      {"locked now, on", true, 23, Action::switchOn, "nocten enabled by user", true, 23, true},
      {"locked now, new hour", true, 1, Action::hour21, std::nullopt, true, 23, true},
      {"off inside the hours, on", false, 23, Action::switchOn, "nocten enabled by user", true, 23, true},
      {"off inside the hours, off", false, 2, Action::switchOff, "nocten disabled by user", false, 23, false},
      {"off inside the hours, new hour", false, 23, Action::hour21, "schedule updated → lock 9:00 PM", false,
       21, false},
      {"outside the hours, off", true, 12, Action::switchOff, "nocten disabled by user", false, 23, false},
      {"outside the hours, on", true, 12, Action::switchOn, "nocten enabled by user", true, 23, false},
      {"outside the hours, new hour", true, 12, Action::hour21, "schedule updated → lock 9:00 PM", true, 21,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLog::resetShared();
    auto& defaults = UserDefaults::standard();
    defaults.set("blockStartHour", 23);
    defaults.set("blockEndHour", 6);
    defaults.set("blockingEnabled", c.enabled);
    at(c.hour);
    SettingsView& settings = open();
    const std::string before = preferences();
    const int installsBefore = installs;

    switch (c.action) {
      case Action::switchOff:
        settings.setEnabledBinding(false);
        break;
      case Action::switchOn:
        settings.setEnabledBinding(true);
        break;
      case Action::hour21:
        settings.setStartHour(21);
        break;
    }
    // The next tick brings blockingNow up to date with what is stored.
    settings.tick();

    if (!c.logLine) {
      EXPECT_EQ(preferences(), before) << "nothing written";
      EXPECT_TRUE(logged().isEmpty()) << logged().join('\n').toStdString();
    } else {
      EXPECT_EQ(lastLogged(), *c.logLine);
    }
    EXPECT_EQ(settings.enabled(), c.enabledAfter);
    EXPECT_EQ(settings.startHour(), c.startHourAfter);
    EXPECT_EQ(settings.lockedNow(), c.lockedNowAfter);
    EXPECT_EQ(Config::blockingEnabled(), c.enabledAfter);
    EXPECT_EQ(Config::startHour(), c.startHourAfter);
    EXPECT_EQ(installs - installsBefore, c.action == Action::hour21 && c.logLine ? 1 : 0);
  }
}

TEST_F(SettingsViewStateTest, ANewHourWritesBothHoursAndReinstallsOnlyAfterTheOnboarding) {
  struct Case {
    const char* name;
    bool onboardingComplete;
    bool installSucceeds;
    int installs;
    int recoveries;
  };
  const Case cases[] = {
      {"complete", true, true, 1, 0},
      {"complete, the install fails", true, false, 1, 1},
      {"not complete", false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    installs = recoveries = 0;
    auto& defaults = UserDefaults::standard();
    defaults.set("onboardingComplete", c.onboardingComplete);
    defaults.set("blockStartHour", 22);
    defaults.set("blockEndHour", 7);
    installSucceeds = c.installSucceeds;
    at(12);
    SettingsView& settings = open();
    settings.setStartHour(23);
    EXPECT_EQ(defaults.typedInteger("blockStartHour"), 23);
    EXPECT_EQ(defaults.typedInteger("blockEndHour"), 6);
    EXPECT_EQ(installs, c.installs);
    EXPECT_EQ(recoveries, c.recoveries);
    EXPECT_EQ(lastLogged(), "schedule updated → lock 11:00 PM");
    // The same hour again is no change and commits nothing.
    settings.setStartHour(23);
    EXPECT_EQ(installs, c.installs);
  }
}

TEST_F(SettingsViewStateTest, AFailedInstallWithoutTheAppDelegateAsksNothing) {
  installSucceeds = false;
  at(12);
  SettingsView::Fields fields;
  fields.startHour = 23;
  SettingsView::Actions actions;
  actions.installAgent = [] { return false; };
  SettingsView settings(std::move(fields), std::move(actions));
  settings.setStartHour(0);
  EXPECT_EQ(UserDefaults::standard().typedInteger("blockStartHour"), 0);
}

TEST_F(SettingsViewStateTest, TheClockMenuWritesItsKeyOnly) {
  at(23);
  SettingsView& settings = open();
  for (bool use24 : {true, false}) {
    settings.setClockBinding(use24);
    EXPECT_EQ(UserDefaults::standard().typedBool("use24HourClock"), use24);
    EXPECT_EQ(settings.use24Hour(), use24);
  }
  EXPECT_EQ(settings.hourLabel(settings.startHour()), "11:00 PM");
  EXPECT_TRUE(logged().isEmpty());
}

TEST_F(SettingsViewStateTest, TheTickFollowsTheTrustAndTheHours) {
  fake.accessibility.trusted = false;
  at(22, 59, 59);
  SettingsView& settings = open();
  settings.appear();
  ASSERT_FALSE(settings.axTrusted());
  ASSERT_FALSE(settings.blockingNow());
  const int activations = fake.application.activations;

  // Granted while open: at the next tick the guide goes and the app comes forward, once.
  fake.accessibility.trusted = true;
  loop.advance(1.9);
  EXPECT_FALSE(settings.axTrusted());
  loop.advance(0.1);
  EXPECT_TRUE(settings.axTrusted());
  EXPECT_EQ(guidesDismissed, 1);
  EXPECT_EQ(fake.application.activations, activations + 1);
  // The blocking hours began at 23:00, within this tick.
  EXPECT_TRUE(settings.blockingNow());
  EXPECT_TRUE(settings.lockedNow());
  loop.advance(6);
  EXPECT_EQ(guidesDismissed, 1);
  EXPECT_EQ(fake.application.activations, activations + 1);

  // Revoked: the row turns red at the next tick; the guide is not presented by itself.
  fake.accessibility.trusted = false;
  loop.advance(2);
  EXPECT_FALSE(settings.axTrusted());
  EXPECT_EQ(guidesPresented, 0);
  settings.openSettings();
  EXPECT_EQ(guidesPresented, 1);

  // The hours end at 6:00 and the locked-now look lifts at the first tick after it (ticks fall on even
  // seconds since the view appeared: 10 has just run).
  at(5, 59, 59);
  loop.advance(1);
  EXPECT_EQ(loop.now().time(), QTime(6, 0));
  EXPECT_TRUE(settings.lockedNow());
  loop.advance(1);
  EXPECT_FALSE(settings.lockedNow());

  // Gone from the screen: no more ticks, and the guide is dismissed whether or not it shows.
  settings.disappear();
  EXPECT_EQ(guidesDismissed, 2);
  fake.accessibility.trusted = true;
  loop.advance(10);
  EXPECT_FALSE(settings.axTrusted());
}

TEST_F(SettingsViewStateTest, AWindowOpenedWithTheTrustNeverTakesItForAGrant) {
  fake.accessibility.trusted = true;
  at(12);
  SettingsView& settings = open();
  settings.appear();
  const int activations = fake.application.activations;
  loop.advance(10);
  EXPECT_EQ(guidesDismissed, 0);
  EXPECT_EQ(fake.application.activations, activations);
}

TEST_F(SettingsViewStateTest, TheUpdatesCardDrivesTheUpdater) {
  SoftwareUpdater& updater = *held->updater;
  struct Flags {
    bool checks, downloads, switchShows;
  };
  for (const Flags& f : {Flags{true, true, true}, Flags{true, false, false}, Flags{false, true, false}}) {
    updater.setAutomaticallyChecksForUpdates(f.checks);
    updater.setAutomaticallyDownloadsUpdates(f.downloads);
    SettingsView& settings = open();
    EXPECT_TRUE(settings.autoUpdates()) << "until it appears";
    settings.appear();
    EXPECT_EQ(settings.autoUpdates(), f.switchShows) << f.checks << f.downloads;
    settings.disappear();
  }

  // Flipping it on sets both flags; off clears both.
  SettingsView& settings = open();
  settings.appear();
  settings.setAutoUpdatesBinding(true);
  EXPECT_TRUE(updater.automaticallyChecksForUpdates());
  EXPECT_TRUE(updater.automaticallyDownloadsUpdates());
  EXPECT_EQ(lastLogged(), "automatic updates on by user");
  settings.setAutoUpdatesBinding(false);
  EXPECT_FALSE(updater.automaticallyChecksForUpdates());
  EXPECT_FALSE(updater.automaticallyDownloadsUpdates());
  EXPECT_FALSE(settings.autoUpdates());
  EXPECT_EQ(lastLogged(), "automatic updates off by user");

  // The can-check value: the current one at appear, then every change, until the view goes.
  EXPECT_TRUE(settings.canCheckForUpdates());
  settings.checkForUpdates();
  EXPECT_EQ(held->checksStarted(), 1);
  EXPECT_FALSE(settings.canCheckForUpdates()) << "while the check runs";
  settings.checkForUpdates();
  EXPECT_EQ(held->checksStarted(), 1) << "no check while the updater cannot begin one";
  held->finishChecks();
  EXPECT_TRUE(settings.canCheckForUpdates());
  settings.disappear();
  held->beginCheck();
  EXPECT_TRUE(settings.canCheckForUpdates()) << "no longer followed";
  settings.appear();
  EXPECT_FALSE(settings.canCheckForUpdates());
  held->finishChecks();
  EXPECT_TRUE(settings.canCheckForUpdates());
}

TEST_F(SettingsViewStateTest, LabelsAndTheSummary) {
  const std::pair<int, const char*> hours[] = {{0, "12:00 AM"},  {9, "9:00 AM"},  {11, "11:00 AM"},
                                               {12, "12:00 PM"}, {13, "1:00 PM"}, {23, "11:00 PM"}};
  for (const auto& [hour, label] : hours)
    EXPECT_EQ(SettingsView::hourLabel(hour).toStdString(), label) << hour;

  // The unlock part stays 6:00 AM whatever end hour is stored.
  UserDefaults::standard().set("blockEndHour", 8);
  SettingsView& settings = open();
  EXPECT_EQ(settings.scheduleSummary().toStdString(), "Locks 11:00 PM, unlocks 6:00 AM.");

  struct Info {
    Value::Dictionary info;
    const char* version;
  };
  const Info infos[] = {
      {{{"CFBundleShortVersionString", "1.0"}, {"CFBundleVersion", "15"}}, "1.0 (build 15)"},
      {{}, "1.0 (build ?)"},
      {{{"CFBundleShortVersionString", 2}, {"CFBundleVersion", 15}}, "1.0 (build ?)"},
      {{{"CFBundleShortVersionString", "2.1"}}, "2.1 (build ?)"},
  };
  for (const auto& i : infos) {
    fake.bundle.info = i.info;
    EXPECT_EQ(settings.appVersion().toStdString(), i.version);
  }
}

TEST_F(SettingsViewStateTest, AnUnwritablePreferencesFileLeavesTheViewWorkingAndSaysSo) {
  // Preferences that cannot be replaced, whoever runs the test: a folder in the file's place.
  std::filesystem::remove(UserDefaults::standard().path());
  std::filesystem::create_directories(UserDefaults::standard().path());
  DebugLog::shared().setEnabled(true);
  at(12);
  SettingsView& settings = open();
  settings.setEnabledBinding(false);
  EXPECT_FALSE(settings.enabled());
  settings.setStartHour(21);
  EXPECT_EQ(settings.startHour(), 21);
  const QString lines = logged().join('\n');
  EXPECT_TRUE(lines.contains(QStringLiteral("settings: could not write blockingEnabled to ") +
                             QString::fromStdString(UserDefaults::standard().path())))
      << lines.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("could not write blockStartHour"))) << lines.toStdString();
  EXPECT_EQ(lastLogged(), "schedule updated → lock 9:00 PM");
}

}  // namespace
}  // namespace nocten
