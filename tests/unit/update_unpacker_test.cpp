#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>

#include "tests/support/Fixture.h"
#include "tests/support/TarWriter.h"
#include "update/Unpacker.h"

namespace nocten {
namespace {

namespace fs = std::filesystem;
using test::TarWriter;

class UnpackerTest : public ::testing::Test {
 protected:
  // Unpacks the archive into a fresh folder; the refusal, if any.
  std::optional<std::string> unpack(const std::string& archive, const UnpackLimits& limits = {}) {
    fs::remove_all(out());
    fs::create_directory(out());
    const std::string path = dir.path().toStdString() + "/archive.tar.gz";
    test::writeText(path, archive);
    return unpackArchive(path, out(), "Nocten.app", limits);
  }
  [[nodiscard]] std::string out() const { return dir.path().toStdString() + "/out"; }
  [[nodiscard]] fs::perms mode(const std::string& relative) const {
    return fs::symlink_status(out() + "/" + relative).permissions() & fs::perms::mask;
  }

  QTemporaryDir dir;
};

// What a release holds, written the way GNU tar writes it.
TarWriter bundle() {
  TarWriter tar;
  tar.folder("Nocten.app/").folder("Nocten.app/Contents/").folder("Nocten.app/Contents/MacOS/");
  tar.file("Nocten.app/Contents/MacOS/Nocten", "#!/bin/sh\n", 0755)
      .file("Nocten.app/Contents/Info.plist", "<plist/>");
  return tar;
}

TEST_F(UnpackerTest, ABundleUnpacksWithPlainModesAndLinksThatStayInside) {
  TarWriter tar = bundle();
  // Set-uid, set-gid, sticky and world-writable bits and a foreign owner are all dropped.
  tar.file("Nocten.app/Contents/MacOS/helper", "x", 06777);
  tar.file("Nocten.app/Contents/Resources/shared.txt", "y", 0666);  // its folder is not listed
  tar.member('0', "Nocten.app/Contents/owned", "z", 0644, {}, 1234);
  tar.symlink("Nocten.app/Contents/Current", "MacOS");
  tar.symlink("Nocten.app/Contents/MacOS/up", "../Info.plist");
  tar.symlink("Nocten.app/Contents/MacOS/top", "../..");
  tar.pax({{"path", "Nocten.app/Contents/" + std::string(150, 'p')}, {"mtime", "1"}}).file("ignored", "pax");
  tar.longName("Nocten.app/Contents/" + std::string(120, 'l')).file("ignored", "gnu");
  ASSERT_EQ(unpack(tar.gzip()), std::nullopt);

  EXPECT_EQ(test::readText(out() + "/Nocten.app/Contents/MacOS/Nocten"), "#!/bin/sh\n");
  EXPECT_EQ(mode("Nocten.app/Contents/MacOS/Nocten"), fs::perms(0755));
  EXPECT_EQ(mode("Nocten.app/Contents/MacOS/helper"), fs::perms(0755));
  EXPECT_EQ(mode("Nocten.app/Contents/Resources/shared.txt"), fs::perms(0644));
  EXPECT_EQ(mode("Nocten.app/Contents/Resources"), fs::perms(0755));
  struct stat owned {};
  ASSERT_EQ(::stat((out() + "/Nocten.app/Contents/owned").c_str(), &owned), 0);
  EXPECT_EQ(owned.st_uid, ::getuid());
  EXPECT_EQ(fs::read_symlink(out() + "/Nocten.app/Contents/Current"), "MacOS");
  EXPECT_EQ(fs::read_symlink(out() + "/Nocten.app/Contents/MacOS/top"), "../..");
  EXPECT_EQ(test::readText(out() + "/Nocten.app/Contents/" + std::string(150, 'p')), "pax");
  EXPECT_EQ(test::readText(out() + "/Nocten.app/Contents/" + std::string(120, 'l')), "gnu");
  EXPECT_FALSE(fs::exists(out() + "/ignored"));

  // Concatenated gzip members are one stream, as gzip itself reads them.
  const std::string whole = bundle().tar();
  ASSERT_EQ(unpack(TarWriter::compress(whole.substr(0, 1024)) + TarWriter::compress(whole.substr(1024))),
            std::nullopt);
  EXPECT_TRUE(fs::is_regular_file(out() + "/Nocten.app/Contents/Info.plist"));
}

TEST_F(UnpackerTest, OnlyFoldersFilesAndInwardLinksInsideTheTopFolderAreMade) {
  struct Case {
    const char* name;
    std::function<void(TarWriter&)> add;
    const char* refusal;
  };
  const Case cases[] = {
      {"link to an absolute path", [](TarWriter& t) { t.symlink("Nocten.app/Contents/etc", "/etc"); },
       "a link that leads outside"},
      {"link that climbs out", [](TarWriter& t) { t.symlink("Nocten.app/Contents/up", "../../x"); },
       "a link that leads outside"},
      {"link that climbs after a name",
       [](TarWriter& t) { t.symlink("Nocten.app/Contents/MacOS/down", "Nocten/../../../.."); },
       "a link that leads outside"},
      {"a file written through a link",
       [](TarWriter& t) {
         t.symlink("Nocten.app/Contents/Res", "MacOS");
         t.file("Nocten.app/Contents/Res/x", "through");
       },
       "inside something that is not a folder"},
      {"hard link",
       [](TarWriter& t) {
         t.member('1', "Nocten.app/Contents/h", {}, 0644, "Nocten.app/Contents/Info.plist");
       },
       "a hard link"},
      {"character device", [](TarWriter& t) { t.member('3', "Nocten.app/Contents/mem", {}, 0666); },
       "a device"},
      {"block device", [](TarWriter& t) { t.member('4', "Nocten.app/Contents/sda", {}, 0666); }, "a device"},
      {"FIFO", [](TarWriter& t) { t.member('6', "Nocten.app/Contents/fifo", {}, 0666); }, "a FIFO"},
      {"sparse file", [](TarWriter& t) { t.member('S', "Nocten.app/Contents/s", {}); }, "unknown type 'S'"},
      {"climbing path", [](TarWriter& t) { t.file("Nocten.app/../evil", "x"); }, "a member outside"},
      {"absolute path", [](TarWriter& t) { t.file("/tmp/evil", "x"); }, "a member outside"},
      {"beside the bundle", [](TarWriter& t) { t.file("Other.app/x", "x"); }, "a member outside"},
      {"climbing pax path",
       [](TarWriter& t) {
         t.pax({{"path", "Nocten.app/../../evil"}}).file("Nocten.app/fine", "x");
       },
       "a member outside"},
      {"pax size",
       [](TarWriter& t) {
         t.pax({{"size", "1"}}).file("Nocten.app/x", "x");
       },
       "a malformed extended header"},
      {"a member twice", [](TarWriter& t) { t.file("Nocten.app/Contents/Info.plist", "again"); },
       "there twice"},
      {"folder over a file", [](TarWriter& t) { t.folder("Nocten.app/Contents/Info.plist"); },
       "something else"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TarWriter tar = bundle();
    c.add(tar);
    const auto refusal = unpack(tar.gzip());
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
    // Nothing outside the folder, and nothing that is not a folder, file or link inside it.
    EXPECT_FALSE(fs::exists(dir.path().toStdString() + "/evil"));
    EXPECT_FALSE(fs::exists("/tmp/evil"));
    for (const auto& entry : fs::recursive_directory_iterator(out())) {
      const auto type = entry.symlink_status().type();
      EXPECT_TRUE(type == fs::file_type::directory || type == fs::file_type::regular ||
                  type == fs::file_type::symlink)
          << entry.path();
      EXPECT_EQ(entry.symlink_status().permissions() & (fs::perms::set_uid | fs::perms::set_gid),
                fs::perms::none);
    }
  }
  // The top folder itself must be one.
  EXPECT_NE(unpack(TarWriter().symlink("Nocten.app", "/").gzip()), std::nullopt);
  EXPECT_NE(unpack(TarWriter().file("Nocten.app", "x").gzip()), std::nullopt);
}

TEST_F(UnpackerTest, CapsOnSizeAndMembersStopAnArchiveThatSwells) {
  const UnpackLimits small{.maxBytes = 64 * 1024, .maxMembers = 20};
  struct Case {
    const char* name;
    std::function<void(TarWriter&)> add;
    const char* refusal;  // nullptr: unpacks
  };
  const Case cases[] = {
      {"just below the size cap",
       [](TarWriter& t) { t.file("Nocten.app/Contents/big", std::string(64 * 1024 - 18, 'z')); }, nullptr},
      {"one file over the cap",
       [](TarWriter& t) { t.file("Nocten.app/Contents/big", std::string(64 * 1024, 'z')); },
       "unpacks to more than"},
      {"many files over the cap",
       [](TarWriter& t) {
         for (int i = 0; i < 9; ++i) t.file("Nocten.app/f" + std::to_string(i), std::string(8 * 1024, 'z'));
       },
       "unpacks to more than"},
      {"too many members",
       [](TarWriter& t) {
         for (int i = 0; i < 20; ++i) t.folder("Nocten.app/d" + std::to_string(i));
       },
       "more than 20 members"},
      {"an oversized long name", [](TarWriter& t) { t.longName(std::string(70 * 1024, 'n')).file("x", "x"); },
       "an oversized extended header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TarWriter tar = bundle();
    c.add(tar);
    const auto refusal = unpack(tar.gzip(), small);
    if (!c.refusal) {
      EXPECT_EQ(refusal, std::nullopt);
      continue;
    }
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
    std::uintmax_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out())) {
      if (entry.is_regular_file()) written += entry.file_size();
    }
    EXPECT_LE(written, small.maxBytes);
  }
}

TEST_F(UnpackerTest, ADamagedArchiveIsRefused) {
  const std::string good = bundle().tar();
  std::string badChecksum = good;
  badChecksum[0] = 'M';
  struct Case {
    const char* name;
    std::string archive;
    const char* refusal;
  };
  const Case cases[] = {
      {"not gzip", good, "the archive is corrupt"},
      {"cut short", TarWriter::compress(good.substr(0, 1536)), "ends early"},
      {"a header's checksum", TarWriter::compress(badChecksum), "not a tar archive"},
      {"no bundle", TarWriter().gzip(), "no Nocten.app in the archive"},
      {"empty", "", "ends early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refusal = unpack(c.archive);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
  }
}

}  // namespace
}  // namespace nocten
