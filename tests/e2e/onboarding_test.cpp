#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <functional>
#include <sstream>

#include "platform/PropertyList.h"
#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/LockKeys.h"
#include "tests/e2e/support/Screenshots.h"
#include "tests/e2e/support/X11Tools.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {
namespace {

// X11 keycodes (evdev + 8).
constexpr unsigned kUpArrow = 111, kEscape = 9;

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The mapped top-level window of the onboarding's size, if there is one.
std::optional<WindowRect> onboardingWindow(XConnection& x) {
  for (const std::string& line : x.mappedWindows()) {
    std::istringstream fields(line);
    WindowRect rect;
    fields >> rect.x >> rect.y >> rect.width >> rect.height;
    if (rect.width == 900 && rect.height == 620) return rect;
  }
  return std::nullopt;
}

// The centre of the label of the beat's quiet pill once it is shown in full, in screen coordinates:
// the lowest line of fully lit text with the pill's fill (white at 8 % over the background, about 30)
// on either side of it.
std::optional<QPoint> pillLabel(const QImage& image, const WindowRect& window) {
  for (int y = window.y + window.height - 1; y >= window.y; --y) {
    int first = -1;
    int last = -1;
    for (int x = window.x; x < window.x + window.width; ++x) {
      if (qGray(image.pixel(x, y)) >= 240) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    auto fill = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        const int g = qGray(image.pixel(x, y));
        if (g < 24 || g > 36) return false;
      }
      return true;
    };
    if (fill(first - 20, first - 4) && fill(last + 5, last + 21)) return QPoint((first + last) / 2, y - 4);
  }
  return std::nullopt;
}

// The top of the beat's lowest line of fully lit text.
std::optional<int> lowestLitRow(const QImage& image, const WindowRect& window) {
  for (int y = window.y + window.height - 1; y >= window.y; --y) {
    for (int x = window.x; x < window.x + window.width; ++x) {
      if (qGray(image.pixel(x, y)) >= 240) return y;
    }
  }
  return std::nullopt;
}

// The boxes of rows of the window in which a shape of the kind lies: in each row a stretch of at least
// `minRun` pixels at least half of the kind, across the short gaps that the letters of a label leave
// in it; a box goes on over up to `labelRows` rows without one (a label across the shape), when most of
// its rows have such a stretch.
std::vector<QRect> bands(const QImage& image, const WindowRect& window, const std::function<bool(QRgb)>& kind,
                         int minRun, int labelRows) {
  constexpr int kGap = 16;
  struct Box {
    QRect rect;
    int rows = 0;
  };
  std::vector<Box> boxes;
  int lastRow = -1;
  for (int y = window.y; y < window.y + window.height; ++y) {
    int best = 0, bestStart = 0;
    int start = -1, last = -1, count = 0;
    const auto close = [&] {
      const int span = last - start + 1;
      if (start >= 0 && count * 2 >= span && span > best) {
        best = span;
        bestStart = start;
      }
    };
    for (int x = window.x; x < window.x + window.width; ++x) {
      if (!kind(image.pixel(x, y))) continue;
      if (start >= 0 && x - last > kGap) {
        close();
        start = -1;
      }
      if (start < 0) {
        start = x;
        count = 0;
      }
      last = x;
      ++count;
    }
    close();
    if (best < minRun) continue;
    const QRect row(bestStart, y, best, 1);
    if (lastRow >= 0 && y - lastRow <= labelRows + 1 && boxes.back().rect.left() <= row.right() &&
        row.left() <= boxes.back().rect.right()) {
      boxes.back().rect = boxes.back().rect.united(row);
      ++boxes.back().rows;
    } else {
      boxes.push_back({row, 1});
    }
    lastRow = y;
  }
  std::vector<QRect> found;
  for (const Box& box : boxes) {
    if (box.rows * 10 >= box.rect.height() * 6) found.push_back(box.rect);
  }
  return found;
}

