// The bundle started from outside an Applications folder, as a user who just unpacked it would.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <filesystem>

#include "platform/PropertyList.h"
#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/Screenshots.h"
#include "tests/e2e/support/UserManager.h"
#include "tests/e2e/support/X11Tools.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {
namespace {

namespace fs = std::filesystem;

// A copy of the bundle in ~/Downloads, and none in ~/Applications.
std::string placeInDownloads(const Sandbox& box) {
  const std::string bundle = box.home() + "/Downloads/Nocten.app";
  fs::create_directories(box.home() + "/Downloads");
  fs::rename(box.bundle(), bundle);
  return bundle;
}

// X11 keycode (evdev + 8) of Return, which takes an alert's default button.
constexpr unsigned kReturn = 36;
// The settings window on a 1280 × 800 screen: centred, a third of the free height above.
constexpr int kLeft = (1280 - 460) / 2, kTop = (800 - 660) / 3;
const std::string kSettingsWindow = std::to_string(kLeft) + " " + std::to_string(kTop) + " 460 660 0";

// The processes whose executable is this one.
std::vector<pid_t> runningFrom(const std::string& executable) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    if (fs::read_symlink(entry.path() / "exe", linkError) == executable) pids.push_back(std::stoi(name));
  }
  return pids;
}

// The ids of the mapped top-level windows.
std::vector<unsigned long> windowIds(XConnection& x) {
  std::vector<unsigned long> ids;
  for (const auto& [id, geometry] : x.mappedWindowIds()) ids.push_back(id);
  return ids;
}

// Waits for an alert (a window that is none of the known ones), looks at it, and takes its default
// button with Return, typed into it; then waits for it to go.
::testing::AssertionResult answerAlert(XConnection& x, const std::vector<unsigned long>& known,
                                       const std::string& screenshot) {
  unsigned long alert = 0;
  std::string geometry;
  const bool came = test::waitUntil(
      [&] {
        for (const auto& [id, where] : x.mappedWindowIds()) {
          if (std::find(known.begin(), known.end(), id) != known.end()) continue;
          alert = id;
          geometry = where;
          return true;
        }
        return false;
      },
      20000);
  if (!came) return ::testing::AssertionFailure() << "no alert came";
  int left = 0, top = 0, width = 0, height = 0;
  std::sscanf(geometry.c_str(), "%d %d %d %d", &left, &top, &width, &height);
  // Drawn once its default button is: the accent blue at the bottom right, where the first button sits.
  test::waitUntil(
      [&] {
        for (int column = left + width - 30; column > left + width / 2; column -= 4) {
          const Rgb c = x.pixel(column, top + height - 24);
          if (c.r < 40 && c.g > 110 && c.b > 230) return true;
        }
        return false;
      },
      5000);
  saveScreenshot(x, screenshot);
  // Into the alert first, away from its buttons, so that the key goes to it.
  x.click(left + 20, top + 20);
  x.key(kReturn, true);
  x.key(kReturn, false);
  if (!test::waitUntil(
          [&] {
            const auto ids = windowIds(x);
            return std::find(ids.begin(), ids.end(), alert) == ids.end();
          },
          10000)) {
    return ::testing::AssertionFailure() << "the alert stayed";
  }
  return ::testing::AssertionSuccess();
}

class WindowedInstallE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    x = XServer::startXvfb(1280, 800);
    ASSERT_TRUE(x);
    conn = std::make_unique<XConnection>(x->display());
    ASSERT_TRUE(conn->ok());
    const int hour = QDateTime::currentDateTime().time().hour();
    box.writeDefaults({{"onboardingComplete", true},
                       {"blockStartHour", (hour + 2) % 24},
                       {"blockEndHour", (hour + 3) % 24}});
  }
  void TearDown() override {
    if (app && app->state() != QProcess::NotRunning) {
      app->kill();
      app->waitForFinished(5000);
    }
    for (const pid_t pid : leftOver) ::kill(pid, SIGKILL);
  }

  std::unique_ptr<XServer> x;
  std::unique_ptr<XConnection> conn;
  Sandbox box;
  std::unique_ptr<QProcess> app;
  std::vector<pid_t> leftOver;
};

