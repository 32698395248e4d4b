#include "core/Config.h"

#include <unicode/locid.h>

#include <limits>

#include "core/UserDefaults.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

class ConfigTest : public test::PlatformTest {
 protected:
  static QDateTime at(int hour, int minute) { return QDateTime(QDate(2026, 3, 5), QTime(hour, minute)); }
  void setHours(int start, int end) {
    UserDefaults::standard().set("blockStartHour", start);
    UserDefaults::standard().set("blockEndHour", end);
  }
};

TEST_F(ConfigTest, BlockingHoursFollowStartAndEndAcrossMidnight) {
  struct Case {
    int start, end, hour, minute;
    bool blocking;
  };
  const Case cases[] = {
      {23, 6, 22, 59, false}, {23, 6, 23, 0, true}, {23, 6, 5, 59, true},   {23, 6, 6, 0, false},
      {0, 6, 23, 59, false},  {0, 6, 0, 0, true},   {6, 6, 6, 30, false},   {6, 6, 23, 0, false},
      {20, 6, 20, 0, true},   {20, 6, 5, 59, true}, {20, 6, 19, 59, false}, {7, 6, 6, 59, false},
      {7, 6, 7, 0, true},     {7, 6, 5, 0, true},   {1, 4, 0, 59, false},   {1, 4, 3, 59, true},
  };
  for (const auto& c : cases) {
    setHours(c.start, c.end);
    EXPECT_EQ(Config::isBlockingNow(at(c.hour, c.minute)), c.blocking)
        << c.start << "–" << c.end << " at " << c.hour << ":" << c.minute;
  }
}

TEST_F(ConfigTest, NothingStoredMeansMidnightToSixAndEnabled) {
  EXPECT_EQ(Config::startHour(), 0);
  EXPECT_EQ(Config::endHour(), 6);
  EXPECT_TRUE(Config::blockingEnabled());
  EXPECT_TRUE(Config::isBlockingNow(at(0, 0)));
  EXPECT_FALSE(Config::isBlockingNow(at(6, 0)));
}

TEST_F(ConfigTest, ValuesOfAnotherTypeOrOutsideTheClockReadAsTheirDefaults) {
  auto& defaults = UserDefaults::standard();
  const Value wrong[] = {Value("23"),
                         Value(22.5),
                         Value(true),
                         Value(Value::Array{Value(23)}),
                         Value(-1),
                         Value(24),
                         Value(99),
                         Value(std::int64_t{1} << 40),
                         Value(std::numeric_limits<std::int64_t>::max()),
                         Value(std::numeric_limits<std::int64_t>::min())};
  for (const auto& value : wrong) {
    defaults.set("blockStartHour", value);
    defaults.set("blockEndHour", value);
    defaults.set("blockingEnabled", Value(0));
    EXPECT_EQ(Config::startHour(), 0);
    EXPECT_EQ(Config::endHour(), 6);
    EXPECT_TRUE(Config::blockingEnabled());
  }
  defaults.set("blockStartHour", 23);
  defaults.set("blockingEnabled", false);
  EXPECT_EQ(Config::startHour(), 23);
  EXPECT_FALSE(Config::blockingEnabled());
}

TEST_F(ConfigTest, EveryReadSeesTheLatestWrite) {
  UserDefaults other("one.tavirel.nocten.mac");  // stands for the other process
  other.set("blockStartHour", 21);
  EXPECT_EQ(Config::startHour(), 21);
  other.set("blockStartHour", 2);
  EXPECT_EQ(Config::startHour(), 2);
}

TEST_F(ConfigTest, StartHourOptionsKeepTheListOrSortTheExtraHourIn) {
  struct Case {
    int including;
    std::vector<int> options;
  };
  const Case cases[] = {
      {22, {20, 21, 22, 23, 0, 1, 2}},     {5, {20, 21, 22, 23, 0, 1, 2, 5}},
      {19, {19, 20, 21, 22, 23, 0, 1, 2}}, {12, {12, 20, 21, 22, 23, 0, 1, 2}},
      {11, {20, 21, 22, 23, 0, 1, 2, 11}},
  };
  for (const auto& c : cases) EXPECT_EQ(Config::startHourOptions(c.including), c.options) << c.including;
}

class ClockPreferenceTest : public ConfigTest {
 protected:
  ~ClockPreferenceTest() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved, status);
  }
  void useLocale(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
  }
  icu::Locale saved = icu::Locale::getDefault();
};

TEST_F(ClockPreferenceTest, HourCycleComesFromTheLocale) {
  const std::pair<const char*, bool> cases[] = {
      {"en_US", false}, {"en_GB", true}, {"de_DE", true}, {"ja_JP", true}, {"ko_KR", false}};
  for (const auto& [locale, prefers24] : cases) {
    useLocale(locale);
    EXPECT_EQ(Config::systemPrefers24HourClock(), prefers24) << locale;
    EXPECT_EQ(Config::use24HourClock(), prefers24) << locale;
  }
}

TEST_F(ClockPreferenceTest, SeedingStoresTheSystemFormatOnceAndNeverOverwrites) {
  useLocale("en_US");
  Config::seedClockFormatFromSystem();
  EXPECT_EQ(UserDefaults::standard().typedBool("use24HourClock"), false);

  UserDefaults::standard().set("use24HourClock", true);
  Config::seedClockFormatFromSystem();
  EXPECT_EQ(UserDefaults::standard().typedBool("use24HourClock"), true);

  // Present with another type still counts as a choice.
  UserDefaults::standard().set("use24HourClock", "yes");
  Config::seedClockFormatFromSystem();
  EXPECT_EQ(UserDefaults::standard().object("use24HourClock"), Value("yes"));
  EXPECT_FALSE(Config::use24HourClock());
}

TEST_F(ConfigTest, LogPathsLiveUnderTheHomeLibrary) {
  EXPECT_EQ(Config::stdoutLogPath(), home() + "/Library/Logs/Nocten/nocten.log");
  EXPECT_EQ(Config::unlockLogPath(), home() + "/Library/Logs/Nocten/nocten-unlock.log");
  EXPECT_TRUE(Config::ensureLogDirectory());
  EXPECT_TRUE(Config::ensureLogDirectory());
}

}  // namespace
}  // namespace nocten