// The beat's solid pill once it is shown in full: the lowest box of near white 60 to 240 points wide
// and at least 30 high (no line of text is that solid, a picked chip is wider).
std::optional<QPoint> solidPill(const QImage& image, const WindowRect& window) {
  const auto boxes = bands(
      image, window, [](QRgb c) { return qGray(c) >= 200; }, 60, 12);
  for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) {
    if (box->height() >= 30 && box->width() <= 240) return box->center();
  }
  return std::nullopt;
}

// The chips of a question, top to bottom: capsules filled with the panel colour.
std::vector<QPoint> chips(const QImage& image, const WindowRect& window) {
  auto panel = [](QRgb c) {
    return std::abs(qRed(c) - 22) <= 2 && std::abs(qGreen(c) - 22) <= 2 && std::abs(qBlue(c) - 24) <= 2;
  };
  std::vector<QPoint> centres;
  for (const QRect& box : bands(image, window, panel, 50, 0)) {
    if (box.height() >= 30) centres.push_back(box.center());
  }
  return centres;
}

// How wide the line of dim text (white at 50 % over the background) is: a band of at least 8 rows
// whose brightest pixels are of that grey (edges of white shapes give a row or two), the back
// button's corner left out.
std::optional<int> dimLineWidth(const QImage& image, const WindowRect& window) {
  const int from = window.x + 80;
  const int to = window.x + window.width;
  auto dim = [&](int y) {
    int brightest = 0;
    for (int x = from; x < to; ++x) brightest = std::max(brightest, qGray(image.pixel(x, y)));
    return brightest >= 110 && brightest <= 150;
  };
  for (int y = window.y; y < window.y + window.height; ++y) {
    int end = y;
    while (end < window.y + window.height && dim(end)) ++end;
    if (end - y < 8) continue;
    int left = to;
    int right = -1;
    for (int row = y; row < end; ++row) {
      for (int x = from; x < to; ++x) {
        if (qGray(image.pixel(x, row)) > 60) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    return right - left + 1;
  }
  return std::nullopt;
}

std::int64_t storedBeat(const Sandbox& box) {
  const auto defaults = box.readDefaults();
  if (!defaults) return -1;
  const auto it = defaults->find("onboardingV2Beat");
  if (it == defaults->end() || !it->second.is<std::int64_t>()) return -1;
  return *it->second.get<std::int64_t>();
}

class OnboardingE2E : public ::testing::Test {
 protected:
  OnboardingE2E() : server(XServer::startXvfb()), x(server ? server->display() : std::string(":none")) {
    QDir().mkpath(NOCTEN_ARTIFACTS_DIR);
  }

  // Waits for the beat's pill to be shown in full, keeps that picture under the name, then clicks
  // the pill.
  bool clickThePill(const WindowRect& window, const QString& picture) {
    std::optional<QPoint> at;
    QImage image;
    const bool shown = test::waitUntil(
        [&] {
          image = screenshot(x, box.home());
          at = pillLabel(image, window);
          return at.has_value();
        },
        30000);
    if (!shown) return false;
    image.save(QStringLiteral(NOCTEN_ARTIFACTS_DIR "/") + picture + QStringLiteral(".png"));
    x.click(at->x(), at->y());
    return true;
  }

  using Finder = std::function<std::optional<QPoint>(const QImage&)>;
  Finder solid() const {
    return [w = window](const QImage& image) { return solidPill(image, *w); };
  }
  Finder quiet() const {
    return [w = window](const QImage& image) { return pillLabel(image, *w); };
  }
  // The chip of that index among the question's chips.
  Finder chip(std::size_t index) const {
    return [w = window, index](const QImage& image) -> std::optional<QPoint> {
      const auto all = chips(image, *w);
      if (all.size() <= index) return std::nullopt;
      return all[index];
    };
  }

  // Waits until the control is found at the same place, looking the same, in two pictures in a row
  // (its entrance is over) and keeps the picture under the name when one is given; where it is.
  std::optional<QPoint> whenStill(const Finder& find, const QString& picture = {}) {
    std::optional<QPoint> last, at;
    QImage image, lastImage;
    const auto around = [](const QImage& from, QPoint centre) {
      return from.copy(QRect(centre - QPoint(150, 40), QSize(300, 80)));
    };
    const bool still = test::waitUntil(
        [&] {
          image = screenshot(x, box.home());
          at = find(image);
          const bool same = at && last && *at == *last && around(image, *at) == around(lastImage, *at);
          last = at;
          lastImage = image;
          return same;
        },
        60000);
    if (!still) {
      // What the screen showed instead, for the failure's report.
      image.save(QStringLiteral(NOCTEN_ARTIFACTS_DIR "/e2e-not-found.png"));
      return std::nullopt;
    }
    if (!picture.isEmpty())
      image.save(QStringLiteral(NOCTEN_ARTIFACTS_DIR "/") + picture + QStringLiteral(".png"));
    return at;
  }
  std::optional<QPoint> clickWhenStill(const Finder& find, const QString& picture = {}) {
    const auto at = whenStill(find, picture);
    if (at) x.click(at->x(), at->y());
    return at;
  }

  // Clicks the beat's way on, then waits for the step to the beat (its raw value) to be stored and
  // for the control clicked to be gone with the beat left.
  bool stepOn(const Finder& find, std::int64_t to, const QString& picture = {}) {
    const auto clicked = clickWhenStill(find, picture);
    if (!clicked) return false;
    if (!test::waitUntil([&] { return storedBeat(box) == to; }, 10000)) return false;
    return test::waitUntil([&] { return find(screenshot(x, box.home())) != clicked; }, 10000);
  }

  // The session's environment at noon (outside any lock hour the onboarding offers), with the debug
  // log on so that the keys the lock draws can be read.
  QProcessEnvironment atNoon() const {
    QProcessEnvironment env = box.environment(server->display());
    env.insert("TZ", "UTC");
    env.insert("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    env.insert("FAKETIME", "@2026-12-16 12:00:00");
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    env.insert("FAKETIME_DONT_RESET", "1");
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    return env;
  }

  std::string debugLog() const { return readFile(box.logDir() + "/debug.log"); }
  std::size_t debugLines(const std::string& text) const {
    const std::string log = debugLog();
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  // A blocker's black covers the onboarding's window (whose background is not quite black): the
  // blockers live in the composite overlay, so no list of the root's windows shows them.
  bool screenCovered() {
    return isBlack(x.pixel(window->x + 10, window->y + 10)) &&
           isBlack(x.pixel(window->x + window->width - 10, window->y + window->height - 10));
  }

  // The demonstration's overlay shown on black: dark corners, the clock and the keycaps lit in the
  // middle.
  bool overlayShown() {
    return isBlack(x.pixel(5, 5)) && isBlack(x.pixel(x.rootWidth() - 5, x.rootHeight() - 5)) &&
           x.countPixels(
               340, 150, 600, 500, [](const Rgb& c) { return c.r > 100 && c.g > 100 && c.b > 100; }, 2) > 150;
  }

  // Holds the keys the lock drew until the debug log says the line is there, following a later draw.
  bool holdDrawnKeysUntil(const std::string& line, int timeoutMs) {
    std::vector<std::string> held;
    const auto hold = [&](const std::vector<std::string>& keys) {
      for (const auto& label : held) x.key(*keycodeOfLabel(label), false);
      for (const auto& label : keys) x.key(*keycodeOfLabel(label), true);
      held = keys;
    };
    const bool done = test::waitUntil(
        [&] {
          const auto labels = drawnKeys(debugLog());
          const bool known =
              labels.size() == 5 && std::all_of(labels.begin(), labels.end(),
                                                [](const auto& l) { return keycodeOfLabel(l).has_value(); });
          if (known && labels != held) hold(labels);
          return debugLines(line) > 0;
        },
        timeoutMs);
    hold({});
    return done;
  }

  // Waits until `look` finds what it looks for in the screen's picture; keeps that picture under the
  // name.
  bool waitToSee(const QString& picture, const std::function<bool(const QImage&)>& look) {
    QImage image;
    const bool seen = test::waitUntil(
        [&] {
          image = screenshot(x, box.home());
          return look(image);
        },
        30000);
    image.save(QStringLiteral(NOCTEN_ARTIFACTS_DIR "/") + picture +
               (seen ? QString() : QStringLiteral("-not-found")) + QStringLiteral(".png"));
    return seen;
  }

  void quit(QProcess& app) {
    ::kill(static_cast<pid_t>(app.processId()), SIGINT);
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
  }

  std::unique_ptr<XServer> server;
  XConnection x;
  Sandbox box;
  std::optional<WindowRect> window;
};

TEST_F(OnboardingE2E, AFirstWindowedStartOpensTheOnboardingAndBeginLeadsToThePromise) {
  ASSERT_TRUE(server && x.ok());
  QProcessEnvironment env = box.environment(server->display());
  env.insert("QSG_INFO", "1");
  auto app = box.start({}, env);
  ASSERT_TRUE(test::waitUntil([&] { return (window = onboardingWindow(x)).has_value(); }, 60000));
  ASSERT_TRUE(clickThePill(*window, "e2e-onboarding-brand"));
  ASSERT_TRUE(test::waitUntil([&] { return storedBeat(box) == 1; }, 10000));

  // The promise's first line is lit in full by 2.1 s after the step.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const auto lit = lowestLitRow(screenshot(x, box.home()), *window);
        return lit && *lit < window->y + window->height / 2;
      },
      20000));
  screenshot(x, box.home()).save(NOCTEN_ARTIFACTS_DIR "/e2e-onboarding-promise.png");
  quit(*app);
  // The windowed app draws with OpenGL, for the blur.
  EXPECT_NE(app->readAllStandardError().indexOf("Using QRhi with backend OpenGL"), -1);
}

TEST_F(OnboardingE2E, AStartAfterQuittingResumesAtTheLastCheckpointReached) {
  ASSERT_TRUE(server && x.ok());
  // Quit on the debrief: the demonstration was reached, so the onboarding resumes at the
  // Accessibility permission, whose step on leads to the demonstration (9), not to the science (11).
  box.writeDefaults({{"onboardingV2Beat", 10}, {"onboardingV2Late", 26}});
  auto app = box.start({}, box.environment(server->display()));
  ASSERT_TRUE(test::waitUntil([&] { return (window = onboardingWindow(x)).has_value(); }, 60000));
  ASSERT_TRUE(stepOn(solid(), 9, "e2e-onboarding-resumed")) << storedBeat(box);
  const auto defaults = box.readDefaults();
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->at("onboardingV2Late"), Value(26));  // the answers saved before stay
  quit(*app);
}

