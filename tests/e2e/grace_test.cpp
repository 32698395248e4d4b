#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <sstream>

#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/X11Tools.h"

namespace nocten::e2e {
namespace {

// X11 keycodes (evdev + 8) of the keys the lock draws from, by the labels it shows on a US layout.
const std::map<std::string, unsigned> kKeycodes{
    {"L.Shift", 50}, {"L.Ctrl", 37},   {"L.Alt", 64}, {"L.Super", 133}, {"R.Shift", 62}, {"R.Alt", 108},
    {"AltGr", 108},  {"R.Super", 134}, {"A", 38},     {"S", 39},        {"D", 40},       {"F", 41},
    {"G", 42},       {"H", 43},        {"J", 44},     {"K", 45},        {"L", 46},       {"Q", 24},
    {"W", 25},       {"E", 26},        {"R", 27},     {"T", 28},        {"Y", 29},       {"U", 30},
    {"I", 31},       {"O", 32},        {"P", 33},     {"Z", 52},        {"X", 53},       {"C", 54},
    {"V", 55},       {"B", 56},        {"N", 57},     {"M", 58},
};

mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// The labels of the last draw the debug log recorded ("⟳ keys: L.Shift R.Super A D J").
std::vector<std::string> drawnKeys(const std::string& debugLog) {
  const std::string marker = "⟳ keys: ";
  const auto at = debugLog.rfind(marker);
  if (at == std::string::npos) return {};
  std::istringstream in(debugLog.substr(at + marker.size(), debugLog.find('\n', at) - at - marker.size()));
  std::vector<std::string> labels;
  for (std::string label; in >> label;) labels.push_back(label);
  return labels;
}

TEST(GraceE2E, HoldingTheDrawnKeysUnlocksForAGracePeriod) {
  auto x = XServer::startXvfb(1280, 800, {"-wr"});
  ASSERT_TRUE(x);
  XConnection conn(x->display());
  QProcess client;
  QProcessEnvironment clientEnv = QProcessEnvironment::systemEnvironment();
  clientEnv.insert("DISPLAY", QString::fromStdString(x->display()));
  client.setProcessEnvironment(clientEnv);
  // It never takes the focus back itself: the lift must give it back, as there is no window manager.
  client.start(NOCTEN_KEY_CLIENT, {"--keep-focus-as-is"});
  std::string clientOut;
  ASSERT_TRUE(waitForOutput(client, "ready", clientOut, 10000));
  auto clientReceives = [&](unsigned keycode, int waitMs) {
    clientOut.clear();
    client.readAllStandardOutput();
    conn.key(keycode, true);
    conn.key(keycode, false);
    return waitForOutput(client, "press " + std::to_string(keycode), clientOut, waitMs);
  };

  Sandbox box;
  const int hour = QDateTime::currentDateTime().time().hour();
  box.writeDefaults({{"onboardingComplete", true},
                     {"blockStartHour", hour},
                     {"blockEndHour", (hour + 2) % 24},
                     {"debugLoggingEnabled", true}});
  auto app = box.start({"--scheduled"}, box.environment(x->display()));
  std::string out;
  ASSERT_TRUE(waitForOutput(*app, "Accessibility permission OK.", out, 10000)) << out;
  std::vector<std::string> labels;
  ASSERT_TRUE(waitUntil([&] {
    labels = drawnKeys(readFile(box.logDir() + "/debug.log"));
    return labels.size() == 5;
  })) << readFile(box.logDir() + "/debug.log");
  // The keyboard is taken with the windows, before their content starts to fade in.
  ASSERT_TRUE(waitUntil([&] {
    return isBlack(conn.pixel(20, 400)) &&
           conn.countPixels(440, 150, 400, 500, [](const Rgb& c) { return !isBlack(c); }) > 20;
  }));
  for (const auto& label : labels) ASSERT_TRUE(kKeycodes.count(label)) << label;

  // The log is written behind the app: a later draw (the night's own, after the controller's first)
  // may reach it after the keys went down, and then its keys replace them.
  std::vector<std::string> held;
  const auto hold = [&](const std::vector<std::string>& keys) {
    for (const auto& label : held) conn.key(kKeycodes.at(label), false);
    for (const auto& label : keys) conn.key(kKeycodes.at(label), true);
    held = keys;
  };
  hold(labels);
  waitUntil(
      [&] {
        labels = drawnKeys(readFile(box.logDir() + "/debug.log"));
        const bool known =
            labels.size() == 5 && std::all_of(labels.begin(), labels.end(),
                                              [](const auto& label) { return kKeycodes.count(label) > 0; });
        if (known && labels != held) hold(labels);
        out += app->readAllStandardOutput().toStdString();
        return out.find("[grace] unlock #1 logged") != std::string::npos || app->state() != QProcess::Running;
      },
      40000);
  ASSERT_NE(out.find("[grace] unlock #1 logged"), std::string::npos) << out;
  hold({});

  // The line is written on the log queue, after the announcement.
  std::string unlockLog;
  waitUntil([&] { return !(unlockLog = readFile(box.logDir() + "/nocten-unlock.log")).empty(); });
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d — unlocked \(#1, held 30s\)\n$)")
                  .match(QString::fromStdString(unlockLog))
                  .hasMatch())
      << unlockLog;

  // The lift ends with the screens uncovered; keys are still swallowed for two more seconds.
  ASSERT_TRUE(waitUntil([&] { return isWhite(conn.pixel(20, 400)) && isWhite(conn.pixel(640, 700)); }));
  EXPECT_FALSE(clientReceives(38, 1000)) << "swallowed right after the lift";
  EXPECT_TRUE(waitUntil([&] { return clientReceives(38, 200); }))
      << "delivered once the retiring tap is gone";

  // The pill sits at the top right, 24 points in.
  conn.screenshot(std::string(NOCTEN_ARTIFACTS_DIR) + "/e2e-grace-pill.ppm");
  EXPECT_FALSE(isWhite(conn.pixel(1280 - 24 - 100, 24 + 28))) << "pill body";
  EXPECT_TRUE(isWhite(conn.pixel(1280 - 10, 10))) << "margin outside the pill";
  // Its window is at least 220 wide; with no compositor, the desktop shows beside the capsule.
  EXPECT_TRUE(isWhite(conn.pixel(1280 - 24 - 220 + 2, 24 + 32))) << "inside the window, beside the capsule";

  const std::string store = box.home() + "/Library/Application Support/one.tavirel.nocten.mac";
  EXPECT_EQ(modeOf(store), 0700u);
  EXPECT_EQ(modeOf(store + "/nights.json"), 0600u);
  // A night belongs to the day before while the hour is below the end hour.
  const QDateTime now = QDateTime::currentDateTime();
  const QString night = (now.time().hour() < (hour + 2) % 24 ? now.addDays(-1) : now).toString("yyyy-MM-dd");
  EXPECT_NE(readFile(store + "/nights.json").find("\"night\":\"" + night.toStdString() + "\""),
            std::string::npos);

  ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
  ASSERT_TRUE(app->waitForFinished(10000));
  EXPECT_EQ(app->exitCode(), 1);
  client.kill();
  client.waitForFinished(3000);
}

}  // namespace
}  // namespace nocten::e2e
