#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <sstream>

#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/WaylandSession.h"
#include "tests/e2e/support/X11Tools.h"
#include "tests/support/Wait.h"

// A Wayland desktop runs X11 programs on Xwayland, whose keyboard grab holds only X11 clients: the
// night must run degraded there, say why, and leave the keyboard to the session.
namespace nocten::e2e {
namespace {

using test::waitUntil;

#define START_SESSION(compositor)                                                       \
  std::string whyNot;                                                                   \
  auto session = WaylandSession::start(WaylandSession::Compositor::compositor, whyNot); \
  if (!session) GTEST_SKIP() << #compositor " cannot run here: " << whyNot

const std::string kDegradedLines =
    "WARNING: Accessibility not granted — Nocten will NOT lock the screen tonight (P2.2r).\n"
    "To fix: System Settings → Privacy & Security → Accessibility → add/enable Nocten\n"
    "This is a Wayland session, which an X11 program cannot lock: the compositor gives the keys to its own "
    "windows past any X11 grab. To let Nocten lock the screen, choose an X11 session at login.\n"
    "[a11y] Accessibility is OFF — NOT locking the screen (P2.2r). Showing the permission card and "
    "watching.\n";

void writeTonight(const Sandbox& box) {
  const int hour = QDateTime::currentDateTime().time().hour();
  box.writeDefaults({{"onboardingComplete", true},
                     {"blockStartHour", hour},
                     {"blockEndHour", (hour + 2) % 24},
                     {"debugLoggingEnabled", true}});
}

// A Nocten started inside the session, once it has printed its degraded lines.
struct Night {
  std::unique_ptr<QProcess> process;
  std::string out;

