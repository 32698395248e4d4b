// The windowed start's repair of the agent and the Login Items recovery, as a state machine over the
// doubles: launchctl's answers, the Login Items status, the alert and the activations.

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

using Status = LoginItems::Status;

const std::string kRecoveryText =
    "Nocten was turned off in System Settings → Login Items & Extensions, so it will not lock at night. "
    "macOS "
    "only lets you flip that switch yourself.\n\nIn the list, find \"Nocten\" and turn it back on — you may "
    "need "
    "to scroll down. Then come back here, and Nocten re-arms itself.";

class SelfRepairTest : public test::PlatformTest {
 protected:
  SelfRepairTest() {
    auto& defaults = UserDefaults::standard();
    defaults.set("onboardingComplete", true);
    defaults.set("debugLoggingEnabled", true);
    DebugLog::resetShared();
    // Outside the blocking hours, so that nothing but the repair happens.
    loop.setWallClock(QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
    fake.bundle.path = "/Applications/Nocten.app";
    fake.bundle.executable = "/Applications/Nocten.app/Contents/MacOS/Nocten";
    fake.processes.answer = [this](const std::string&, const std::vector<std::string>& args) {
      if (args[0] == "print") return loaded ? 0 : 113;
      if (args[0] == "bootstrap") {
        if (!bootstrapWorks) return 5;
        loaded = true;
      }
      return 0;
    };
  }

  void start() { delegate.applicationDidFinishLaunching(); }

  [[nodiscard]] std::vector<std::string> launchctlVerbs() const {
    std::vector<std::string> verbs;
    for (const auto& call : fake.processes.calls) verbs.push_back(call.arguments.at(0));
    return verbs;
  }
  [[nodiscard]] std::vector<std::string> debugLines() const {
    std::vector<std::string> lines;
    // Those of the agent and its repair (the lock controller notes its keys too).
    for (const auto& line : DebugLog::shared().lines()) {
      const std::string text = line.mid(14).toStdString();
      if (text.starts_with("self-heal") || text.starts_with("agent")) lines.push_back(text);
    }
    return lines;
  }
  [[nodiscard]] int recoveryAlerts() const {
    int count = 0;
    for (const auto& alert : fake.alerts.shown) count += alert.message == "Nocten is switched off";
    return count;
  }

  bool loaded = false;
  bool bootstrapWorks = true;
  AppDelegate delegate{{"Nocten"}};
};

TEST_F(SelfRepairTest, TheWindowedStartRepairsAsTheAgentAndLoginItemsStand) {
  struct Case {
    const char* what;
    std::string bundle;
    bool loaded;
    Status status;
    bool bootstrapWorks;
    bool blockingEnabled;
    std::vector<std::string> verbs;
    std::vector<std::string> printed;
    std::vector<std::string> debug;
    bool asks;
  };
  const std::string healed = "self-heal: agent not loaded at Settings launch — re-armed";
  const std::string switchedOff = "self-heal: Nocten is switched off in Login Items — asking the user";
  const std::string failed = "self-heal: re-arm bootstrap FAILED — asking the user";
  const std::string bootstrapFailed =
      "AgentManager: bootstrap FAILED (exit 5) — agent NOT loaded, Nocten will "
      "not fire tonight";
  const std::vector<Case> cases{
      {"from the user's Applications folder",
       "/home/user/Applications/Nocten.app",
       false,
       Status::notRegistered,
       true,
       true,
       {},
       {},
       {},
       false},
      {"from the network's Applications folder",
       "/Network/Applications/Nocten.app",
       false,
       Status::notRegistered,
       true,
       true,
       {},
       {},
       {},
       false},
      {"loaded", "/Applications/Nocten.app", true, Status::enabled, true, true, {"print"}, {}, {}, false},
      {"not loaded",
       "/Applications/Nocten.app",
       false,
       Status::notRegistered,
       true,
       true,
       {"print", "bootout", "bootstrap"},
       {"Self-heal: LaunchAgent not loaded — re-armed."},
       {healed},
       false},
      {"not loaded, enabled in Login Items",
       "/Applications/Nocten.app",
       false,
       Status::enabled,
       true,
       true,
       {"print", "bootout", "bootstrap"},
       {"Self-heal: LaunchAgent not loaded — re-armed."},
       {healed},
       false},
      {"switched off",
       "/Applications/Nocten.app",
       false,
       Status::requiresApproval,
       true,
       true,
       {"print"},
       {},
       {switchedOff},
       true},
      {"switched off, blocking off",
       "/Applications/Nocten.app",
       false,
       Status::requiresApproval,
       true,
       false,
       {"print"},
       {},
       {switchedOff},
       false},
      {"bootstrap fails",
       "/Applications/Nocten.app",
       false,
       Status::notFound,
       false,
       true,
       {"print", "bootout", "bootstrap"},
       {bootstrapFailed},
       {"agent bootstrap FAILED exit=5", failed},
       true},
      {"bootstrap fails, blocking off",
       "/Applications/Nocten.app",
       false,
       Status::notFound,
       false,
       false,
       {"print", "bootout", "bootstrap"},
       {bootstrapFailed},
       {"agent bootstrap FAILED exit=5"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppDelegate fresh({"Nocten"});
    fake.processes.calls.clear();
    fake.output.lines.clear();
    fake.alerts.shown.clear();
    DebugLog::resetShared();
    fake.bundle.path = c.bundle;
    loaded = c.loaded;
    bootstrapWorks = c.bootstrapWorks;
    fake.loginItems.status = c.status;
    UserDefaults::standard().set("blockingEnabled", c.blockingEnabled);
    fresh.applicationDidFinishLaunching();
    EXPECT_EQ(launchctlVerbs(), c.verbs);
    EXPECT_EQ(printed(), c.printed);
    EXPECT_EQ(debugLines(), c.debug);
    EXPECT_EQ(recoveryAlerts(), c.asks ? 1 : 0);
    EXPECT_EQ(fresh.awaitingLoginItemsFix(), c.asks);
    EXPECT_FALSE(fresh.recoveryAlertVisible());
  }
}

TEST_F(SelfRepairTest, TheRecoveryAlertAsksToSwitchTheAppBackOn) {
  fake.loginItems.status = Status::requiresApproval;
  for (const int answer : {0, 1}) {
    SCOPED_TRACE(answer == 0 ? "Open Login Items" : "Not Now");
    fake.alerts.shown.clear();
    fake.loginItems.settingsOpened = 0;
    fake.alerts.answer = [answer](const Alerts::Alert&) { return answer; };
    delegate.beginLoginItemsRecovery();
    ASSERT_EQ(fake.alerts.shown.size(), 1u);
    const auto& alert = fake.alerts.shown[0];
    EXPECT_EQ(alert.style, Alerts::Style::warning);
    EXPECT_EQ(alert.message, "Nocten is switched off");
    EXPECT_EQ(alert.informativeText, kRecoveryText);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Open Login Items", "Not Now"}));
    EXPECT_EQ(fake.loginItems.settingsOpened, answer == 0 ? 1 : 0);
    EXPECT_TRUE(delegate.awaitingLoginItemsFix());
    EXPECT_FALSE(delegate.recoveryAlertVisible());
  }
}

TEST_F(SelfRepairTest, AfterNotNowTheActivationThatFindsTheSwitchOnRearmsTheAgent) {
  fake.loginItems.status = Status::requiresApproval;
  fake.alerts.answer = [](const Alerts::Alert&) { return 1; };
  start();
  ASSERT_EQ(recoveryAlerts(), 1);
  fake.processes.calls.clear();

  // Still switched off: nothing, and the next activation asks again.
  delegate.applicationDidBecomeActive();
  EXPECT_TRUE(delegate.awaitingLoginItemsFix());
  EXPECT_TRUE(launchctlVerbs().empty());

  fake.loginItems.status = Status::enabled;
  delegate.applicationDidBecomeActive();
  EXPECT_FALSE(delegate.awaitingLoginItemsFix());
  EXPECT_EQ(launchctlVerbs(), (std::vector<std::string>{"print", "bootout", "bootstrap"}));
  EXPECT_EQ(debugLines().back(), "self-heal: Login Items switched back on — agent re-armed");
  EXPECT_EQ(fake.alerts.aborts, 0);

  // Nothing pending any more: activations ask nothing.
  const auto queries = fake.loginItems.queried.size();
  delegate.applicationDidBecomeActive();
  EXPECT_EQ(fake.loginItems.queried.size(), queries);
}

TEST_F(SelfRepairTest, AnActivationWhileTheAlertIsUpClosesItAndNeverASecondOneComes) {
  fake.loginItems.status = Status::requiresApproval;
  int shownWhileUp = 0;
  fake.alerts.answer = [&](const Alerts::Alert&) {
    EXPECT_TRUE(delegate.recoveryAlertVisible());
    // Asked again while it is up (a failed install elsewhere): no second alert.
    delegate.beginLoginItemsRecovery();
    shownWhileUp = static_cast<int>(fake.alerts.shown.size());
    // The user comes back with the switch still off, then with it on.
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(fake.alerts.aborts, 0);
    fake.loginItems.status = Status::enabled;
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(fake.alerts.aborts, 1);
    return Alerts::aborted;
  };
  // The settings start asks.
  start();
  EXPECT_EQ(shownWhileUp, 1);
  EXPECT_EQ(recoveryAlerts(), 1);
  EXPECT_FALSE(delegate.awaitingLoginItemsFix());
  EXPECT_FALSE(delegate.recoveryAlertVisible());
  EXPECT_EQ(fake.loginItems.settingsOpened, 0);
  EXPECT_TRUE(loaded);
}

TEST_F(SelfRepairTest, TheNightlyProcessNeverLooksAtLoginItems) {
  AppDelegate nightly({"Nocten", "--scheduled"});
  nightly.applicationDidFinishLaunching();
  // Even were a recovery awaited there.
  fake.alerts.answer = [](const Alerts::Alert&) { return 1; };
  nightly.beginLoginItemsRecovery();
  nightly.applicationDidBecomeActive();
  EXPECT_TRUE(fake.loginItems.queried.empty());
}

}  // namespace
}  // namespace nocten