TEST_F(WindowedInstallE2E, TheMoveOfferTakenInItsWindowLeavesTheCopyRunningAndTheFirstProcessGone) {
  box.installLaunchctl();
  // The shell that starts the copy once the first process has gone.
  box.linkTool("/bin/sh");
  const std::string bundle = placeInDownloads(box);
  const std::string copy = box.root() + "/Applications/Nocten.app";
  fs::create_directories(box.root() + "/Applications");

  app = std::make_unique<QProcess>();
  app->setProcessEnvironment(box.environment(x->display()));
  app->start(QString::fromStdString(bundle + "/Contents/MacOS/Nocten"), {});
  ASSERT_TRUE(answerAlert(*conn, {}, "e2e-move-offer")) << app->readAllStandardError().toStdString();

  ASSERT_TRUE(app->waitForFinished(20000));
  EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app->exitCode(), 0);
  std::vector<pid_t> copies;
  ASSERT_TRUE(test::waitUntil(
      [&] { return !(copies = runningFrom(copy + "/Contents/MacOS/Nocten")).empty(); }, 20000))
      << "the copy runs";
  leftOver = copies;
  EXPECT_EQ(copies.size(), 1u);
  EXPECT_TRUE(runningFrom(bundle + "/Contents/MacOS/Nocten").empty()) << "the first process is gone";
  // The copy is the windowed app, with the settings of this home.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const auto windows = conn->mappedWindows();
        return std::find(windows.begin(), windows.end(), kSettingsWindow) != windows.end();
      },
      20000));
  test::waitUntil([&] { return conn->pixel(kLeft + 24, kTop + 54).r == 255; }, 5000);
  saveScreenshot(*conn, "e2e-moved-copy-settings");

  // Armed for the copy before it started.
  const auto agent =
      PropertyList::parse(readFile(box.home() + "/Library/LaunchAgents/one.tavirel.nocten.mac.plist"));
  ASSERT_TRUE(agent && agent->is<Value::Dictionary>());
  EXPECT_EQ(agent->get<Value::Dictionary>()->at("ProgramArguments"),
            Value(Value::Array{copy + "/Contents/MacOS/Nocten", "--scheduled"}));
  EXPECT_TRUE(box.agentLoaded());
  EXPECT_TRUE(fs::exists(bundle + "/Contents/MacOS/Nocten")) << "the source stays where it was";
}

