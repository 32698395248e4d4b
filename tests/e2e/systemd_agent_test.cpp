// launchctl's verbs as the platform layer carries them out on a real user manager.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/PropertyList.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/SystemdAgent.h"
#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/UserManager.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kDomain = "gui/" + std::to_string(::getuid());
const std::string kLabel = "test.agent";
const std::string kTarget = kDomain + "/" + kLabel;

class SystemdAgentE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = UserManager::start(box);
    ASSERT_TRUE(manager) << readFile(box.home() + "/.user-manager.log");
    // This process is the session's program now: the platform layer and systemctl read these.
    const auto& env = manager->environment();
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "NOCTEN_SYSTEM_ROOT"}) {
      ::setenv(name, env.value(name).toUtf8().constData(), 1);
    }
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"})
      ::unsetenv(name);
    processes = linux_platform::makeProcesses();
  }

  int launchctl(const std::vector<std::string>& arguments) {
    return processes->run("/bin/launchctl", arguments);
  }

  std::string writeAgent(const Value::Dictionary& agent) {
    const std::string path = box.home() + "/agent.plist";
    std::ofstream(path) << PropertyList::toXml(Value(agent)).value();
    return path;
  }

  [[nodiscard]] std::string unitFile(const char* suffix) const {
    return box.home() + "/.local/share/systemd/user/" + kLabel + suffix;
  }

  Sandbox box;
  std::unique_ptr<UserManager> manager;
  std::unique_ptr<Processes> processes;
};

TEST_F(SystemdAgentE2E, EveryArgumentReachesTheProgramAsWritten) {
  // Words that would change the command if systemd read them as its own syntax.
  const std::vector<std::string> words = {
      "two words",   "\"double\"",     "'single'", "$HOME", "${HOME}",   "$$",        "%h", "100%",
      "back\\slash", "trailing\\",     ";",        "a ; b", "new\nline", "tab\there", "-x", "@at",
      "ünïcødé",     "\\\"mixed'$%\\", ""};
  Value::Array arguments{"/bin/sh", "-c", "for a; do printf '[%s]' \"$a\"; done", "sh"};
  std::string expected;
  for (const auto& word : words) {
    arguments.emplace_back(word);
    expected += "[" + word + "]";
  }
  // The output path is awkward too; it is a setting's value rather than a command word.
  const std::string output = box.home() + "/out 100% $x;y.log";
  const std::string plist = writeAgent({{"Label", kLabel},
                                        {"ProgramArguments", arguments},
                                        {"RunAtLoad", true},
                                        {"StandardOutPath", output},
                                        {"StandardErrorPath", output}});

  ASSERT_EQ(launchctl({"bootstrap", kDomain, plist}), 0);
  EXPECT_TRUE(test::waitUntil([&] { return readFile(output) == expected; }, 20000))
      << readFile(output) << "\n"
      << readFile(unitFile(".service"));
  EXPECT_FALSE(fs::exists(unitFile(".timer"))) << "no calendar, no timer";
  EXPECT_EQ(
      manager->run("systemd-analyze", {"--user", "verify", QString::fromStdString(unitFile(".service"))}), 0);
}

TEST_F(SystemdAgentE2E, AProgramStartsWhateverItsPathHolds) {
  // systemd takes a program's own path by stricter rules than its arguments.
  for (const std::string odd : {" ", "$", "${HOME}", "%", "\"", "'", "\\", ";", "\n", "é", "*"}) {
    const fs::path folder = fs::path(box.home()) / ("bin" + odd + "x");
    fs::create_directories(folder);
    const fs::path program = folder / "program";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$1\"\n";
    fs::permissions(program, fs::perms::owner_all);
    const std::string output = box.home() + "/ran.log";
    fs::remove(output);
    const std::string plist = writeAgent({{"Label", kLabel},
                                          {"ProgramArguments", Value::Array{program.string(), "arg"}},
                                          {"RunAtLoad", true},
                                          {"StandardOutPath", output}});
    ASSERT_EQ(launchctl({"bootstrap", kDomain, plist}), 0) << odd;
    EXPECT_TRUE(test::waitUntil([&] { return readFile(output) == program.string() + "|arg"; }, 20000))
        << odd << ": " << readFile(output) << "\n"
        << manager->status(kLabel + ".service");
  }
}

