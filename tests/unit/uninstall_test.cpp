// The uninstall on real files in a fresh home: what it removes, what it refuses to touch, and what
// it says when something stayed.

#include "app/Uninstall.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "app/AgentManager.h"
#include "app/AppInstaller.h"
#include "core/AppSupport.h"
#include "core/Config.h"
#include "core/UserDefaults.h"
#include "platform/linux/LinuxServices.h"
#include "tests/support/FileOperationsOverride.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

// Every path below the folder, sorted.
std::vector<std::string> tree(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       ++it) {
    paths.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

class UninstallTest : public test::PlatformTest {
 protected:
  UninstallTest() {
    auto files = std::make_unique<test::FileOperationsOverride>(linux_platform::makeFileOperations());
    this->files = files.get();
    fake.context.fileOperations = std::move(files);
    placeBundle(apps() + "/Nocten.app");
    loop.setWallClock(QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
    // What a user of some weeks has: an armed agent, settings, night records and logs.
    UserDefaults::standard().set("onboardingComplete", true);
    UserDefaults::standard().set("blockStartHour", 22);
    AgentManager::install();
    AppSupport::write("[]", "nights.json");
    Config::ensureLogDirectory();
    writeText(Config::stdoutLogPath(), "Outside blocking hours (22:00–6:00). Exiting.\n");
    fake.processes.calls.clear();
  }

  [[nodiscard]] std::string apps() const { return other.path().toStdString() + "/apps"; }
  [[nodiscard]] std::string outside() const { return other.path().toStdString() + "/outside"; }

  void placeBundle(const std::string& path) {
    writeText(path + "/Contents/MacOS/Nocten", "#!/bin/sh\n");
    writeText(path + "/Contents/Info.plist", "<plist/>");
    fake.bundle.path = path;
    fake.bundle.executable = path + "/Contents/MacOS/Nocten";
  }

  // Confirms the uninstall, then takes the final alert.
  void uninstall() {
    fake.alerts.answer = [](const Alerts::Alert&) { return 0; };
    Uninstall::confirmUninstall();
  }

  [[nodiscard]] const Alerts::Alert& finalAlert() const { return fake.alerts.shown.back(); }

  QTemporaryDir other;
  test::FileOperationsOverride* files = nullptr;
};

TEST_F(UninstallTest, EverythingTheAppMadeGoesAndTheEndSaysSo) {
  ASSERT_FALSE(tree(home()).empty());
  uninstall();

  ASSERT_EQ(fake.alerts.shown.size(), 2u);
  const auto& question = fake.alerts.shown[0];
  EXPECT_EQ(question.style, Alerts::Style::warning);
  EXPECT_EQ(question.message, "Uninstall Nocten?");
  EXPECT_EQ(
      question.informativeText.rfind("This removes Nocten from your Mac completely: the scheduled blocker, "
                                     "the app, and everything it saved",
                                     0),
      0u);
  EXPECT_NE(question.informativeText.find("settings"), std::string::npos);
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"Uninstall", "Cancel"}));
  EXPECT_EQ(finalAlert().style, Alerts::Style::warning);
  EXPECT_EQ(finalAlert().message, "Nocten uninstalled");
  EXPECT_EQ(finalAlert().informativeText, "Nocten has been removed from your Mac.");
  EXPECT_TRUE(finalAlert().buttons.empty());
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});

  // Nothing of the app is left in the home, not even the folders it made for its files.
  EXPECT_EQ(tree(home()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(apps() + "/Nocten.app"));
  ASSERT_FALSE(fake.processes.calls.empty());
  EXPECT_EQ(
      fake.processes.calls[0].arguments,
      (std::vector<std::string>{"bootout", "gui/" + std::to_string(::getuid()) + "/one.tavirel.nocten.mac"}));
  EXPECT_TRUE(fake.appleScript.executed.empty());
}

