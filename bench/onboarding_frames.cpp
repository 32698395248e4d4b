// Frames the onboarding draws while one beat evaporates into the next, on the windowed app's
// backend (Qt Quick on OpenGL; Mesa's software rasteriser on Xvfb). Runs on $DISPLAY.
//   onboarding_frames [cycles]
// Each cycle waits until the brand beat has staged everything, steps to the promise beat, waits
// again and steps back; the 0.85 s of every step are measured.
//   onboarding_frames how-it-works [runs]
// Plays the how-it-works scene from its start to its "Continue" (18.4 s), each run on a new beat, and
// measures the moments in which something moves (no frame is drawn while nothing does) and, among
// them, the 1 s of each of its four phase changes.

#include <QtQml/qqmlextensionplugin.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/QtRunLoop.h"
#include "onboarding/OnboardingNavigation.h"
#include "platform/linux/LinuxPlatform.h"

Q_IMPORT_QML_PLUGIN(Nocten_UiPlugin)
Q_IMPORT_QML_PLUGIN(Nocten_LockPlugin)
Q_IMPORT_QML_PLUGIN(Nocten_OnboardingPlugin)

using namespace nocten;

namespace {

void pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Frames {
  int drawn = 0;
  int dropped = 0;
  double worst = 0;  // ns

  // The frames swapped within [from, to), measured from `from`.
  void count(const std::vector<qint64>& swaps, qint64 from, qint64 to) {
    constexpr double kFrame = 1e9 / 60;
    qint64 previous = from;
    for (qint64 swap : swaps) {
      if (swap < from) continue;
      if (swap >= to) break;
      ++drawn;
      const double gap = static_cast<double>(swap - previous);
      worst = std::max(worst, gap);
      dropped += std::max(0, static_cast<int>(std::lround(gap / kFrame)) - 1);
      previous = swap;
    }
  }
  void print(const char* what, double seconds) const {
    std::printf("%s: %d frames in %.1f s (%.1f per second), dropped %d, longest gap %.1f ms\n", what, drawn,
                seconds, drawn / seconds, dropped, worst / 1e6);
  }
};

int howItWorks(OnboardingNavigation& navigation, const std::vector<qint64>& swaps, const QElapsedTimer& clock,
               int runs) {
  constexpr double kChanges[] = {1.2, 5.3, 10.3, 15.3};
  constexpr double kScene = 17.3 + 1.1;  // to "Continue" shown in full
  // The kicker's entrance and the first change; the second with the keys going down; the third
  // with the ring filling; the fourth; the entrance of "Continue".
  constexpr std::pair<double, double> kMoving[] = {
      {0.9, 2.2}, {5.3, 6.9}, {10.3, 13.8}, {15.3, 16.3}, {17.3, 18.4}};
  Frames moving;
  Frames changes;
  double movingSeconds = 0;
  for (const auto& [from, to] : kMoving) movingSeconds += to - from;
  for (int run = 0; run < runs; ++run) {
    navigation.advance(OnboardingBeat::science);  // away, so that the scene starts anew
    pause(1500);
    const qint64 start = clock.nsecsElapsed();
    navigation.advance(OnboardingBeat::howItWorks);
    pause(static_cast<int>(kScene * 1000) + 200);
    for (const auto& [from, to] : kMoving)
      moving.count(swaps, start + static_cast<qint64>(from * 1e9), start + static_cast<qint64>(to * 1e9));
    for (double change : kChanges) {
      const auto from = start + static_cast<qint64>(change * 1e9);
      changes.count(swaps, from, from + 1'000'000'000);
    }
  }
  moving.print("while the scene moves", runs * movingSeconds);
  changes.print("its phase changes", runs * 4.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool scene = argc > 1 && std::strcmp(argv[1], "how-it-works") == 0;
  const int cycles = argc > (scene ? 2 : 1) ? std::max(1, std::atoi(argv[scene ? 2 : 1])) : 3;
  static QtRunLoop runLoop;
  RunLoop::install(&runLoop);
  static std::unique_ptr<Platform> context = linux_platform::makePlatform();
  Platform::install(context.get());
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  OnboardingNavigation navigation({}, {}, true, nullptr, OnboardingBeat::brand);
  QQuickWindow window;
  window.resize(900, 620);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Nocten/Onboarding/OnboardingView.qml")));
  auto* view = qobject_cast<QQuickItem*>(
      component.createWithInitialProperties({{"navigation", QVariant::fromValue<QObject*>(&navigation)}}));
  if (!view) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  view->setParentItem(window.contentItem());
  view->setSize(QSizeF(900, 620));
  window.show();

  QElapsedTimer clock;
  clock.start();
  std::vector<qint64> swaps;
  QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swaps.push_back(clock.nsecsElapsed()); });
  if (scene) {
    const auto* renderer = window.rendererInterface();
    std::printf("backend: %s\n",
                renderer && renderer->graphicsApi() == QSGRendererInterface::OpenGL ? "OpenGL" : "other");
    return howItWorks(navigation, swaps, clock, cycles);
  }

  constexpr double kFrame = 1e9 / 60;
  int frames = 0;
  int dropped = 0;
  double worst = 0;
  const int transitions = 2 * cycles;
  for (int i = 0; i < transitions; ++i) {
    pause(6300);  // the brand beat stages everything by 6.0 s, the promise by 4.8 s
    swaps.clear();
    const qint64 start = clock.nsecsElapsed();
    navigation.advance(i % 2 == 0 ? OnboardingBeat::promise : OnboardingBeat::brand);
    pause(1000);
    const qint64 end = start + 850'000'000;
    qint64 previous = start;
    for (qint64 swap : swaps) {
      if (swap > end) break;
      ++frames;
      const double gap = static_cast<double>(swap - previous);
      worst = std::max(worst, gap);
      dropped += std::max(0, static_cast<int>(std::lround(gap / kFrame)) - 1);
      previous = swap;
    }
  }
  const auto* renderer = window.rendererInterface();
  std::printf("backend: %s\n",
              renderer && renderer->graphicsApi() == QSGRendererInterface::OpenGL ? "OpenGL" : "other");
  std::printf("transitions: %d of 0.85 s, %d frames expected at 60 Hz\n", transitions, transitions * 51);
  std::printf("frames drawn: %d, dropped: %d, longest gap: %.1f ms\n", frames, dropped, worst / 1e6);
  return 0;
}