TEST_F(OnboardingE2E, TheWholeFirstRunEndsInTheSettingsWithTheNightlyLockArmed) {
  ASSERT_TRUE(server && x.ok());
  box.installLaunchctl();
  box.writeDefaults({{"debugLoggingEnabled", true}});
  auto app = box.start({}, atNoon());
  ASSERT_TRUE(test::waitUntil([&] { return (window = onboardingWindow(x)).has_value(); }, 60000))
      << app->readAllStandardError().toStdString();

  ASSERT_TRUE(stepOn(quiet(), 1, "e2e-first-run-brand"));
  ASSERT_TRUE(stepOn(quiet(), 2));
  ASSERT_TRUE(stepOn(solid(), 3)) << "the latest bedtime, as the wheel starts";
  ASSERT_TRUE(stepOn(chip(1), 4)) << "3–4 nights";
  ASSERT_TRUE(stepOn(solid(), 5)) << "the wished bedtime, as the wheel starts";
  // Scrolling and Work, at the places the six chips had before either was picked.
  ASSERT_TRUE(whenStill(chip(5)));
  const auto keeps = chips(screenshot(x, box.home()), *window);
  ASSERT_EQ(keeps.size(), 6u);
  for (int index : {0, 3}) x.click(keeps[index].x(), keeps[index].y());
  ASSERT_TRUE(stepOn(solid(), 6, "e2e-first-run-keeps"));
  ASSERT_TRUE(stepOn(solid(), 7, "e2e-first-run-mirror"));
  ASSERT_TRUE(stepOn(quiet(), 8));
  ASSERT_TRUE(stepOn(solid(), 9, "e2e-first-run-accessibility")) << "trusted on X from the start";

  // The demonstration: the lock covers the screen and takes the keyboard; the onboarding moves on to
  // the debrief underneath.
  ASSERT_TRUE(clickWhenStill(solid(), "e2e-first-run-demo-beat"));
  ASSERT_TRUE(test::waitUntil([&] { return screenCovered() && !x.canGrabKeyboard(); }, 20000));
  ASSERT_TRUE(test::waitUntil([&] { return overlayShown(); }, 20000));
  screenshot(x, box.home()).save(NOCTEN_ARTIFACTS_DIR "/e2e-first-run-demo.png");
  EXPECT_TRUE(test::waitUntil([&] { return storedBeat(box) == 10; }, 10000));
  ASSERT_TRUE(holdDrawnKeysUntil("═══ TEST PASSED · hold completed ═══", 40000)) << debugLog();
  EXPECT_NE(debugLog().find("✔ HOLD COMPLETE (5."), std::string::npos) << "the demonstration's short hold";
  ASSERT_TRUE(test::waitUntil([&] { return !screenCovered() && x.canGrabKeyboard(); }, 10000));

  ASSERT_TRUE(stepOn(solid(), 11, "e2e-first-run-debrief"));
  ASSERT_TRUE(stepOn(quiet(), 12));
  // The lock hour: the wheel starts at the wished bedtime (midnight); one step up is 11 PM.
  const auto set = whenStill(solid(), "e2e-first-run-schedule");
  ASSERT_TRUE(set);
  x.key(kUpArrow, true);
  x.key(kUpArrow, false);
  x.click(set->x(), set->y());
  ASSERT_TRUE(test::waitUntil([&] { return storedBeat(box) == 14; }, 10000));
  ASSERT_TRUE(clickWhenStill(solid(), "e2e-first-run-finale"));

  // The settings window takes the onboarding's place, drawn in full once its switch shows green.
  const int left = (x.rootWidth() - 460) / 2, top = (x.rootHeight() - 660) / 3;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const auto windows = x.mappedWindows();
        const std::string settings = std::to_string(left) + " " + std::to_string(top) + " 460 660 0";
        const Rgb toggle = x.pixel(left + 390, top + 156);
        return std::find(windows.begin(), windows.end(), settings) != windows.end() && !onboardingWindow(x) &&
               std::abs(toggle.r - 48) <= 2 && std::abs(toggle.g - 209) <= 2 && std::abs(toggle.b - 88) <= 2;
      },
      20000));
  screenshot(x, box.home()).save(NOCTEN_ARTIFACTS_DIR "/e2e-first-run-settings.png");
  std::string out;
  EXPECT_TRUE(waitForOutput(*app, "Onboarding complete — scheduler armed (lock 23:00 → 6:00).", out)) << out;

  const auto defaults = box.readDefaults().value_or(Value::Dictionary{});
  auto stored = [&](const char* key) -> std::optional<Value> {
    if (!defaults.count(key)) return std::nullopt;
    return defaults.at(key);
  };
  EXPECT_EQ(stored("onboardingComplete"), Value(true));
  EXPECT_EQ(stored("blockStartHour"), Value(23));
  EXPECT_EQ(stored("blockEndHour"), Value(6));
  EXPECT_TRUE(defaults.count("use24HourClock")) << "the clock format is seeded";
  EXPECT_EQ(stored("onboardingV2Lock"), Value(23));
  EXPECT_EQ(stored("onboardingV2Late"), Value(25));
  EXPECT_EQ(stored("onboardingV2Nights"), Value(4.0));
  EXPECT_EQ(stored("onboardingV2Want"), Value(24));
  EXPECT_EQ(stored("onboardingV2Keeps"), Value(Value::Array{Value("scrolling"), Value("work")}));
  EXPECT_EQ(box.agentStartHour(), 23);
  EXPECT_TRUE(box.agentLoaded());
  const auto calls = box.launchctlCalls();
  EXPECT_TRUE(
      std::any_of(calls.begin(), calls.end(), [](const auto& c) { return c.starts_with("bootstrap "); }));
  EXPECT_TRUE(x.canGrabKeyboard());
  quit(*app);
}

