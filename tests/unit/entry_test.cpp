#include "app/Entry.h"

#include <filesystem>

#include "app/AgentManager.h"
#include "core/UserDefaults.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

class EntryTest : public test::PlatformTest {};

TEST_F(EntryTest, OnlyTheFirstFlagInTableOrderActsWhereverItStands) {
  struct Case {
    std::vector<std::string> args;
    std::string line;  // empty: no flag, the application runs
    int status;
  };
  const Case cases[] = {
      {{"Nocten", "--setup"}, "Setup complete — agent installed.", 0},
      {{"Nocten", "--uninstall", "--setup"}, "Setup complete — agent installed.", 0},
      {{"Nocten", "--setup", "--uninstall"}, "Setup complete — agent installed.", 0},
      {{"Nocten", "--check-ax", "--uninstall"}, "Agent uninstalled, onboarding reset.", 0},
      {{"Nocten", "--scheduled", "--check-ax"}, "AX: TRUSTED", 0},
      {{"Nocten", "--self-check", "--check-ax"}, "AX: TRUSTED", 0},
      {{"Nocten", "--SETUP"}, "", 0},
      {{"Nocten", "--setup=1"}, "", 0},
      {{"Nocten", "-setup"}, "", 0},
      {{"Nocten", "--check-ax "}, "", 0},
      {{"Nocten", "--scheduled"}, "", 0},
      {{"Nocten", "whatever", "--Uninstall"}, "", 0},
  };
  for (const auto& c : cases) {
    fake.output.lines.clear();
    fake.exit.statuses.clear();
    const bool handled = Entry::runMaintenanceFlag(c.args);
    EXPECT_EQ(handled, !c.line.empty()) << c.args.back();
    if (c.line.empty()) {
      EXPECT_TRUE(printed().empty());
      EXPECT_FALSE(fake.exit.exited());
    } else {
      EXPECT_EQ(printed(), std::vector<std::string>{c.line}) << c.args.back();
      EXPECT_EQ(fake.exit.statuses, std::vector<int>{c.status});
    }
  }
}

TEST_F(EntryTest, TheSelfCheckPrintsNothingAndExitsZeroOnlyWhenTheBundleHasABuild) {
  for (const auto& [build, status] :
       std::vector<std::pair<std::optional<std::string>, int>>{{"15", 0}, {"", 1}, {std::nullopt, 1}}) {
    fake.exit.statuses.clear();
    fake.bundle.info.clear();
    if (build) fake.bundle.info.insert_or_assign("CFBundleVersion", *build);
    ASSERT_TRUE(Entry::runMaintenanceFlag({"Nocten", "--self-check"}));
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{status});
    EXPECT_TRUE(printed().empty());
  }
}

TEST_F(EntryTest, SetupMarksOnboardingCompleteEvenWhenTheAgentFails) {
  fake.processes.answer = [](const std::string&, const std::vector<std::string>& args) {
    return args.front() == "bootstrap" ? 5 : 0;
  };
  ASSERT_TRUE(Entry::runMaintenanceFlag({"Nocten", "--setup"}));
  EXPECT_EQ(printed().back(), "Setup FAILED — agent not installed.");
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{1});
  EXPECT_TRUE(UserDefaults::standard().boolForKey("onboardingComplete"));
}

TEST_F(EntryTest, UninstallTouchesOnlyTheAgentAndTheOnboardingFlag) {
  auto& defaults = UserDefaults::standard();
  defaults.set("blockStartHour", 22);
  defaults.set("onboardingV2Beat", 7);
  ASSERT_TRUE(Entry::runMaintenanceFlag({"Nocten", "--setup"}));
  ASSERT_TRUE(std::filesystem::exists(AgentManager::plistPath()));
  ASSERT_TRUE(Entry::runMaintenanceFlag({"Nocten", "--uninstall"}));
  EXPECT_FALSE(std::filesystem::exists(AgentManager::plistPath()));
  EXPECT_EQ(defaults.typedBool("onboardingComplete"), false);
  EXPECT_EQ(defaults.typedInteger("blockStartHour"), 22);
  EXPECT_EQ(defaults.typedInteger("onboardingV2Beat"), 7);
}

TEST_F(EntryTest, CheckAxRecordsTheTrustAndTheBundleInTheLogFolder) {
  const std::string probe = home() + "/Library/Logs/Nocten/ax-probe.txt";
  for (bool trusted : {false, true}) {
    fake.exit.statuses.clear();
    fake.output.lines.clear();
    fake.accessibility.trusted = trusted;
    std::filesystem::remove_all(home() + "/Library/Logs");
    ASSERT_TRUE(Entry::runMaintenanceFlag({"Nocten", "--check-ax"}));
    EXPECT_EQ(test::readText(probe),
              std::string(trusted ? "TRUSTED " : "not trusted ") + fake.bundle.path + "\n");
    EXPECT_EQ(printed(), std::vector<std::string>{trusted ? "AX: TRUSTED" : "AX: not trusted"});
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{trusted ? 0 : 1});
  }
}

}  // namespace
}  // namespace nocten
