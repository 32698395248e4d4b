// The move into an Applications folder, on real files: the platform's file operations, its
// privileged shell with a stand-in pkexec under the system root, and the Trash of a fresh home.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "app/AgentManager.h"
#include "app/AppInstaller.h"
#include "core/UserDefaults.h"
#include "platform/PropertyList.h"
#include "platform/linux/LinuxServices.h"
#include "tests/support/FileOperationsOverride.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

class AppInstallerTest : public test::PlatformTest {
 protected:
  AppInstallerTest() {
    ::setenv("NOCTEN_SYSTEM_ROOT", root().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home() + "/.local/share").c_str(), 1);
    // Records how it was asked, then answers as told or runs the command (the test runs as root).
    writeText(root() + "/usr/bin/pkexec",
              "#!/bin/sh\n"
              "printf '%s\\n' \"$*\" >> '" +
                  root() +
                  "/pkexec-calls'\n"
                  "[ -s '" +
                  root() + "/pkexec-answer' ] && exec sh '" + root() +
                  "/pkexec-answer'\n"
                  "exec \"$@\"\n");
    fs::permissions(root() + "/usr/bin/pkexec", fs::perms::owner_all);
    auto files = std::make_unique<test::FileOperationsOverride>(linux_platform::makeFileOperations());
    this->files = files.get();
    fake.context.fileOperations = std::move(files);
    fake.context.appleScript = linux_platform::makeAppleScript();
    fs::create_directories(applications());
    placeBundle(home() + "/Downloads/Nocten.app");
  }
  ~AppInstallerTest() override {
    ::unsetenv("NOCTEN_SYSTEM_ROOT");
    ::unsetenv("XDG_DATA_HOME");
  }

  [[nodiscard]] std::string root() const { return rootDir.path().toStdString(); }
  [[nodiscard]] std::string applications() const { return root() + "/Applications"; }
  [[nodiscard]] std::string destination() const { return applications() + "/Nocten.app"; }

  // A bundle on disk, which the running app is said to be.
  void placeBundle(const std::string& path, const std::string& marker = "the new copy") {
    writeText(path + "/Contents/MacOS/Nocten", "#!/bin/sh\n# " + marker + "\n");
    fs::permissions(path + "/Contents/MacOS/Nocten", fs::perms::owner_all);
    writeText(path + "/Contents/Info.plist", "<plist/>");
    fake.bundle.path = path;
    fake.bundle.executable = path + "/Contents/MacOS/Nocten";
  }
  void placeOlderCopy() { writeText(destination() + "/Contents/MacOS/Nocten", "an older copy"); }
  [[nodiscard]] std::string copied() const { return readText(destination() + "/Contents/MacOS/Nocten"); }

  void answerPkexec(const std::string& script) { writeText(root() + "/pkexec-answer", script); }
  [[nodiscard]] std::string pkexecCalls() const { return readText(root() + "/pkexec-calls"); }

  // Runs the installer for a windowed start; whether the launch went on.
  bool move(bool scheduled = false) { return AppInstaller::moveToApplicationsFolderIfNeeded(scheduled); }

  [[nodiscard]] std::vector<std::string> alertMessages() const {
    std::vector<std::string> messages;
    for (const auto& alert : fake.alerts.shown) messages.push_back(alert.message);
    return messages;
  }

  // The one shell started: the copy's own executable, once this process is gone.
  void expectRelaunchOf(const std::string& bundle) {
    const std::string script = "(while /bin/kill -0 " + std::to_string(::getpid()) +
                               " >/dev/null 2>&1; do /bin/sleep 0.1; done; " +
                               AppInstaller::shellQuoted(bundle + "/Contents/MacOS/Nocten") + ") &";
    std::vector<std::vector<std::string>> shells;
    for (const auto& call : fake.processes.calls) {
      if (call.path == "/bin/sh") shells.push_back(call.arguments);
    }
    EXPECT_EQ(shells, (std::vector<std::vector<std::string>>{{"-c", script}}));
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
  }
  void expectNoRelaunch() {
    for (const auto& call : fake.processes.calls) EXPECT_NE(call.path, "/bin/sh");
  }

  QTemporaryDir rootDir;
  test::FileOperationsOverride* files = nullptr;
};