  // SIGINT is a termination request that a degraded night grants.
  int quit() const {
    ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    if (!process->waitForFinished(10000)) return -1;
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  }
};

Night startNight(const WaylandSession& session, const Sandbox& box, const QProcessEnvironment& env,
                 bool hideWaylandPlatform = false) {
  Night night;
  night.process =
      session.launch(QString::fromStdString(box.executable()), {"--scheduled"}, env, hideWaylandPlatform);
  waitForOutput(*night.process, "Showing the permission card and watching.\n", night.out, 20000);
  return night;
}

// The debug log is written on a queue of its own: the line may come a moment after the output.
::testing::AssertionResult debugLogHas(const Sandbox& box, const std::string& message) {
  const std::string path = box.logDir() + "/debug.log";
  if (waitUntil([&] { return readFile(path).find("  " + message + "\n") != std::string::npos; }, 10000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "debug.log:\n" << readFile(path);
}

// sway's windows: "shell class-or-app_id title", for every view in its tree.
std::vector<std::string> swayViews(const WaylandSession& session) {
  std::vector<std::string> views;
  std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
    if (node.contains("shell")) {
      const QJsonObject properties = node["window_properties"].toObject();
      const QString id =
          node["app_id"].isString() ? node["app_id"].toString() : properties["class"].toString();
      views.push_back((node["shell"].toString() + " " + id + " " + node["name"].toString()).toStdString());
    }
    for (const char* key : {"nodes", "floating_nodes"}) {
      for (const auto& child : node[key].toArray()) walk(child.toObject());
    }
  };
  walk(QJsonDocument::fromJson(QByteArray::fromStdString(session.run("swaymsg", {"-t", "get_tree"})))
           .object());
  return views;
}

// How the night's card is shown in sway: "xwayland" (Qt on xcb), "xdg_shell" (Qt on Wayland) or
// empty (offscreen).
std::string nightShell(const WaylandSession& session) {
  for (const auto& view : swayViews(session)) {
    if (view.find(" Nocten") != std::string::npos) return view.substr(0, view.find(' '));
  }
  return {};
}

// Types the text with a virtual keyboard into the focused window and waits until what it received
// grows by `expected`. The tool now and then loses the first keys while the compositor takes its new
// keymap: such a burst, which arrives as a proper tail of what was expected, is typed again.
::testing::AssertionResult typeReaches(const WaylandSession& session, const std::string& text,
                                       const std::string& expected,
                                       const std::function<std::string()>& received) {
  std::string got;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string before = received();
    session.run("wtype", {"-s", "100", QString::fromStdString(text)});
    waitUntil([&] { return received().size() >= before.size() + expected.size(); }, 3000);
    got = received().substr(before.size());
    if (got == expected) return ::testing::AssertionSuccess();
    const bool tailOnly = !got.empty() && got.size() < expected.size() && expected.ends_with(got);
    if (!tailOnly && !got.empty()) break;
  }
  return ::testing::AssertionFailure() << "typed \"" << text << "\", the window got \"" << got << "\"";
}

TEST(WaylandE2E, OnSwayTheNightRunsDegradedAndEveryKeyReachesTheFocusedWindow) {
  START_SESSION(sway);
  Sandbox box;
  writeTonight(box);
  const std::string keys = box.home() + "/foot-keys";
  QFile(QString::fromStdString(keys)).open(QIODevice::WriteOnly);
  session->handOver(box.home());

  // A native terminal that writes every key it gets into a file, and an X11 window that prints them.
  session->run("swaymsg", {"exec", QString::fromStdString("foot -e sh -c 'stty -icanon -echo; exec cat >> " +
                                                          keys + "'")});
  ASSERT_TRUE(waitUntil([&] { return !swayViews(*session).empty(); }, 10000)) << session->log();
  auto xClient = session->launch(NOCTEN_KEY_CLIENT, {}, session->environment(box.environment()));
  std::string xKeys;
  ASSERT_TRUE(waitForOutput(*xClient, "ready\n", xKeys, 10000));

  QProcessEnvironment env = session->environment(box.environment());
  env.insert("XDG_SESSION_TYPE", "wayland");
  Night night = startNight(*session, box, env);
  EXPECT_EQ(night.out, kDegradedLines);
  EXPECT_TRUE(waitUntil([&] { return nightShell(*session) == "xwayland"; }, 10000))
      << "the card shows on the X display";
  EXPECT_TRUE(debugLogHas(
      box,
      "Wayland session (RandR output XWAYLAND0, XDG_SESSION_TYPE=wayland, WAYLAND_DISPLAY=wayland-1): "
      "an X11 program cannot lock it; an X11 session can be chosen at login"));

  session->run("swaymsg", {"[app_id=foot] focus"});
  EXPECT_TRUE(typeReaches(*session, "abcdefghij", "abcdefghij", [&] { return readFile(keys); }));

  // The X11 window gets the keys too: nobody holds the X keyboard. (Their keycodes are those of the
  // virtual keyboard's own keymap.)
  session->run("swaymsg", {"[title=\"key client\"] focus"});
  std::string printed;
  EXPECT_TRUE(typeReaches(*session, "abcdefghij", std::string(10, 'p'), [&] {
    printed += xClient->readAllStandardOutput().toStdString();
    std::string presses;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("press ")) presses += 'p';
    }
    return presses;
  }));

  EXPECT_EQ(night.process->state(), QProcess::Running);
  EXPECT_EQ(night.quit(), 0);
  xClient->kill();
  xClient->waitForFinished(5000);
}

