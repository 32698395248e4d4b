// The commands that the installer and the uninstall run as an administrator: every path goes through
// the shell quoting, the command through the AppleScript quoting, the platform reads the script back
// and runs it through pkexec (a stand-in that runs it as it is) and the real /bin/sh.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/AppInstaller.h"
#include "platform/linux/LinuxAppleScript.h"
#include "platform/linux/LinuxServices.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

namespace fs = std::filesystem;
using linux_platform::privilegedShellCommand;
using test::readText;
using test::writeText;

// Run as the commands would be: in a folder where a planted `touch M` would leave its mark.
class PrivilegedShellTest : public test::PlatformTest {
 protected:
  PrivilegedShellTest() {
    const std::string root = sandbox.path().toStdString() + "/root";
    // Runs its command line as it is, as pkexec does once the administrator is in.
    fs::create_directories(root + "/usr/bin");
    fs::create_symlink("/usr/bin/env", root + "/usr/bin/pkexec");
    ::setenv("NOCTEN_SYSTEM_ROOT", root.c_str(), 1);
    fake.context.appleScript = linux_platform::makeAppleScript();
    fs::create_directories(work());
    fs::create_directories(apps());
    previousDirectory = fs::current_path();
    fs::current_path(work());
  }
  ~PrivilegedShellTest() override {
    fs::current_path(previousDirectory);
    ::unsetenv("NOCTEN_SYSTEM_ROOT");
    // Qt cannot name what is not UTF-8.
    std::error_code ec;
    fs::remove_all(sandbox.path().toStdString(), ec);
  }

  [[nodiscard]] std::string work() const { return sandbox.path().toStdString() + "/work"; }
  [[nodiscard]] std::string apps() const { return sandbox.path().toStdString() + "/apps"; }

  // What the administrator's shell did: nothing failed, and nothing ran in the working folder.
  void run(const std::string& command, const std::string& name) {
    const auto error = AppInstaller::runAuthorized(command);
    EXPECT_FALSE(error) << error->code << " " << error->description << " for "
                        << testing::PrintToString(name);
    EXPECT_TRUE(fs::is_empty(work())) << "a planted command ran for " << testing::PrintToString(name);
  }

  QTemporaryDir sandbox;
  fs::path previousDirectory;
};

// Names with every character a shell or AppleScript gives a meaning to, bytes that are no UTF-8, and
// planted commands; never a slash or a NUL, which no file name holds.
std::vector<std::string> hostileNames(std::size_t count) {
  static const std::vector<std::string> pieces{"'",
                                               "\"",
                                               "\\",
                                               "\n",
                                               "\r",
                                               "\t",
                                               " ",
                                               ";",
                                               "&&",
                                               "||",
                                               "|",
                                               "&",
                                               "$",
                                               "$(",
                                               ")",
                                               "`",
                                               "${HOME}",
                                               "*",
                                               "?",
                                               "[",
                                               "]",
                                               "{",
                                               "}",
                                               "~",
                                               "#",
                                               "!",
                                               "<",
                                               ">",
                                               "%",
                                               "\\n",
                                               "\\t",
                                               "\\\"",
                                               "\\'",
                                               "'\\''",
                                               "$(touch M)",
                                               "`touch M`",
                                               "'; touch M; '",
                                               "\" && touch M && \"",
                                               "\\\"; touch M; #",
                                               "\n touch M\n",
                                               "a",
                                               "B",
                                               "7",
                                               ".",
                                               "-",
                                               "\x80",
                                               "\xff",
                                               "\xc3\x28",
                                               "\xe2\x80\x94",
                                               "é"};
  std::mt19937 random(20260305);
  std::uniform_int_distribution<std::size_t> length(1, 8);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::vector<std::string> names;
  while (names.size() < count) {
    std::string name;
    for (std::size_t n = length(random); n > 0; --n) name += pieces[piece(random)];
    if (name == "." || name == ".." || name.size() > 200) continue;
    names.push_back(name);
  }
  return names;
}