TEST_F(SystemdAgentE2E, BootstrapPrintAndBootoutFollowLaunchctl) {
  const std::string plist =
      writeAgent({{"Label", kLabel},
                  {"ProgramArguments", Value::Array{"/bin/true"}},
                  {"StartCalendarInterval", Value::Array{Value::Dictionary{{"Hour", 7}, {"Minute", 30}},
                                                         Value::Dictionary{{"Weekday", 0}, {"Hour", 9}}}},
                  {"KeepAlive", Value::Dictionary{{"SuccessfulExit", false}}}});
  EXPECT_EQ(launchctl({"print", kTarget}), 113);
  EXPECT_EQ(launchctl({"bootout", kTarget}), 3) << "nothing to boot out";

  ASSERT_EQ(launchctl({"bootstrap", kDomain, plist}), 0);
  EXPECT_EQ(launchctl({"print", kTarget}), 0);
  EXPECT_EQ(manager->property(kLabel + ".timer", "ActiveState"), "active");
  std::string calendar;
  manager->systemctl({"show", "-p", "TimersCalendar", "--value", QString::fromStdString(kLabel + ".timer")},
                     &calendar);
  EXPECT_NE(calendar.find("*-*-* 07:30:00"), std::string::npos) << calendar;
  EXPECT_NE(calendar.find("Sun *-*-* 09:*:00"), std::string::npos) << calendar;
  EXPECT_EQ(manager->property(kLabel + ".service", "ActiveState"), "inactive") << "no RunAtLoad, no start";

  // Switched off by the user: no longer loaded, and a bootstrap is refused.
  ASSERT_EQ(manager->systemctl({"mask", QString::fromStdString(kLabel + ".timer")}), 0);
  EXPECT_NE(launchctl({"print", kTarget}), 0);
  EXPECT_EQ(launchctl({"bootstrap", kDomain, plist}), 5);
  ASSERT_EQ(manager->systemctl({"unmask", QString::fromStdString(kLabel + ".timer")}), 0);

  ASSERT_EQ(launchctl({"bootstrap", kDomain, plist}), 0);
  EXPECT_EQ(launchctl({"bootout", kTarget}), 0);
  EXPECT_EQ(launchctl({"print", kTarget}), 113);
  EXPECT_EQ(manager->property(kLabel + ".timer", "LoadState"), "not-found");
  EXPECT_EQ(manager->property(kLabel + ".service", "LoadState"), "not-found");
  EXPECT_FALSE(fs::exists(unitFile(".service")));
  EXPECT_FALSE(fs::exists(unitFile(".timer")));
  EXPECT_FALSE(fs::exists(box.home() + "/.config/systemd/user/timers.target.wants/" + kLabel + ".timer"));
}

