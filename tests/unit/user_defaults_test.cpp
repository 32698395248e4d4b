#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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

TEST_F(UserDefaultsTest, DamagedOrForeignFilesReadAsEmptyAndAreReplacedByTheNextWrite) {
  const std::string xmlArray =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><integer>1</integer>"
      "</array></plist>";
  const std::string valid =
      PropertyList::toXml(Value(Value::Dictionary{{"blockStartHour", Value(23)}})).value();
  const std::pair<const char*, std::string> files[] = {
      {"not a plist", "this is not a property list\n"},
      {"truncated", valid.substr(0, valid.size() / 2)},
      {"array root", xmlArray},
      {"empty", ""},
      {"binary noise", std::string("bplist00\xff\x01\x02", 11)},
  };
  for (const auto& [what, bytes] : files) {
    writeText(defaults.path(), bytes);
    EXPECT_EQ(defaults.object("blockStartHour"), std::nullopt) << what;
    EXPECT_FALSE(defaults.boolForKey("onboardingComplete")) << what;
    ASSERT_TRUE(defaults.set("blockingEnabled", false)) << what;
    const auto parsed = PropertyList::parse(readText(defaults.path()));
    ASSERT_TRUE(parsed && parsed->is<Value::Dictionary>()) << what;
    EXPECT_EQ(*parsed->get<Value::Dictionary>(), (Value::Dictionary{{"blockingEnabled", Value(false)}}))
        << what;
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