TEST_F(UninstallTest, CancelOrTheBlockingHoursChangeNothing) {
  struct Case {
    const char* what;
    int answer;
    int hour;
    bool blockingEnabled;
    bool removes;
  };
  const std::vector<Case> cases{
      {"cancel", 1, 23, true, false},
      {"inside the blocking hours", 0, 23, true, false},
      {"inside the blocking hours, blocking switched off", 0, 23, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UserDefaults::standard().set("blockingEnabled", c.blockingEnabled);
    loop.setWallClock(QDateTime(QDate(2026, 3, 5), QTime(c.hour, 30)));
    const auto before = tree(home());
    fake.alerts.shown.clear();
    fake.alerts.answer = [&](const Alerts::Alert&) { return fake.alerts.shown.size() == 1 ? c.answer : 0; };
    Uninstall::confirmUninstall();
    // Last in the table: it removes everything.
    if (c.removes) {
      EXPECT_EQ(tree(home()), std::vector<std::string>{});
      EXPECT_EQ(fake.alerts.shown.size(), 2u);
      EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
      break;
    }
    EXPECT_EQ(tree(home()), before);
    EXPECT_EQ(fake.alerts.shown.size(), 1u);
    EXPECT_TRUE(fake.exit.statuses.empty());
  }
}

TEST_F(UninstallTest, TheAppGoesDirectlyOrThroughAnAdministratorAndWhatStaysIsNamed) {
  // The administrator's shell for real, with a stand-in pkexec that records its command line and
  // then runs it, or answers as a dismissed prompt.
  const std::string root = other.path().toStdString() + "/root";
  ::setenv("NOCTEN_SYSTEM_ROOT", root.c_str(), 1);
  fake.context.appleScript = linux_platform::makeAppleScript();
  struct Case {
    const char* what;
    std::string bundle;
    bool deletable;
    const char* pkexec;  // none: not asked
    bool stays;
  };
  const std::vector<Case> cases{
      {"deletable", apps() + "/Nocten.app", true, nullptr, false},
      {"not deletable, an administrator removes it", apps() + "/it's \"here\"/Nocten.app", false,
       "exec \"$@\"", false},
      {"not deletable, prompt dismissed", apps() + "/Nocten.app", false, "exit 126", true},
      {"no app bundle around the executable", apps() + "/plain", true, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    placeBundle(c.bundle);
    files->undeletable = c.deletable ? std::set<std::string>{} : std::set<std::string>{c.bundle};
    fs::remove_all(root);
    writeText(root + "/usr/bin/pkexec", std::string("#!/bin/sh\nprintf '%s\\n' \"$*\" > '") + root +
                                            "/calls'\n" + (c.pkexec ? c.pkexec : "exit 1") + "\n");
    fs::permissions(root + "/usr/bin/pkexec", fs::perms::owner_all);
    fake.alerts.shown.clear();
    fake.exit.statuses.clear();
    uninstall();
    EXPECT_EQ(readText(root + "/calls"),
              c.pkexec ? "/bin/sh -c rm -rf " + AppInstaller::shellQuoted(c.bundle) + "\n" : "");
    EXPECT_EQ(fs::exists(c.bundle + "/Contents/MacOS/Nocten"), c.stays);
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
    if (c.stays) {
      EXPECT_EQ(finalAlert().message, "Nocten was not removed completely");
      EXPECT_EQ(
          finalAlert().informativeText,
          "These are still on your Mac:\n\n" + c.bundle +
              "\n\nEverything else Nocten installed or saved has been removed. You can move what is left to "
              "the Trash yourself.");
    } else {
      EXPECT_EQ(finalAlert().message, "Nocten uninstalled");
    }
    EXPECT_EQ(tree(home()), std::vector<std::string>{});
  }
  ::unsetenv("NOCTEN_SYSTEM_ROOT");
}

TEST_F(UninstallTest, NoLinkLeadsTheRemovalOutOfTheAppsOwnPaths) {
  writeText(outside() + "/logs/mine.txt", "the user's");
  writeText(outside() + "/store/mine.txt", "the user's");
  writeText(outside() + "/bundle/mine.txt", "the user's");
  writeText(outside() + "/real/Nocten.app/Contents/MacOS/Nocten", "another copy");
  // The log folder is a link, the private store and the bundle hold links out.
  fs::remove_all(Config::logDirectory());
  fs::create_directory_symlink(outside() + "/logs", Config::logDirectory());
  fs::create_directory_symlink(outside() + "/store", AppSupport::directory() + "/elsewhere");
  fs::create_directory_symlink(outside() + "/bundle", apps() + "/Nocten.app/Contents/Resources");
  fs::create_symlink(outside() + "/store/mine.txt", AppSupport::directory() + "/file-link");
  uninstall();
  EXPECT_EQ(tree(home()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(apps() + "/Nocten.app"));
  for (const char* file : {"/logs/mine.txt", "/store/mine.txt", "/bundle/mine.txt"}) {
    EXPECT_EQ(readText(outside() + file), "the user's") << file;
  }

  // A bundle path that is itself a link is no bundle of this app's to delete.
  placeBundle(outside() + "/real/Nocten.app");
  fs::create_directory_symlink(outside() + "/real/Nocten.app", apps() + "/Linked.app");
  fake.bundle.path = apps() + "/Linked.app";
  fake.alerts.shown.clear();
  uninstall();
  EXPECT_TRUE(fs::exists(fs::symlink_status(apps() + "/Linked.app")));
  EXPECT_TRUE(fs::exists(outside() + "/real/Nocten.app/Contents/MacOS/Nocten"));
  EXPECT_EQ(finalAlert().message, "Nocten was not removed completely");
}

TEST(AppBundleFolder, OnlyARealAppFolderWithItsContentsIsABundle) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  writeText(base + "/Nocten.app/Contents/MacOS/Nocten", "");
  writeText(base + "/NoContents.app/Info.plist", "");
  writeText(base + "/plain/Contents/MacOS/Nocten", "");
  writeText(base + "/file.app", "");
  fs::create_directory_symlink(base + "/Nocten.app", base + "/Link.app");
  struct Case {
    std::string path;
    bool bundle;
  };
  const std::vector<Case> cases{
      {base + "/Nocten.app", true},     {base + "/Nocten.app/", true}, {base + "/NoContents.app", false},
      {base + "/plain", false},         {base + "/file.app", false},   {base + "/Link.app", false},
      {base + "/Missing.app", false},   {"Nocten.app", false},         {"/", false},
      {base + "/Nocten.app/..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AppInstaller::isAppBundleFolder(c.path), c.bundle) << c.path;
}

}  // namespace
}  // namespace nocten
