#include "app/Entry.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>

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

// While it lives, no file of the process grows beyond a few bytes: what a full disk does to a write.
class DiskFull {
 public:
  DiskFull() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved_;
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~DiskFull() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  DiskFull(const DiskFull&) = delete;
  DiskFull& operator=(const DiskFull&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(EntryTest, ASettingsWriteThatFailsIsReportedWithItsCauseAndExitsNonZero) {
  const std::string settings = UserDefaults::standard().path();
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string reason;
    bool readOnlyHome = false;
    bool diskFull = false;
  };
  const Case cases[] = {
      {"a folder in place of the file", [&] { std::filesystem::create_directories(settings); },
       "cannot read " + settings + ": Is a directory"},
      {"a read-only home", [&] { ::chmod(home().c_str(), 0555); },
       "cannot create folder " + home() + "/Library: Permission denied", true},
      {"a full disk", [] {}, "cannot write " + settings + ": File too large", false, true},
  };
  for (const auto& c : cases) {
    for (const char* flag : {"--setup", "--uninstall"}) {
      std::filesystem::remove_all(home() + "/Library");
      fake.output.lines.clear();
      fake.exit.statuses.clear();
      fake.processes.calls.clear();
      c.make();
      {
        std::optional<test::PermissionsEnforced> enforced;
        if (c.readOnlyHome) enforced.emplace();
        std::optional<DiskFull> full;
        if (c.diskFull) full.emplace();
        ASSERT_TRUE(Entry::runMaintenanceFlag({"Nocten", flag}));
      }
      ::chmod(home().c_str(), 0700);
      const bool setup = std::string(flag) == "--setup";
      EXPECT_EQ(printed(), (std::vector<std::string>{"Settings not saved: " + c.reason,
                                                     setup ? "Setup FAILED — agent not installed."
                                                           : "Agent uninstalled, onboarding NOT reset."}))
          << c.what << " " << flag;
      EXPECT_EQ(fake.exit.statuses, std::vector<int>{1}) << c.what << " " << flag;
      // The setup installs no agent whose nights would all end at once; the uninstall still removes it.
      EXPECT_EQ(fake.processes.calls.size(), setup ? 0u : 1u) << c.what << " " << flag;
    }
  }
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