// Everything the app writes, by the paths it writes to: its files in ~/Library, its units and their
// links in the user manager's folders, the bundle.
std::vector<std::string> appFiles(const Sandbox& box) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const char* folder : {"/Library", "/.local/share/systemd", "/.config/systemd", "/Applications"}) {
    for (auto it = fs::recursive_directory_iterator(box.home() + folder, ec);
         it != fs::recursive_directory_iterator(); ++it) {
      found.push_back(it->path().string().substr(box.home().size()));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(WindowedInstallE2E, TheUninstallFromTheSettingsWindowLeavesNothingOfTheAppBehind) {
  auto manager = UserManager::start(box);
  ASSERT_TRUE(manager) << readFile(box.home() + "/.user-manager.log");
  QProcessEnvironment env = manager->environment();
  env.insert("DISPLAY", QString::fromStdString(x->display()));
  QProcess setup;
  setup.setProcessEnvironment(env);
  setup.start(QString::fromStdString(box.executable()), {"--setup"});
  ASSERT_TRUE(setup.waitForFinished(30000));
  ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardOutput().toStdString();

  const auto before = appFiles(box);
  for (const char* wanted : {"/Library/LaunchAgents/one.tavirel.nocten.mac.plist",
                             "/Library/Preferences/one.tavirel.nocten.mac.plist",
                             "/.local/share/systemd/user/one.tavirel.nocten.mac.service",
                             "/.local/share/systemd/user/one.tavirel.nocten.mac.timer",
                             "/.config/systemd/user/timers.target.wants/one.tavirel.nocten.mac.timer",
                             "/Applications/Nocten.app/Contents/MacOS/Nocten"}) {
    EXPECT_NE(std::find(before.begin(), before.end(), wanted), before.end()) << wanted;
  }
  std::string listing;
  for (const auto& path : before) listing += "  " + path + "\n";
  std::cout << "Before the uninstall:\n" << listing;

  app = std::make_unique<QProcess>();
  app->setProcessEnvironment(env);
  app->start(QString::fromStdString(box.executable()), {});
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const auto windows = conn->mappedWindows();
        return std::find(windows.begin(), windows.end(), kSettingsWindow) != windows.end();
      },
      20000))
      << app->readAllStandardError().toStdString();

  // The button closes the scrolling column: scrolled to its end, it sits above the window's foot.
  conn->scroll(kLeft + 230, kTop + 400, 20, true);
  int labelRow = 0;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        for (int row = 560; row < 650; ++row) {
          for (int column = 180; column < 280; ++column) {
            const Rgb p = conn->pixel(kLeft + column, kTop + row);
            if (p.r > 180 && p.g < 110 && p.b < 110) {
              labelRow = row;
              return true;
            }
          }
        }
        return false;
      },
      10000))
      << "the red button came into view";
  saveScreenshot(*conn, "e2e-settings-uninstall-button");
  const auto settings = windowIds(*conn);
  conn->click(kLeft + 230, kTop + labelRow + 2);
  ASSERT_TRUE(answerAlert(*conn, settings, "e2e-uninstall-confirm"));
  ASSERT_TRUE(answerAlert(*conn, settings, "e2e-uninstall-done"));
  ASSERT_TRUE(app->waitForFinished(20000));
  EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app->exitCode(), 0);

  const auto after = appFiles(box);
  listing.clear();
  for (const auto& path : after) listing += "  " + path + "\n";
  std::cout << "After the uninstall:\n" << listing;
  // The user manager's own folders may stay; nothing in them is the app's.
  for (const auto& path : after) {
    EXPECT_EQ(path.find("nocten"), std::string::npos) << path;
    EXPECT_FALSE(path.starts_with("/Library") || path.starts_with("/Applications/Nocten.app")) << path;
  }
  EXPECT_EQ(manager->property("one.tavirel.nocten.mac.service", "LoadState"), "not-found");
  EXPECT_EQ(manager->property("one.tavirel.nocten.mac.timer", "LoadState"), "not-found");
}

TEST(InstallE2E, ANightlyStartFromElsewhereSaysSoTakesNothingAndEndsWithZero) {
  auto x = XServer::startXvfb();
  ASSERT_TRUE(x);
  Sandbox box;
  box.installLaunchctl();
  const int hour = QDateTime::currentDateTime().time().hour();
  // Inside the blocking hours: a copy in the right place would lock the screen now.
  box.writeDefaults(
      {{"onboardingComplete", true}, {"blockStartHour", hour}, {"blockEndHour", (hour + 2) % 24}});
  const std::string bundle = placeInDownloads(box);

  QProcess night;
  night.setProcessEnvironment(box.environment(x->display()));
  night.start(QString::fromStdString(bundle + "/Contents/MacOS/Nocten"), {"--scheduled"});
  XConnection conn(x->display());
  ASSERT_TRUE(conn.ok());
  // Until it ends, nothing of it may hold the keyboard or show a window.
  bool tookSomething = false;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        tookSomething = tookSomething || !conn.canGrabKeyboard() || !conn.mappedWindows().empty();
        return night.state() == QProcess::NotRunning;
      },
      20000));
  EXPECT_FALSE(tookSomething);
  EXPECT_EQ(night.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(night.exitCode(), 0) << "launchd starts no second try";
  EXPECT_EQ(night.readAllStandardOutput().toStdString(),
            "ERROR: Nocten launched --scheduled from " + bundle + ", not /Applications.\n");
  EXPECT_FALSE(fs::exists(box.home() + "/Library/Application Support/one.tavirel.nocten.mac/nights.json"));
  EXPECT_TRUE(box.launchctlCalls().empty());
}

}  // namespace
}  // namespace nocten::e2e