TEST_F(OnboardingE2E, ADemonstrationAskedForWhileAnotherClientHoldsTheKeyboardTakesItOnlyOnceFreed) {
  ASSERT_TRUE(server && x.ok());
  box.writeDefaults({{"debugLoggingEnabled", true}, {"onboardingV2Beat", 9}});
  auto app = box.start({}, atNoon());
  ASSERT_TRUE(test::waitUntil([&] { return (window = onboardingWindow(x)).has_value(); }, 60000));
  ASSERT_TRUE(stepOn(solid(), 9));

  // Another locker holds the keyboard, as a night's lock of another process would; "Test Nocten"
  // pressed twice.
  XConnection holder(server->display());
  ASSERT_TRUE(holder.holdKeyboard());
  const auto test = whenStill(solid());
  ASSERT_TRUE(test);
  x.click(test->x(), test->y());
  x.click(test->x(), test->y());
  ASSERT_TRUE(test::waitUntil([&] { return screenCovered(); }, 20000));
  ASSERT_TRUE(test::waitUntil(
      [&] { return debugLines("keyboard held by another application — retrying every 100 ms") > 0; }));
  ASSERT_TRUE(test::waitUntil([&] { return overlayShown(); }, 20000));
  screenshot(x, box.home()).save(NOCTEN_ARTIFACTS_DIR "/e2e-demo-keyboard-held.png");

  // Let go: the demonstration takes the keyboard, and Esc ends it at once.
  holder.releaseKeyboard();
  ASSERT_TRUE(test::waitUntil([&] { return debugLines("keyboard taken after") > 0; })) << debugLog();
  EXPECT_FALSE(x.canGrabKeyboard());
  x.key(kEscape, true);
  x.key(kEscape, false);
  ASSERT_TRUE(test::waitUntil([&] { return debugLines("═══ TEST CANCELLED ═══") > 0; })) << debugLog();
  EXPECT_TRUE(test::waitUntil([&] { return !screenCovered() && x.canGrabKeyboard(); }, 5000));
  EXPECT_EQ(debugLines("═══ TEST"), 1u) << "one demonstration for the two presses";
  EXPECT_EQ(storedBeat(box), 10) << "on to the debrief all the same";
  quit(*app);
}

