// Frames the onboarding draws while one beat evaporates into the next, on the windowed app's
// backend (Qt Quick on OpenGL; Mesa's software rasteriser on Xvfb). Runs on $DISPLAY.
//   onboarding_frames [cycles]
// Each cycle waits until the brand beat has staged everything, steps to the promise beat, waits
// again and steps back; the 0.85 s of every step are measured.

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

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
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
