#include <plist/plist.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "core/UserDefaults.h"
#include "platform/PropertyList.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

using test::readText;
using test::writeText;

class UserDefaultsTest : public test::PlatformTest {
 protected:
  UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(UserDefaultsTest, KeepsTheTypeOfEveryValueInThePreferencesFile) {
  const std::pair<std::string, Value> values[] = {
      {"int", Value(23)},
      {"negative", Value(-1)},
      {"real", Value(22.5)},
      {"bool", Value(true)},
      {"string", Value("twenty-three")},
      {"list", Value(Value::Array{Value("phone"), Value("work")})},
  };
  for (const auto& [key, value] : values) ASSERT_TRUE(defaults.set(key, value));
  for (const auto& [key, value] : values) EXPECT_EQ(defaults.object(key), value) << key;

  EXPECT_EQ(defaults.path(), home() + "/Library/Preferences/one.tavirel.nocten.mac.plist");
  const auto parsed = PropertyList::parse(readText(defaults.path()));
  ASSERT_TRUE(parsed && parsed->is<Value::Dictionary>());
  EXPECT_EQ(parsed->get<Value::Dictionary>()->size(), std::size(values));
  struct stat st {};
  ASSERT_EQ(::stat(defaults.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UserDefaultsTest, TypedReadsRefuseOtherTypesWhileTheLooseBoolAcceptsFoundationsForms) {
  defaults.set("n", 1);
  defaults.set("s", "YES");
  defaults.set("b", true);
  EXPECT_EQ(defaults.typedBool("n"), std::nullopt);
  EXPECT_EQ(defaults.typedInteger("b"), std::nullopt);
  EXPECT_EQ(defaults.typedInteger("n"), 1);
  EXPECT_TRUE(defaults.boolForKey("n"));
  EXPECT_TRUE(defaults.boolForKey("s"));
  EXPECT_TRUE(defaults.boolForKey("b"));
  EXPECT_FALSE(defaults.boolForKey("missing"));
  defaults.set("s", "no");
  EXPECT_FALSE(defaults.boolForKey("s"));
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadReadsAsEmptyButIsNeverOverwritten) {
  const std::string& file = defaults.path();
  const std::string valid = PropertyList::toXml(Value(Value::Dictionary{{"blockStartHour", Value(23)},
                                                                        {"onboardingComplete", Value(true)}}))
                                .value();
  const std::string xmlArray =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><integer>1</integer>"
      "</array></plist>";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
    bool enforcePermissions = false;
  };
  const Case cases[] = {
      {"no permission",
       [&] {
         writeText(file, valid);
         ::chmod(file.c_str(), 0);
       },
       "Permission denied", true},
      {"over the size limit",
       [&] {
         writeText(file, PropertyList::toXml(Value(Value::Dictionary{{"blockStartHour", Value(23)},
                                                                     {"notes", std::string(9u << 20, 'x')}}))
                             .value());
       },
       "larger than 8 MiB"},
      {"truncated", [&] { writeText(file, valid.substr(0, valid.size() / 2)); }, "not a property list"},
      {"not a property list", [&] { writeText(file, "this is not a property list\n"); },
       "not a property list"},
      {"array at the root", [&] { writeText(file, xmlArray); }, "not a property list"},
      {"binary noise", [&] { writeText(file, std::string("bplist00\xff\x01\x02", 11)); },
       "not a property list"},
      {"a folder", [&] { std::filesystem::create_directories(file + "/inside"); }, "Is a directory"},
      {"a FIFO",
       [&] {
         std::filesystem::create_directories(std::filesystem::path(file).parent_path());
         ::mkfifo(file.c_str(), 0600);
       },
       "not a regular file"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(file);
    c.make();
    const auto before = std::filesystem::status(file).type();
    const std::string content = std::filesystem::is_regular_file(file) ? readText(file) : "";
    std::optional<test::PermissionsEnforced> enforced;
    if (c.enforcePermissions) enforced.emplace();

    // Reads for the lock stay lenient: nothing there, the defaults hold.
    std::optional<Value> read{Value(0)};
    bool written = true;
    std::string error;
    auto attempt = [&] {
      read = defaults.object("blockStartHour");
      written = defaults.set("blockingEnabled", false, &error);
    };
    if (c.enforcePermissions) {
      attempt();  // the permissions hold for this thread only
    } else {
      ASSERT_TRUE(test::returnsWithin(5000, attempt)) << c.what;
    }
    enforced.reset();
    EXPECT_EQ(read, std::nullopt) << c.what;
    EXPECT_FALSE(written) << c.what;
    EXPECT_NE(error.find(file), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(std::filesystem::status(file).type(), before) << c.what;
    if (std::filesystem::is_regular_file(file)) {
      EXPECT_EQ(readText(file), content) << c.what;
    }
  }

  // An empty file holds nothing to lose.
  std::filesystem::remove_all(file);
  writeText(file, "");
  ASSERT_TRUE(defaults.set("blockingEnabled", false));
  EXPECT_EQ(defaults.typedBool("blockingEnabled"), false);
}

// What libplist makes of property-list bytes, written again in one format: two lists with equal
// values give equal bytes (the binary form also keeps fractions of a second in dates).
std::string canonical(const std::string& bytes, bool asBinary) {
  plist_t node = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
  if (!node) return "unreadable";
  char* out = nullptr;
  uint32_t length = 0;
  asBinary ? plist_to_bin(node, &out, &length) : plist_to_xml(node, &out, &length);
  std::string text(out, length);
  asBinary ? plist_to_bin_free(out) : plist_to_xml_free(out);
  plist_free(node);
  return text;
}

TEST_F(UserDefaultsTest, AWriteChangesItsKeyAndLeavesEveryOtherValueAsItWasInItsFormat) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>lastSeen</key><date>2026-12-16T23:00:04Z</date>"
      "<key>distantFuture</key><date>4001-01-01T00:00:00Z</date>"
      "<key>distantPast</key><date>1900-01-01T00:00:00Z</date>"
      "<key>token</key><data>AAEC/w==</data>"
      "<key>largest</key><integer>18446744073709551615</integer>"
      "<key>justAboveSigned</key><integer>9223372036854775808</integer>"
      "<key>negative</key><integer>-5</integer>"
      "<key>pi</key><real>3.141592653589793</real>"
      "<key>nested</key><array><date>2026-01-02T03:04:05Z</date><data>aGVsbG8=</data>"
      "<dict><key>when</key><date>2025-06-01T12:00:00Z</date><key>bytes</key><data>/w==</data>"
      "<key>count</key><integer>12345678901234567890</integer></dict></array>"
      "<key>nothing</key><dict/>"
      "</dict></plist>";
  plist_t node = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
  ASSERT_NE(node, nullptr);
  // A binary list also holds fractions of a second, which its rewrite must keep.
  plist_dict_set_item(node, "precise", plist_new_date(819154804, 512000));
  char* bin = nullptr;
  uint32_t binLength = 0;
  plist_to_bin(node, &bin, &binLength);
  const std::string binary(bin, binLength);
  plist_to_bin_free(bin);
  plist_free(node);

  for (const std::string& original : {xml, binary}) {
    const bool isBinary = original.starts_with("bplist");
    writeText(defaults.path(), original);
    ASSERT_TRUE(defaults.set("blockStartHour", 22)) << isBinary;
    EXPECT_EQ(defaults.typedInteger("blockStartHour"), 22);
    ASSERT_TRUE(defaults.remove("blockStartHour"));
    const std::string rewritten = readText(defaults.path());
    EXPECT_EQ(rewritten.starts_with("bplist"), isBinary);
    EXPECT_EQ(canonical(rewritten, false), canonical(original, false)) << (isBinary ? "binary" : "XML");
    EXPECT_TRUE(canonical(rewritten, true) == canonical(original, true)) << (isBinary ? "binary" : "XML");
  }
}

TEST_F(UserDefaultsTest, RemovingTheDomainDeletesTheFileAndLeavesNothingBehind) {
  defaults.set("blockStartHour", 22);
  ASSERT_TRUE(defaults.removeDomain());
  EXPECT_FALSE(std::filesystem::exists(defaults.path()));
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(defaults.path()).parent_path()));
  EXPECT_EQ(defaults.object("blockStartHour"), std::nullopt);
  EXPECT_TRUE(defaults.removeDomain());
}

TEST_F(UserDefaultsTest, TwoProcessesWritingDifferentKeysLoseNeither) {
  defaults.set("seed", 0);
  constexpr int kWrites = 150;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = ::fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      UserDefaults mine("one.tavirel.nocten.mac");
      const std::string prefix = child == 0 ? "a" : "b";
      for (int i = 0; i < kWrites; ++i) mine.set(prefix + std::to_string(i), i);
      ::_exit(0);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kWrites; ++i) {
    EXPECT_EQ(defaults.typedInteger("a" + std::to_string(i)), i);
    EXPECT_EQ(defaults.typedInteger("b" + std::to_string(i)), i);
  }
  EXPECT_EQ(defaults.typedInteger("seed"), 0);
}

}  // namespace
}  // namespace nocten