// The app names Qt's platform itself: Qt's own order would take its Wayland platform wherever the
// session is Wayland and the plugin is installed.
TEST(WaylandE2E, TheQtPlatformDependsOnTheXDisplayAlone) {
  START_SESSION(sway);
  Sandbox box;
  writeTonight(box);
  session->handOver(box.home());
  struct Case {
    const char* name;
    bool display;
    bool waylandDisplay;
    bool waylandPlugin;
    const char* askedFor;  // QT_QPA_PLATFORM in the environment
    std::string shell;     // where the card shows: "xwayland" on xcb, nowhere offscreen
  };
  const Case cases[] = {
      {"the whole Wayland session", true, true, true, nullptr, "xwayland"},
      {"the Wayland platform asked for", true, true, true, "wayland", "xwayland"},
      {"no Wayland plugin", true, true, false, nullptr, "xwayland"},
      {"only the X display", true, false, true, nullptr, "xwayland"},
      {"only the compositor", false, true, true, nullptr, ""},
      {"only the compositor, no Wayland plugin", false, true, false, nullptr, ""},
      {"neither", false, false, true, nullptr, ""},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcessEnvironment env = session->environment(box.environment());
    if (!c.display) env.remove("DISPLAY");
    if (c.waylandDisplay) {
      env.insert("XDG_SESSION_TYPE", "wayland");
    } else {
      env.remove("WAYLAND_DISPLAY");
    }
    if (c.askedFor) env.insert("QT_QPA_PLATFORM", c.askedFor);
    const QString snapshots = QString::fromStdString(box.home()) + "/snapshots-" + QString::number(++row);
    env.insert("NOCTEN_WINDOW_SNAPSHOTS", snapshots);

    Night night = startNight(*session, box, env, !c.waylandPlugin);
    const bool anySign = c.display || c.waylandDisplay;
    if (anySign) {
      EXPECT_EQ(night.out, kDegradedLines);
    } else {
      EXPECT_TRUE(night.out.starts_with("WARNING: Accessibility not granted")) << night.out;
      EXPECT_EQ(night.out.find("Wayland"), std::string::npos) << night.out;
    }
    // The card has drawn its first frame, wherever it is.
    EXPECT_TRUE(
        waitUntil([&] { return !QDir(snapshots).entryList({"*.png"}, QDir::Files).isEmpty(); }, 10000));
    if (c.shell.empty()) {
      EXPECT_EQ(nightShell(*session), "");
    } else {
      EXPECT_TRUE(waitUntil([&] { return nightShell(*session) == c.shell; }, 10000)) << nightShell(*session);
    }
    EXPECT_EQ(night.quit(), 0);
  }
  const QStringList shots = QDir(QString::fromStdString(box.home()) + "/snapshots-1").entryList({"*.png"});
  if (!shots.isEmpty()) {
    QDir().mkpath(NOCTEN_ARTIFACTS_DIR);
    QFile::copy(QString::fromStdString(box.home()) + "/snapshots-1/" + shots.front(),
                QString(NOCTEN_ARTIFACTS_DIR) + "/e2e-sway-card.png");
  }
}

TEST(WaylandE2E, OnXwaylandTheTrustCheckSaysNotTrustedAndTheNightTakesNoKeyboard) {
  START_SESSION(weston);
  Sandbox box;
  writeTonight(box);
  const QProcessEnvironment env = session->environment(box.environment());

  auto check = session->launch(QString::fromStdString(box.executable()), {"--check-ax"}, env);
  ASSERT_TRUE(check->waitForFinished(20000));
  EXPECT_EQ(check->readAllStandardOutput().toStdString(), "AX: not trusted\n");
  EXPECT_EQ(check->exitCode(), 1);
  EXPECT_EQ(readFile(box.logDir() + "/ax-probe.txt"), "not trusted " + box.bundle() + "\n");

  Night night = startNight(*session, box, env);
  EXPECT_EQ(night.out, kDegradedLines);
  // From outside the session's namespace, through the abstract socket that Xwayland listens on too.
  XConnection x(session->variable("DISPLAY"));
  ASSERT_TRUE(x.ok());
  EXPECT_TRUE(waitUntil([&] { return !x.mappedWindows().empty(); }, 10000)) << "the card is on the X display";
  EXPECT_TRUE(x.canGrabKeyboard()) << "the night took the keyboard";
  EXPECT_TRUE(debugLogHas(
      box,
      "Wayland session (RandR output XWAYLAND0, WAYLAND_DISPLAY=wayland-1): an X11 program cannot "
      "lock it; an X11 session can be chosen at login"));
  EXPECT_EQ(night.quit(), 0);
}

}  // namespace
}  // namespace nocten::e2e