TEST_F(OnboardingE2E, ADemonstrationThatNeverGetsTheKeyboardGivesUpAndNeverTakesItLater) {
  ASSERT_TRUE(server && x.ok());
  box.writeDefaults({{"debugLoggingEnabled", true}, {"onboardingV2Beat", 9}});
  auto app = box.start({}, atNoon());
  ASSERT_TRUE(test::waitUntil([&] { return (window = onboardingWindow(x)).has_value(); }, 60000));
  ASSERT_TRUE(stepOn(solid(), 9));
  XConnection holder(server->display());
  ASSERT_TRUE(holder.holdKeyboard());
  ASSERT_TRUE(clickWhenStill(solid()));
  ASSERT_TRUE(test::waitUntil([&] { return screenCovered(); }, 20000));
  // Nobody can press a key to it: the backstop lifts it after 30 s, without the confirmation.
  ASSERT_TRUE(test::waitUntil([&] { return debugLines("═══ TEST CANCELLED ═══") > 0; }, 60000)) << debugLog();
  EXPECT_TRUE(test::waitUntil([&] { return !screenCovered(); }, 5000));
  holder.releaseKeyboard();
  test::spinWhile([&] { return x.canGrabKeyboard(); }, 1500);
  EXPECT_TRUE(x.canGrabKeyboard()) << "no retry of the ended demonstration takes the keyboard";
  EXPECT_EQ(debugLines("keyboard taken after"), 0u);
}

