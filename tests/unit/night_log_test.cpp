#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <random>

#include "core/AppSupport.h"
#include "core/NightLog.h"
#include "core/UserDefaults.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

QDateTime at(int month, int day, int hour, int minute = 0) {
  return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

class NightLogTest : public test::PlatformTest {
 protected:
  std::string file = AppSupport::url("nights.json");
};

TEST_F(NightLogTest, TheNightBelongsToTheDayItBegan) {
  const std::pair<QDateTime, std::string> cases[] = {
      {at(12, 16, 23, 30), "2026-12-16"}, {at(12, 17, 2), "2026-12-16"},   {at(12, 17, 5, 59), "2026-12-16"},
      {at(12, 17, 6), "2026-12-17"},      {at(1, 1, 0, 10), "2025-12-31"}, {at(3, 1, 1), "2026-02-28"},
  };
  for (const auto& [moment, night] : cases) EXPECT_EQ(NightLog::nightKey(moment), night) << night;
  UserDefaults::standard().set("blockEndHour", 3);
  EXPECT_EQ(NightLog::nightKey(at(12, 17, 4)), "2026-12-17");
}

TEST_F(NightLogTest, RecordsOncePerNightAndOnlyWhileTheUserIsActive) {
  struct Step {
    QDateTime now;
    double idle;
    bool recorded;
  };
  const Step steps[] = {
      {at(12, 16, 23, 0), 300.5, false},  // asleep already: nothing
      {at(12, 16, 23, 30), 300.0, true},  // 300 s still counts
      {at(12, 17, 2, 0), 1.0, false},     // the same night again
      {at(12, 17, 23, 0), 12.9, true},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(NightLog::recordNoctenFired(step.now, step.idle), step.recorded)
        << step.now.toString().toStdString();
  }
  const auto records = NightLog::load();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].night, "2026-12-16");
  EXPECT_EQ(records[0].idleSeconds, 300);
  EXPECT_EQ(records[0].firedAt, at(12, 16, 23, 30).toUTC().toString(Qt::ISODateWithMs).toStdString());
  EXPECT_TRUE(records[0].firedAt.ends_with(".000Z")) << records[0].firedAt;
  EXPECT_EQ(records[1].idleSeconds, 12);
  // Compact JSON, oldest first.
  EXPECT_EQ(readText(file).find('\n'), std::string::npos);
}

TEST_F(NightLogTest, WithoutAnIdleValueTheIdleTimeServiceDecides) {
  EXPECT_TRUE(NightLog::recordNoctenFired(at(12, 14, 23), 3.0));
  EXPECT_EQ(fake.idleTime.queries, 0) << "a given idle time is not asked again";
  fake.idleTime.seconds = 301;
  EXPECT_FALSE(NightLog::recordNoctenFired(at(12, 16, 23)));
  fake.idleTime.seconds = 42.7;
  EXPECT_TRUE(NightLog::recordNoctenFired(at(12, 16, 23)));
  EXPECT_EQ(NightLog::load().back().idleSeconds, 42);
}

TEST_F(NightLogTest, NightsOlderThanNinetyDaysGoAtTheNextWriteOnly) {
  const QJsonArray old{
      QJsonObject{{"night", "2026-09-16"}, {"firedAt", "2026-09-16T21:00:00.000Z"}, {"idleSeconds", 3}},
      QJsonObject{{"idleSeconds", 4}, {"firedAt", "2026-09-17T21:00:00.000Z"}, {"night", "2026-09-17"}},
  };
  fs::create_directories(AppSupport::directory());
  writeText(file, QJsonDocument(old).toJson().toStdString());
  EXPECT_EQ(NightLog::load().size(), 2u) << "keys in any order";
  ASSERT_TRUE(NightLog::recordNoctenFired(at(12, 16, 23), 1));
  const auto records = NightLog::load();
  ASSERT_EQ(records.size(), 2u);
  // 90 days before 16 December is 17 September, which stays.
  EXPECT_EQ(records[0].night, "2026-09-17");
  EXPECT_EQ(records[1].night, "2026-12-16");
}