// Login Items are the units' switch: off once the user disabled or masked either unit.
TEST_F(SystemdAgentE2E, TheLoginItemsStatusFollowsWhatTheUserDidToTheUnits) {
  using Status = LoginItems::Status;
  const auto loginItems = linux_platform::makeLoginItems();
  const std::string plist =
      writeAgent({{"Label", kLabel},
                  {"ProgramArguments", Value::Array{"/bin/true"}},
                  {"RunAtLoad", true},
                  {"StartCalendarInterval", Value::Dictionary{{"Hour", 7}, {"Minute", 0}}}});
  EXPECT_EQ(loginItems->agentStatus(box.home() + "/missing.plist"), Status::notFound);
  EXPECT_EQ(loginItems->agentStatus(plist), Status::notRegistered);
  ASSERT_EQ(launchctl({"bootstrap", kDomain, plist}), 0);
  EXPECT_EQ(loginItems->agentStatus(plist), Status::enabled);

  struct Case {
    const char* off;
    const char* on;
    const char* unit;
  };
  const Case cases[] = {
      {"disable", "enable", ".service"},
      {"disable", "enable", ".timer"},
      {"mask", "unmask", ".service"},
      {"mask", "unmask", ".timer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.off) + " " + c.unit);
    const QString unit = QString::fromStdString(kLabel + c.unit);
    ASSERT_EQ(manager->systemctl({c.off, unit}), 0);
    EXPECT_EQ(loginItems->agentStatus(plist), Status::requiresApproval);
    EXPECT_NE(launchctl({"print", kTarget}), 0);
    ASSERT_EQ(manager->systemctl({c.on, unit}), 0);
    // Unmasked, a unit is still to be enabled, as the user turns it back on.
    if (std::string(c.off) == "mask") {
      ASSERT_EQ(manager->systemctl({"enable", unit}), 0);
    }
    EXPECT_EQ(loginItems->agentStatus(plist), Status::enabled);
  }

  // A mask outlives the units: the next bootstrap is refused, and the status tells why.
  ASSERT_EQ(manager->systemctl({"mask", QString::fromStdString(kLabel + ".timer")}), 0);
  EXPECT_EQ(launchctl({"bootout", kTarget}), 0);
  EXPECT_EQ(loginItems->agentStatus(plist), Status::requiresApproval);
  EXPECT_EQ(launchctl({"bootstrap", kDomain, plist}), 5);
  EXPECT_EQ(loginItems->agentStatus(plist), Status::requiresApproval);

  manager.reset();
  EXPECT_EQ(loginItems->agentStatus(plist), Status::notFound);
}

TEST_F(SystemdAgentE2E, AgentsTheUnitsCannotCarryOutAreRefused) {
  const Value::Array program{"/bin/true"};
  const Value::Dictionary cases[] = {
      {{"Label", "has/slash"}, {"ProgramArguments", program}},
      {{"Label", kLabel}, {"ProgramArguments", Value::Array{"relative/tool"}}},
      {{"Label", kLabel}, {"ProgramArguments", Value::Array{}}},
      {{"Label", kLabel},
       {"ProgramArguments", program},
       {"StartCalendarInterval", Value::Dictionary{{"Hour", 24}}}},
      {{"Label", kLabel},
       {"ProgramArguments", program},
       {"KeepAlive", Value::Dictionary{{"NetworkState", true}}}},
      {{"Label", kLabel}, {"ProgramArguments", program}, {"StandardOutPath", box.home() + "/a\nb.log"}},
  };
  for (const auto& agent : cases) {
    EXPECT_EQ(launchctl({"bootstrap", kDomain, writeAgent(agent)}), 5);
    EXPECT_FALSE(fs::exists(unitFile(".service")));
  }
  EXPECT_EQ(launchctl({"bootstrap", kDomain, box.home() + "/missing.plist"}), 5);
  EXPECT_EQ(launchctl({"bootstrap", "gui/" + std::to_string(::getuid() + 1), writeAgent({})}), 64);
}

TEST_F(SystemdAgentE2E, WithoutAnAnsweringManagerEveryVerbFailsAsAMissingLaunchctl) {
  manager.reset();
  const std::string plist = writeAgent({{"Label", kLabel}, {"ProgramArguments", Value::Array{"/bin/true"}}});
  EXPECT_EQ(launchctl({"bootstrap", kDomain, plist}), -1);
  EXPECT_EQ(launchctl({"print", kTarget}), -1);
  EXPECT_EQ(launchctl({"bootout", kTarget}), -1);
  EXPECT_FALSE(fs::exists(unitFile(".service")));
}

}  // namespace
}  // namespace nocten::e2e