TEST_F(OnboardingE2E, TheFourQuestionsAnsweredWithClicksAndKeysAreMirroredAndStored) {
  ASSERT_TRUE(server && x.ok());
  auto app = box.start({}, box.environment(server->display()));
  ASSERT_TRUE(test::waitUntil([&] { return (window = onboardingWindow(x)).has_value(); }, 60000));
  // A click that steps on: the step is stored, and the leaving beat has evaporated from the spot
  // clicked before the next beat shows anything there.
  auto stepOn = [&](QPoint at, int beat) {
    x.click(at.x(), at.y());
    EXPECT_TRUE(test::waitUntil([&] { return storedBeat(box) == beat; }, 10000)) << beat;
    EXPECT_TRUE(test::waitUntil([&] { return qGray(screenshot(x, box.home()).pixel(at)) < 16; }, 10000))
        << beat;
  };
  auto quietPill = [&](const char* picture) {
    std::optional<QPoint> pill;
    EXPECT_TRUE(waitToSee(QString::fromLatin1(picture), [&](const QImage& image) {
      pill = pillLabel(image, *window);
      return pill.has_value();
    }));
    return pill.value_or(QPoint());
  };
  stepOn(quietPill("e2e-answers-brand"), 1);
  stepOn(quietPill("e2e-answers-promise"), 2);

  auto stored = [&](const char* key) -> std::optional<Value> {
    const auto defaults = box.readDefaults();
    if (!defaults || !defaults->count(key)) return std::nullopt;
    return defaults->at(key);
  };
  auto waitForPill = [&](const char* picture) {
    const auto pill = whenStill(solid(), QString::fromLatin1(picture));
    EXPECT_TRUE(pill) << picture;
    return pill.value_or(QPoint());
  };
  // The chips, once all of them are shown.
  auto waitForChips = [&](const char* picture, std::size_t count) {
    std::vector<QPoint> found;
    EXPECT_TRUE(waitToSee(QString::fromLatin1(picture), [&](const QImage& image) {
      found = chips(image, *window);
      return found.size() == count;
    }));
    found.resize(count);
    return found;
  };
  constexpr unsigned kDown = 108 + 8;
  constexpr unsigned kUp = 103 + 8;
  auto press = [&](unsigned keycode) {
    x.key(keycode, true);
    x.key(keycode, false);
  };

  // The latest bedtime: two rows down from 1 AM, by the arrow keys.
  QPoint pill = waitForPill("e2e-answers-latest");
  press(kDown);
  press(kDown);
  stepOn(pill, 3);
  EXPECT_EQ(stored("onboardingV2Late"), Value(27));

  // How often: the third chip, the answer handed over by itself.
  std::vector<QPoint> found = waitForChips("e2e-answers-nights", 3);
  stepOn(found[2], 4);
  EXPECT_EQ(stored("onboardingV2Nights"), Value(7.0));

  // The wished bedtime: one row up from midnight.
  pill = waitForPill("e2e-answers-want");
  press(kUp);
  stepOn(pill, 5);
  EXPECT_EQ(stored("onboardingV2Want"), Value(23));

  // What keeps you up: Work, Scrolling, Work again.
  found = waitForChips("e2e-answers-keeps", 6);
  for (int chip : {3, 0, 3}) x.click(found[chip].x(), found[chip].y());
  stepOn(waitForPill("e2e-answers-keeps-picked"), 6);

  // The mirror repeats them: 3 AM, most nights, mostly scrolling, and 28 hours lost a week.
  waitForPill("e2e-answers-mirror");
  const QString sentence = QStringLiteral("You're up until about 3 AM, most nights. Mostly scrolling.");
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(17);
  const double expected = QFontMetricsF(font).boundingRect(sentence).width();
  const auto width = dimLineWidth(screenshot(x, box.home()), *window);
  ASSERT_TRUE(width);
  EXPECT_NEAR(*width, expected, 4);
  const auto defaults = box.readDefaults();
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->at("onboardingV2Late"), Value(27));
  EXPECT_EQ(defaults->at("onboardingV2Nights"), Value(7.0));
  EXPECT_EQ(defaults->at("onboardingV2Want"), Value(23));
  EXPECT_EQ(defaults->at("onboardingV2Keeps"), Value(Value::Array{Value(std::string("scrolling"))}));
  EXPECT_EQ(defaults->at("onboardingV2Beat"), Value(6));
  quit(*app);
}

}  // namespace
}  // namespace nocten::e2e