TEST_F(AppInstallerTest, OnlyTheTopLevelOfAnApplicationsFolderCounts) {
  struct Case {
    std::string folder;
    bool inside;
  };
  const std::vector<Case> cases{
      {home() + "/Applications", true},
      {root() + "/Applications", true},
      {root() + "/Network/Applications", true},
      {root() + "/System/Applications", true},
      {root() + "/Applications/Utilities/../", true},
      {root() + "/Applications/Utilities", false},
      {home() + "/Applications/Nocten", false},
      {home() + "/Downloads", false},
      {"/Applications", false},
  };
  fake.alerts.answer = [](const Alerts::Alert&) { return 1; };  // Quit
  for (const auto& c : cases) {
    fake.alerts.shown.clear();
    fake.exit.statuses.clear();
    fake.bundle.path = c.folder + "/Nocten.app";
    EXPECT_EQ(move(), c.inside) << c.folder;
    EXPECT_EQ(alertMessages(),
              c.inside ? std::vector<std::string>{} : std::vector<std::string>{"Move Nocten to Applications"})
        << c.folder;
    EXPECT_EQ(fake.exit.statuses, c.inside ? std::vector<int>{} : std::vector<int>{0}) << c.folder;
  }
  EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(AppInstallerTest, ANightlyStartFromElsewhereSaysSoAndEndsWithZero) {
  EXPECT_FALSE(move(true));
  EXPECT_EQ(printed(), std::vector<std::string>{"ERROR: Nocten launched --scheduled from " + home() +
                                                "/Downloads/Nocten.app, not /Applications."});
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
  EXPECT_TRUE(fake.alerts.shown.empty());
  EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(AppInstallerTest, TheOfferSpeaksOfADiskImageOnlyOnAReadOnlyVolumeWhereImagesAreMounted) {
  const std::string plain = "Nocten needs to be in your Applications folder to work properly.";
  const std::string image =
      "Nocten is running from a disk image. It needs to be in your Applications folder to work properly.\n\n"
      "After moving, you can eject the disk image.";
  struct Case {
    std::string folder;
    bool readOnly;
    std::string text;
  };
  const std::vector<Case> cases{
      {root() + "/Volumes/Nocten", true, image},
      {root() + "/media/user/Nocten", true, image},
      {root() + "/run/media/user/Nocten", true, image},
      {root() + "/Volumes/Nocten", false, plain},
      {home() + "/Downloads", true, plain},
  };
  fake.alerts.answer = [](const Alerts::Alert&) { return 1; };
  for (const auto& c : cases) {
    fake.alerts.shown.clear();
    files->readOnly = c.readOnly;
    fake.bundle.path = c.folder + "/Nocten.app";
    move();
    ASSERT_EQ(fake.alerts.shown.size(), 1u);
    const auto& offer = fake.alerts.shown[0];
    EXPECT_EQ(offer.style, Alerts::Style::informational);
    EXPECT_EQ(offer.message, "Move Nocten to Applications");
    EXPECT_EQ(offer.informativeText, c.text) << c.folder;
    EXPECT_EQ(offer.buttons, (std::vector<std::string>{"Move to Applications", "Quit"}));
  }
  // The app was brought forward for the offer.
  EXPECT_EQ(fake.application.policy, Application::ActivationPolicy::regular);
  EXPECT_GE(fake.application.activations, 1);
}

TEST_F(AppInstallerTest, QuittingTheOfferEndsWithZeroAndCopiesNothing) {
  fake.alerts.answer = [](const Alerts::Alert&) { return 1; };
  EXPECT_FALSE(move());
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
  EXPECT_FALSE(fs::exists(destination()));
  expectNoRelaunch();
}

TEST_F(AppInstallerTest, IntoAWritableFolderTheAppIsCopiedArmedForTheCopyAndRelaunched) {
  UserDefaults::standard().set("onboardingComplete", true);
  EXPECT_FALSE(move());
  EXPECT_EQ(copied(), "#!/bin/sh\n# the new copy\n");
  EXPECT_EQ(fs::status(destination() + "/Contents/MacOS/Nocten").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_TRUE(fs::exists(home() + "/Downloads/Nocten.app/Contents/MacOS/Nocten"));
  expectRelaunchOf(destination());
  const auto agent = PropertyList::parse(readText(AgentManager::plistPath()));
  ASSERT_TRUE(agent && agent->is<Value::Dictionary>());
  EXPECT_EQ(agent->get<Value::Dictionary>()->at("ProgramArguments"),
            Value(Value::Array{destination() + "/Contents/MacOS/Nocten", "--scheduled"}));
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"Move Nocten to Applications"});
  EXPECT_TRUE(pkexecCalls().empty());
}

TEST_F(AppInstallerTest, BeforeTheOnboardingIsCompleteTheCopyIsNotArmed) {
  EXPECT_FALSE(move());
  EXPECT_EQ(copied(), "#!/bin/sh\n# the new copy\n");
  EXPECT_FALSE(fs::exists(AgentManager::plistPath()));
  expectRelaunchOf(destination());
}

TEST_F(AppInstallerTest, AnOlderCopyGoesToTheTrashBeforeTheCopy) {
  placeOlderCopy();
  EXPECT_FALSE(move());
  EXPECT_EQ(copied(), "#!/bin/sh\n# the new copy\n");
  EXPECT_EQ(readText(home() + "/.local/share/Trash/files/Nocten.app/Contents/MacOS/Nocten"), "an older copy");
  expectRelaunchOf(destination());
}

TEST_F(AppInstallerTest, ACopyThatRunsAlreadyIsOpenedInsteadAndNothingIsCopied) {
  for (const bool folderWritable : {true, false}) {
    SCOPED_TRACE(folderWritable ? "writable folder" : "folder not writable");
    fake.processes.calls.clear();
    fake.exit.statuses.clear();
    files->unwritable = folderWritable ? std::set<std::string>{} : std::set<std::string>{applications()};
    placeOlderCopy();
    fake.workspace.runningBundles = {"/somewhere/Other.app", destination() + "/"};
    EXPECT_FALSE(move());
    EXPECT_EQ(copied(), "an older copy");
    expectRelaunchOf(destination());
  }
  EXPECT_TRUE(pkexecCalls().empty());
  EXPECT_FALSE(fs::exists(home() + "/.local/share/Trash/files/Nocten.app"));
}

TEST_F(AppInstallerTest, WhereThisUserMayNotWriteAnAdministratorCopiesTheApp) {
  // The source's path holds both kinds of quote; the privileged command must still name it exactly.
  const std::string source = home() + "/Down 'loads' \"here\"/Nocten.app";
  struct Case {
    const char* what;
    bool olderCopy;
    std::set<std::string> unwritable;
  };
  const std::vector<Case> cases{
      {"folder not writable", false, {applications()}},
      {"folder not writable, older copy", true, {applications()}},
      {"older copy not writable", true, {destination()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.processes.calls.clear();
    fake.exit.statuses.clear();
    fs::remove(root() + "/pkexec-calls");
    fs::remove_all(destination());
    if (c.olderCopy) placeOlderCopy();
    files->unwritable = c.unwritable;
    placeBundle(source);
    EXPECT_FALSE(move());
    EXPECT_EQ(copied(), "#!/bin/sh\n# the new copy\n");
    EXPECT_EQ(pkexecCalls(), "/bin/sh -c rm -rf '" + destination() + "' && cp -pR '" + home() +
                                 "/Down '\\''loads'\\'' \"here\"/Nocten.app' '" + destination() + "'\n");
    expectRelaunchOf(destination());
  }
}

TEST_F(AppInstallerTest, ACancelledAdministratorPromptEndsWithZeroAndNoWord) {
  files->unwritable = {applications()};
  answerPkexec("exit 126\n");
  EXPECT_FALSE(move());
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"Move Nocten to Applications"});
  EXPECT_FALSE(fs::exists(destination()));
  expectNoRelaunch();
}

TEST_F(AppInstallerTest, AFailedCopyIsShownAndEndsWithOne) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string text;
  };
  const std::vector<Case> cases{
      {"as an administrator",
       [&] {
         files->unwritable = {applications()};
         answerPkexec("echo 'cp: cannot create directory: No space left on device' >&2\nexit 1\n");
       },
       "Could not move Nocten to Applications: cp: cannot create directory: No space left on device"},
      {"as this user",
       [&] { files->copyFailure = "“Nocten.app” could not be copied: No space left on device."; },
       "Could not move Nocten to Applications: “Nocten.app” could not be copied: No space left on device."},
      {"from no app bundle", [&] { fake.bundle.path = home() + "/Downloads"; },
       "Could not move Nocten to Applications: “" + home() + "/Downloads” is not an application bundle."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.alerts.shown.clear();
    fake.exit.statuses.clear();
    files->unwritable.clear();
    files->copyFailure.reset();
    fs::remove(root() + "/pkexec-answer");
    c.arrange();
    EXPECT_FALSE(move());
    ASSERT_EQ(fake.alerts.shown.size(), 2u);
    const auto& error = fake.alerts.shown[1];
    EXPECT_EQ(error.style, Alerts::Style::critical);
    EXPECT_EQ(error.message, "Installation Error");
    EXPECT_EQ(error.informativeText, c.text);
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{1});
    expectNoRelaunch();
    EXPECT_FALSE(fs::exists(destination()));
  }
}

TEST_F(AppInstallerTest, WithoutALocalApplicationsFolderTheUsersOneIsUsed) {
  fs::remove_all(applications());
  EXPECT_FALSE(move());
  EXPECT_EQ(readText(home() + "/Applications/Nocten.app/Contents/MacOS/Nocten"),
            "#!/bin/sh\n# the new copy\n");
  expectRelaunchOf(home() + "/Applications/Nocten.app");
}

TEST_F(AppInstallerTest, WithoutAnyApplicationsFolderTheMoveFailsWithOne) {
  fs::remove_all(applications());
  writeText(home() + "/Applications", "a file where the folder would be");
  EXPECT_FALSE(move());
  EXPECT_EQ(alertMessages(), (std::vector<std::string>{"Move Nocten to Applications", "Installation Error"}));
  EXPECT_EQ(fake.alerts.shown[1].informativeText, "Could not find the Applications folder.");
  EXPECT_EQ(fake.alerts.shown[1].style, Alerts::Style::critical);
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{1});
  expectNoRelaunch();
}

}  // namespace
}  // namespace nocten
