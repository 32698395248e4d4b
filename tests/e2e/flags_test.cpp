#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDateTime>
#include <QThread>
#include <filesystem>

#include "platform/PropertyList.h"
#include "tests/e2e/support/E2E.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kTarget = "gui/" + std::to_string(::getuid()) + "/one.tavirel.nocten.mac";

TEST(FlagsE2E, CheckAxWithoutADisplayIsNotTrustedAndRecordsTheBundle) {
  Sandbox box;
  const Result r = box.run({"--check-ax"}, box.environment());
  ASSERT_TRUE(r.finished) << r.err;
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "AX: not trusted\n");
  EXPECT_EQ(readFile(box.logDir() + "/ax-probe.txt"), "not trusted " + box.bundle() + "\n");
}

TEST(FlagsE2E, CheckAxWithADisplayIsTrusted) {
  auto x = XServer::startXvfb();
  ASSERT_TRUE(x) << "Xvfb did not start";
  Sandbox box;
  const Result r = box.run({"--check-ax"}, box.environment(x->display()));
  ASSERT_TRUE(r.finished) << r.err;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "AX: TRUSTED\n");
  EXPECT_EQ(readFile(box.logDir() + "/ax-probe.txt"), "TRUSTED " + box.bundle() + "\n");
}

TEST(FlagsE2E, SetupLoadsTheAgentAndUninstallRemovesIt) {
  Sandbox box;
  box.installLaunchctl();
  box.writeDefaults({{"blockStartHour", 22}, {"onboardingV2Beat", 4}});
  const std::string plist = box.home() + "/Library/LaunchAgents/one.tavirel.nocten.mac.plist";

  Result r = box.run({"--setup"}, box.environment());
  ASSERT_TRUE(r.finished) << r.err;
  EXPECT_EQ(r.out, "Setup complete — agent installed.\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(box.launchctlCalls(), (std::vector<std::string>{
                                      "bootout " + kTarget,
                                      "bootstrap gui/" + std::to_string(::getuid()) + " " + plist,
                                  }));
  EXPECT_TRUE(box.agentLoaded());
  const auto agent = PropertyList::parse(readFile(plist));
  ASSERT_TRUE(agent && agent->is<Value::Dictionary>());
  const auto& dict = *agent->get<Value::Dictionary>();
  EXPECT_EQ(dict.at("ProgramArguments"), Value(Value::Array{box.executable(), "--scheduled"}));
  EXPECT_EQ(dict.at("StartCalendarInterval"), Value(Value::Dictionary{{"Hour", 22}, {"Minute", 0}}));
  EXPECT_EQ(box.readDefaults()->at("onboardingComplete"), Value(true));

  // Setting up again unloads and loads the agent again.
  r = box.run({"--setup"}, box.environment());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(box.launchctlCalls().size(), 4u);
  EXPECT_EQ(box.launchctlCalls()[2], "bootout " + kTarget);

  r = box.run({"--uninstall"}, box.environment());
  ASSERT_TRUE(r.finished) << r.err;
  EXPECT_EQ(r.out, "Agent uninstalled, onboarding reset.\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(box.launchctlCalls().back(), "bootout " + kTarget);
  EXPECT_FALSE(box.agentLoaded());
  EXPECT_FALSE(fs::exists(plist));
  const auto defaults = box.readDefaults();
  EXPECT_EQ(defaults->at("onboardingComplete"), Value(false));
  EXPECT_EQ(defaults->at("blockStartHour"), Value(22));
  EXPECT_EQ(defaults->at("onboardingV2Beat"), Value(4));
}

TEST(FlagsE2E, ARefusedOrMissingLaunchctlFailsTheSetup) {
  struct Case {
    bool installTool;
    bool userManagerTool;  // systemctl there, but no user manager answers
    std::string status;
  };
  for (const Case& c : {Case{true, false, "5"}, Case{false, false, "-1"}, Case{false, true, "-1"}}) {
    Sandbox box;
    if (c.installTool) box.installLaunchctl(/*refuseBootstrap=*/true);
    if (c.userManagerTool) box.linkTool("/bin/systemctl");
    const Result r = box.run({"--setup"}, box.environment());
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.out, "AgentManager: bootstrap FAILED (exit " + c.status +
                         ") — agent NOT loaded, Nocten will not fire tonight\n"
                         "Setup FAILED — agent not installed.\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(box.readDefaults()->at("onboardingComplete"), Value(true));
  }
}

TEST(FlagsE2E, SigtermEndsARunningAppWithStatusOne) {
  Sandbox box;
  auto process = box.start({}, box.environment());
  ASSERT_EQ(process->state(), QProcess::Running);
  // Sent once the app blocks it: from then on the signal waits for the main loop, which reads it.
  ASSERT_TRUE(waitUntil([&] { return blocksSignal(process->processId(), SIGTERM); }));
  ASSERT_EQ(process->state(), QProcess::Running) << process->readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
  ASSERT_TRUE(process->waitForFinished(10000));
  EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process->exitCode(), 1);
  EXPECT_EQ(process->readAllStandardOutput().toStdString(),
            "SIGTERM caught — respawning via non-zero exit.\n");
}

// Whether the process reads its signals on its loop by now (its signalfd exists).
bool readsSignals(qint64 pid) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (fs::read_symlink(fd.path(), ec).string() == "anon_inode:[signalfd]") return true;
  }
  return false;
}

TEST(FlagsE2E, QtOptionsOnTheCommandLineAreIgnoredLikeEveryOtherArgument) {
  auto x = XServer::startXvfb();
  ASSERT_TRUE(x);
  const int hour = QDateTime::currentDateTime().time().hour();
  struct Case {
    std::vector<std::string> args;
    bool display;
    std::string firstLine;  // empty: the windowed app, which prints nothing
  };
  const Case cases[] = {
      {{"-platform", "bogus"}, false, ""},
      {{"--scheduled", "-platform", "offscreen"}, true, "Accessibility permission OK.\n"},
      {{"--scheduled", "-display", ":4999"}, true, "Accessibility permission OK.\n"},
  };
  for (const auto& c : cases) {
    Sandbox box;
    box.writeDefaults(
        {{"onboardingComplete", true}, {"blockStartHour", hour}, {"blockEndHour", (hour + 2) % 24}});
    auto app = box.start(c.args, box.environment(c.display ? x->display() : std::string()));
    std::string out;
    if (c.firstLine.empty()) {
      test::waitUntil([&] { return app->state() == QProcess::NotRunning || readsSignals(app->processId()); },
                      10000);
      ASSERT_TRUE(readsSignals(app->processId()))
          << c.args[1] << ": " << app->readAllStandardError().toStdString();
    } else {
      ASSERT_TRUE(waitForOutput(*app, c.firstLine, out, 10000)) << c.args[1] << ": " << out;
      EXPECT_TRUE(out.starts_with(c.firstLine)) << out;
    }
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(10000));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit) << c.args[1];
    EXPECT_EQ(app->exitCode(), 1) << c.args[1];
  }
}

}  // namespace
}  // namespace nocten::e2e
