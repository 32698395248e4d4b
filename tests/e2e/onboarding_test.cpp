#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <sstream>

#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/X11Tools.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {
namespace {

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

QImage screenshot(XConnection& x, const std::string& folder) {
  const std::string path = folder + "/screen.ppm";
  if (!x.screenshot(path)) return {};
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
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

// The centre of the beat's solid white pill once it is shown in full, when it is the lowest lit
// shape about the window's middle: 6 rows above its bottom, below any label, that shape is solid
// and as wide as a pill's capsule there (text is not solid, a selected chip is wider).
std::optional<QPoint> solidPill(const QImage& image, const WindowRect& window) {
  const int middle = window.x + window.width / 2;
  auto lit = [&](int x, int y) { return qGray(image.pixel(x, y)) >= 240; };
  for (int y = window.y + window.height - 1; y >= window.y + 24; --y) {
    int left = -1;
    int right = -1;
    for (int x = middle - 150; x <= middle + 150; ++x) {
      if (!lit(x, y)) continue;
      if (left < 0) left = x;
      right = x;
    }
    if (left < 0) continue;
    left = -1;
    int count = 0;
    for (int x = middle - 150; x <= middle + 150; ++x) {
      if (!lit(x, y - 6)) continue;
      if (left < 0) left = x;
      right = x;
      ++count;
    }
    const int width = left < 0 ? 0 : right - left + 1;
    if (width < 100 || width > 240 || count < width * 95 / 100) return std::nullopt;
    return QPoint(middle, y - 22);
  }
  return std::nullopt;
}

// The centres of the beat's unselected chips, top to bottom, once shown in full: the runs of rows
// of the chips' fill (noctenPanel) down a column inside the capsules and beside their labels.
std::vector<QPoint> chips(const QImage& image, const WindowRect& window) {
  const int column = window.x + window.width / 2 - 70;
  std::vector<QPoint> found;
  int start = -1;
  for (int y = window.y; y < window.y + window.height; ++y) {
    const int g = qGray(image.pixel(column, y));
    const bool fill = g >= 21 && g <= 23;
    if (fill && start < 0) start = y;
    if (!fill && start >= 0) {
      if (y - start >= 30) found.emplace_back(window.x + window.width / 2, (start + y) / 2);
      start = -1;
    }
  }
  return found;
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
    if (seen) image.save(QStringLiteral(NOCTEN_ARTIFACTS_DIR "/") + picture + QStringLiteral(".png"));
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
};

TEST_F(OnboardingE2E, AFirstWindowedStartOpensTheOnboardingAndBeginLeadsToThePromise) {
  ASSERT_TRUE(server && x.ok());
  QProcessEnvironment env = box.environment(server->display());
  env.insert("QSG_INFO", "1");
  auto app = box.start({}, env);
  std::optional<WindowRect> window;
  ASSERT_TRUE(test::waitUntil([&] { return (window = onboardingWindow(x)).has_value(); }, 20000));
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
  std::optional<WindowRect> window;
  ASSERT_TRUE(test::waitUntil([&] { return (window = onboardingWindow(x)).has_value(); }, 20000));
  ASSERT_TRUE(clickThePill(*window, "e2e-onboarding-resumed"));
  ASSERT_TRUE(test::waitUntil([&] { return storedBeat(box) == 9; }, 10000)) << storedBeat(box);
  const auto defaults = box.readDefaults();
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->at("onboardingV2Late"), Value(26));  // the answers saved before stay
  quit(*app);
}

TEST_F(OnboardingE2E, TheFourQuestionsAnsweredWithClicksAndKeysAreMirroredAndStored) {
  ASSERT_TRUE(server && x.ok());
  auto app = box.start({}, box.environment(server->display()));
  std::optional<WindowRect> window;
  ASSERT_TRUE(test::waitUntil([&] { return (window = onboardingWindow(x)).has_value(); }, 20000));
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
    std::optional<QPoint> pill;
    EXPECT_TRUE(waitToSee(QString::fromLatin1(picture), [&](const QImage& image) {
      pill = solidPill(image, *window);
      return pill.has_value();
    }));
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
