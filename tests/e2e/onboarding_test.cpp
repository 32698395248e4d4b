#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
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

}  // namespace
}  // namespace nocten::e2e
