#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/AgentManager.h"
#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "platform/PropertyList.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

using test::readText;

class AgentManagerTest : public test::PlatformTest {
 protected:
  std::string uid = std::to_string(::getuid());
  std::string target = "gui/" + uid + "/one.tavirel.nocten.mac";

  std::vector<std::vector<std::string>> launchctlCalls() const {
    std::vector<std::vector<std::string>> calls;
    for (const auto& call : fake.processes.calls) {
      EXPECT_EQ(call.path, "/bin/launchctl");
      calls.push_back(call.arguments);
    }
    return calls;
  }
  Value::Dictionary writtenPlist() const {
    auto value = PropertyList::parse(readText(AgentManager::plistPath()));
    EXPECT_TRUE(value && value->is<Value::Dictionary>());
    return value ? *value->get<Value::Dictionary>() : Value::Dictionary{};
  }
};

TEST_F(AgentManagerTest, InstallWritesTheEightKeysThenUnloadsAndLoads) {
  UserDefaults::standard().set("blockStartHour", 23);
  ASSERT_TRUE(AgentManager::install());

  EXPECT_EQ(AgentManager::plistPath(), home() + "/Library/LaunchAgents/one.tavirel.nocten.mac.plist");
  const std::string log = home() + "/Library/Logs/Nocten/nocten.log";
  const Value::Dictionary expected{
      {"Label", "one.tavirel.nocten.mac"},
      {"ProgramArguments", Value::Array{*fake.bundle.executable, "--scheduled"}},
      {"StartCalendarInterval", Value::Dictionary{{"Hour", 23}, {"Minute", 0}}},
      {"RunAtLoad", true},
      {"KeepAlive", Value::Dictionary{{"SuccessfulExit", false}}},
      {"StandardOutPath", log},
      {"StandardErrorPath", log},
      {"AssociatedBundleIdentifiers", Value::Array{"one.tavirel.nocten.mac"}},
  };
  EXPECT_EQ(writtenPlist(), expected);
  EXPECT_NE(readText(AgentManager::plistPath()).find("<?xml"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(home() + "/Library/Logs/Nocten"));
  EXPECT_EQ(launchctlCalls(), (std::vector<std::vector<std::string>>{
                                  {"bootout", target},
                                  {"bootstrap", "gui/" + uid, AgentManager::plistPath()},
                              }));
  EXPECT_TRUE(printed().empty());
}

TEST_F(AgentManagerTest, WithoutABundleExecutableTheAgentStartsTheFirstArgument) {
  fake.bundle.executable = std::nullopt;
  ASSERT_TRUE(AgentManager::install());
  const auto program = writtenPlist().at("ProgramArguments");
  ASSERT_TRUE(program.is<Value::Array>());
  EXPECT_EQ(program.get<Value::Array>()->front(), Value(QCoreApplication::arguments().first().toStdString()));
}

TEST_F(AgentManagerTest, NothingOrAnHourOutsideTheClockStoredSchedulesMidnight) {
  for (const std::optional<Value>& stored : {std::optional<Value>(), std::optional<Value>(Value(24)),
                                             std::optional<Value>(Value(std::int64_t{1} << 40))}) {
    if (stored) UserDefaults::standard().set("blockStartHour", *stored);
    ASSERT_TRUE(AgentManager::install());
    const auto plist = writtenPlist();
    EXPECT_EQ(plist.at("StartCalendarInterval"), Value(Value::Dictionary{{"Hour", 0}, {"Minute", 0}}));
  }
}

TEST_F(AgentManagerTest, ARefusedBootstrapPrintsItsLineAndLogsItsStatus) {
  DebugLog::shared().setEnabled(true);
  struct Case {
    int status;
    std::string line;
  };
  const Case cases[] = {
      {5, "AgentManager: bootstrap FAILED (exit 5) — agent NOT loaded, Nocten will not fire tonight"},
      {-1, "AgentManager: bootstrap FAILED (exit -1) — agent NOT loaded, Nocten will not fire tonight"},
  };
  for (const auto& c : cases) {
    fake.output.lines.clear();
    fake.processes.answer = [&](const std::string&, const std::vector<std::string>& args) {
      return args.front() == "bootstrap" ? c.status : 0;
    };
    EXPECT_FALSE(AgentManager::install());
    EXPECT_EQ(printed(), std::vector<std::string>{c.line});
    EXPECT_TRUE(DebugLog::shared().lines().back().endsWith(
        QString::fromStdString("  agent bootstrap FAILED exit=" + std::to_string(c.status))));
  }
}

TEST_F(AgentManagerTest, AFailedWriteNamesItsCauseAndLeavesLaunchdAlone) {
  const std::string agents = home() + "/Library/LaunchAgents";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string line;
  };
  const Case cases[] = {
      {"a file in the way of the folder", [&] { test::writeText(agents, "in the way"); },
       "AgentManager: failed to write plist: cannot create folder " + agents + ": a file is in the way"},
      {"a library that cannot be written", [&] { ::chmod((home() + "/Library").c_str(), 0555); },
       "AgentManager: failed to write plist: cannot create folder " + agents + ": Permission denied"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(home() + "/Library");
    std::filesystem::create_directories(home() + "/Library/Logs/Nocten");
    fake.output.lines.clear();
    c.make();
    {
      test::PermissionsEnforced enforced;
      EXPECT_FALSE(AgentManager::install()) << c.what;
    }
    ::chmod((home() + "/Library").c_str(), 0755);
    EXPECT_TRUE(fake.processes.calls.empty()) << c.what;
    EXPECT_EQ(printed(), std::vector<std::string>{c.line}) << c.what;
  }
}

// The strings of a property list as a conforming XML reader reads them; nullopt when it refuses the
// document.
std::optional<std::vector<std::string>> xmlStrings(const std::string& xml) {
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  std::vector<std::string> strings;
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("string")) {
      strings.push_back(reader.readElementText().toStdString());
    }
  }
  if (reader.hasError()) return std::nullopt;
  return strings;
}