TEST_F(NightLogTest, ABadFileReadsAsEmptyAndIsReplacedByTheNewRecordAlone) {
  const std::string valid = R"({"night":"2026-12-10","firedAt":"2026-12-10T22:00:00.000Z","idleSeconds":3})";
  const std::pair<const char*, std::string> files[] = {
      {"not JSON", "{{{ nope"},
      {"not an array", R"({"night":"2026-12-10"})"},
      {"missing key", "[" + valid + R"(,{"night":"2026-12-11","idleSeconds":3}])"},
      {"mistyped key", "[" + valid + R"(,{"night":"2026-12-11","firedAt":"x","idleSeconds":"3"}])"},
      {"fraction", R"([{"night":"2026-12-11","firedAt":"x","idleSeconds":3.5}])"},
      {"not an object", "[" + valid + ",7]"},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : files) {
    fs::remove_all(AppSupport::directory());
    fs::create_directories(AppSupport::directory());
    writeText(file, bytes);
    EXPECT_TRUE(NightLog::load().empty()) << what;
    ASSERT_TRUE(NightLog::recordNoctenFired(at(12, 16, 23), 1)) << what;
    const auto records = NightLog::load();
    ASSERT_EQ(records.size(), 1u) << what;
    EXPECT_EQ(records[0].night, "2026-12-16") << what;
  }

  // A FIFO is not waited on: it reads as no records and the write puts a file in its place.
  fs::remove(file);
  ::mkfifo(file.c_str(), 0600);
  bool recorded = false;
  ASSERT_TRUE(test::returnsWithin(5000, [&] { recorded = NightLog::recordNoctenFired(at(12, 16, 23), 1); }));
  EXPECT_TRUE(recorded);
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(NightLog::load().size(), 1u);
}

TEST_F(NightLogTest, AnOversizedFileKeepsItsRecentNights) {
  const std::string old = R"({"night":"2020-01-01","firedAt":"2020-01-01T22:00:00.000Z","idleSeconds":3},)";
  std::string many;
  while (many.size() < (5u << 20)) many += old;
  const std::string recent = R"({"night":"2026-12-10","firedAt":"2026-12-10T22:00:00.000Z","idleSeconds":3},)"
                             R"({"idleSeconds":9,"night":"2026-12-12","firedAt":"2026-12-12T23:00:00.000Z"})";
  const std::pair<const char*, std::string> files[] = {
      {"years of records", "[" + many + recent + "]"},
      {"padded", "[" + std::string(6u << 20, ' ') + recent + "]"},
  };
  for (const auto& [what, bytes] : files) {
    fs::remove_all(AppSupport::directory());
    fs::create_directories(AppSupport::directory());
    writeText(file, bytes);
    ASSERT_TRUE(NightLog::recordNoctenFired(at(12, 16, 23), 1)) << what;
    std::vector<std::string> nights;
    for (const auto& record : NightLog::load()) nights.push_back(record.night);
    EXPECT_EQ(nights, (std::vector<std::string>{"2026-12-10", "2026-12-12", "2026-12-16"})) << what;
    EXPECT_LT(fs::file_size(file), 1000u) << what;
  }
}

TEST_F(NightLogTest, TheStoreIsPrivateAndLeavesNoTemporaryFile) {
  fs::create_directories(AppSupport::directory());
  ::chmod(AppSupport::directory().c_str(), 0755);
  writeText(file, "[]");
  ::chmod(file.c_str(), 0644);
  writeText(AppSupport::url(".nights.json.tmp"), "half a write");
  ASSERT_TRUE(NightLog::recordNoctenFired(at(12, 16, 23), 1));
  EXPECT_EQ(modeOf(AppSupport::directory()), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(AppSupport::directory())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"nights.json"});

  fs::remove_all(home() + "/Library/Application Support");
  ASSERT_TRUE(NightLog::recordNoctenFired(at(12, 18, 23), 1));
  EXPECT_EQ(modeOf(AppSupport::directory()), 0700u);
}

TEST_F(NightLogTest, AFailedWriteIsReportedToTheCallerOfTheStoreOnly) {
  test::writeText(home() + "/Library/Application Support", "a file in the way");
  EXPECT_THROW(AppSupport::write("[]", "nights.json"), AppSupport::StoreError);
  EXPECT_TRUE(NightLog::recordNoctenFired(at(12, 16, 23), 1));
}

TEST_F(NightLogTest, AWriteKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  const std::string a(300000, 'a');
  const std::string b(300000, 'b');
  AppSupport::write(a, "nights.json");
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) AppSupport::write(i % 2 ? a : b, "nights.json");
    }
    ::usleep(1000 + random() % 20000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string content = readText(file);
    EXPECT_TRUE(content == a || content == b) << "round " << round << ": " << content.size() << " bytes";
  }
}

}  // namespace
}  // namespace nocten
