// The platform's copy and removal of whole folders, on real files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>

#include "platform/linux/LinuxServices.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

class FileOperationsTest : public ::testing::Test {
 protected:
  [[nodiscard]] std::string at(const std::string& name) const {
    return dir.path().toStdString() + "/" + name;
  }
  QTemporaryDir dir;
  std::unique_ptr<FileOperations> files = linux_platform::makeFileOperations();
};

TEST_F(FileOperationsTest, RemovalTakesLinksAsLinksWhereverTheyLie) {
  writeText(at("outside/keep"), "kept");
  writeText(at("tree/sub/file"), "gone");
  fs::permissions(at("tree/sub"), fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory_symlink(at("outside"), at("tree/folder-link"));
  fs::create_symlink(at("outside/keep"), at("tree/sub/file-link"));
  fs::create_symlink("../../outside", at("tree/sub/relative-link"));
  fs::create_directory_symlink(at("outside"), at("top-link"));

  EXPECT_TRUE(files->removeItem(at("tree/")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("tree"))));
  EXPECT_TRUE(files->removeItem(at("top-link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("top-link"))));
  EXPECT_EQ(readText(at("outside/keep")), "kept");
  EXPECT_TRUE(files->removeItem(at("missing")));
  EXPECT_FALSE(files->removeItem(at("outside/..")));
  EXPECT_EQ(readText(at("outside/keep")), "kept");
}

TEST_F(FileOperationsTest, ACopyKeepsLinksAndModesAndLeavesNothingHalfDone) {
  writeText(at("App.app/Contents/MacOS/App"), "#!/bin/sh\n");
  fs::permissions(at("App.app/Contents/MacOS/App"), fs::perms::owner_all | fs::perms::group_read);
  fs::create_symlink("MacOS/App", at("App.app/Contents/link"));
  fs::create_symlink("/nowhere", at("App.app/Contents/dangling"));
  std::string error;
  ASSERT_TRUE(files->copyItem(at("App.app"), at("Copy.app"), &error)) << error;
  EXPECT_EQ(readText(at("Copy.app/Contents/MacOS/App")), "#!/bin/sh\n");
  EXPECT_EQ(fs::status(at("Copy.app/Contents/MacOS/App")).permissions(),
            fs::perms::owner_all | fs::perms::group_read);
  EXPECT_EQ(fs::read_symlink(at("Copy.app/Contents/link")), "MacOS/App");
  EXPECT_EQ(fs::read_symlink(at("Copy.app/Contents/dangling")), "/nowhere");

  // Onto an existing item, and of something no copy can take (a named pipe).
  EXPECT_FALSE(files->copyItem(at("App.app"), at("Copy.app"), &error));
  EXPECT_EQ(error, "“Copy.app” already exists.");
  ASSERT_EQ(::mkfifo(at("App.app/Contents/pipe").c_str(), 0600), 0);
  EXPECT_FALSE(files->copyItem(at("App.app"), at("Other.app"), &error));
  EXPECT_NE(error.find("“App.app” could not be copied to “" + dir.path().toStdString() + "”: "),
            std::string::npos)
      << error;
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("Other.app"))));
}

}  // namespace
}  // namespace nocten