TEST_F(PrivilegedShellTest, EveryCommandActsOnExactlyItsPathsWhateverTheyHold) {
  // Each name gives three paths: the source, the destination and its neighbour.
  const auto names = hostileNames(1000);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::string source = work() + "/../src-" + std::to_string(i) + "/" + name + ".app";
    const std::string destination = apps() + "/" + name + ".app";
    // A neighbour whose name a split path would hit.
    const std::string neighbour = apps() + "/" + name;
    writeText(source + "/Contents/MacOS/Nocten", "copy " + std::to_string(i));
    writeText(destination + "/Contents/old", "an older copy");
    writeText(neighbour + "/keep", "a neighbour");

    // The installer's command: the older copy replaced by the new one, the source untouched.
    run("rm -rf " + AppInstaller::shellQuoted(destination) + " && cp -pR " +
            AppInstaller::shellQuoted(source) + " " + AppInstaller::shellQuoted(destination),
        name);
    EXPECT_EQ(readText(destination + "/Contents/MacOS/Nocten"), "copy " + std::to_string(i))
        << testing::PrintToString(name);
    EXPECT_FALSE(fs::exists(destination + "/Contents/old")) << testing::PrintToString(name);
    EXPECT_EQ(readText(source + "/Contents/MacOS/Nocten"), "copy " + std::to_string(i));

    // The uninstall's command: only the copy goes.
    run("rm -rf " + AppInstaller::shellQuoted(destination), name);
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination))) << testing::PrintToString(name);
    EXPECT_EQ(readText(neighbour + "/keep"), "a neighbour") << testing::PrintToString(name);
    fs::remove_all(neighbour);
    if (HasFailure()) break;
  }
  EXPECT_TRUE(fs::is_empty(apps()));
}

TEST(PrivilegedShellScript, OnlyTheOneFormReadsBackAsACommand) {
  struct Case {
    const char* what;
    std::string source;
    std::optional<std::string> command;
  };
  const std::vector<Case> cases{
      {"the form", "do shell script \"rm -rf '/a'\" with administrator privileges", "rm -rf '/a'"},
      {"escapes as AppleScript reads them",
       R"(do shell script "a\\b\"c\nd\te\rf" with administrator privileges)", "a\\b\"c\nd\te\rf"},
      {"an empty command", "do shell script \"\" with administrator privileges", ""},
      {"a bare quote ends the string early",
       "do shell script \"a\" & (do shell script \"touch M\") & \"\" with administrator privileges",
       std::nullopt},
      {"an escape AppleScript does not know", R"(do shell script "a\qb" with administrator privileges)",
       std::nullopt},
      {"a backslash escaping the closing quote", R"(do shell script "a\" with administrator privileges)",
       std::nullopt},
      {"without administrator privileges", "do shell script \"ls\"", std::nullopt},
      {"another script", "tell application \"Finder\" to quit", std::nullopt},
      {"text after the form", "do shell script \"ls\" with administrator privileges\nbeep", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(privilegedShellCommand(c.source), c.command) << c.what;
}

TEST_F(PrivilegedShellTest, PkexecStatusesAreReportedAsTheScriptsErrors) {
  const std::string pkexec = std::string(std::getenv("NOCTEN_SYSTEM_ROOT")) + "/usr/bin/pkexec";
  struct Case {
    const char* what;
    std::string standIn;  // none: no pkexec at all
    int code;
    std::string description;
  };
  const std::vector<Case> cases{
      {"dismissed prompt", "#!/bin/sh\nexit 126\n", AppInstaller::kUserCanceled, "User canceled."},
      {"failed command", "#!/bin/sh\necho 'cp: cannot create directory: Permission denied' >&2\nexit 1\n", 1,
       "cp: cannot create directory: Permission denied"},
      {"failed without a word", "#!/bin/sh\nexit 127\n", 127, "Install failed"},
      {"no pkexec", "", -1, "The administrator prompt (pkexec) cannot be started."},
  };
  for (const auto& c : cases) {
    fs::remove(pkexec);
    if (!c.standIn.empty()) {
      writeText(pkexec, c.standIn);
      fs::permissions(pkexec, fs::perms::owner_all);
    }
    const auto error = AppInstaller::runAuthorized("true");
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->domain, "AppInstaller") << c.what;
    EXPECT_EQ(error->code, c.code) << c.what;
    EXPECT_EQ(error->description, c.description) << c.what;
  }
}

}  // namespace
}  // namespace nocten