TEST_F(AgentManagerTest, AnAppPathIsWrittenSoThatItReadsBackExactlyOrRefused) {
  struct Case {
    std::string executable;
    std::string refusal;  // empty: installed, and read back exactly
  };
  const Case cases[] = {
      {"/home/u/Apps\xff\xfe/Nocten.app/Contents/MacOS/Nocten",
       "AgentManager: failed to serialise plist: ProgramArguments[0] is not valid UTF-8"},
      {"/home/u/Apps\x01/Nocten.app/Contents/MacOS/Nocten",
       "AgentManager: failed to serialise plist: ProgramArguments[0] holds the character U+0001, which XML "
       "cannot carry"},
      {"/home/u/Apps\x1b[0m/Nocten",
       "AgentManager: failed to serialise plist: ProgramArguments[0] holds the "
       "character U+001B, which XML cannot carry"},
      {"/home/u/Apps\r/Nocten.app/Contents/MacOS/Nocten", ""},
      {"/home/u/Apps\r\n/Nocten", ""},
      {"/home/u/A & <B> \"C\"\t/Nocten", ""},
      {"/home/u/Ap\xc3\xa9s/\xe2\x86\x92/Nocten", ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(home() + "/Library/LaunchAgents");
    fake.output.lines.clear();
    fake.processes.calls.clear();
    EXPECT_EQ(AgentManager::install(c.executable), c.refusal.empty()) << c.executable;
    if (!c.refusal.empty()) {
      EXPECT_EQ(printed(), std::vector<std::string>{c.refusal});
      EXPECT_FALSE(std::filesystem::exists(AgentManager::plistPath()));
      EXPECT_TRUE(fake.processes.calls.empty());
      continue;
    }
    const auto strings = xmlStrings(readText(AgentManager::plistPath()));
    ASSERT_TRUE(strings) << c.executable;
    const auto scheduled = std::find(strings->begin(), strings->end(), "--scheduled");
    ASSERT_TRUE(scheduled != strings->begin() && scheduled != strings->end());
    EXPECT_EQ(*(scheduled - 1), c.executable);
    EXPECT_EQ(writtenPlist().at("ProgramArguments"), Value(Value::Array{c.executable, "--scheduled"}));
  }
}

TEST_F(AgentManagerTest, UninstallUnloadsAndDeletesAndNeverFails) {
  ASSERT_TRUE(AgentManager::install());
  fake.processes.calls.clear();
  EXPECT_TRUE(AgentManager::uninstall());
  EXPECT_FALSE(std::filesystem::exists(AgentManager::plistPath()));
  EXPECT_EQ(launchctlCalls(), (std::vector<std::vector<std::string>>{{"bootout", target}}));

  fake.processes.answer = [](const std::string&, const std::vector<std::string>&) { return 3; };
  EXPECT_TRUE(AgentManager::uninstall());
  EXPECT_TRUE(printed().empty());
}

TEST_F(AgentManagerTest, LoadedIsWhatLaunchctlPrintSays) {
  fake.processes.answer = [](const std::string&, const std::vector<std::string>& args) {
    return args.front() == "print" ? 113 : 0;
  };
  EXPECT_FALSE(AgentManager::isLoaded());
  fake.processes.answer = nullptr;
  EXPECT_TRUE(AgentManager::isLoaded());
  EXPECT_EQ(launchctlCalls().back(), (std::vector<std::string>{"print", target}));
}

}  // namespace
}  // namespace nocten
