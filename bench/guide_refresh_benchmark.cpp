// Cost of one refresh of the permission guide's tracking (it runs every 0.15 s while a guide is
// active), with 50 windows on the display: 49 of other applications and the System Settings window
// in front. Runs on an Xvfb display of its own with openbox as the window manager, with the
// product's Linux services.

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>

#include "core/QtRunLoop.h"
#include "guide/GrantelAssistant.h"
#include "guide/SettingsWindowLocator.h"
#include "platform/linux/LinuxPlatform.h"
#include "tests/support/LinkRecordingWorkspace.h"
#include "tests/support/Wait.h"
#include "tests/support/XServer.h"
#include "tests/x11/support/WindowManager.h"
#include "tests/x11/support/XClient.h"

Q_IMPORT_QML_PLUGIN(Nocten_GuidePlugin)

namespace {

using namespace nocten;

constexpr int kOtherWindows = 49;
constexpr long kSettingsPid = 900000;

void BM_RefreshPosition(benchmark::State& state) {
  auto& assistant = GrantelAssistant::shared();
  for (auto _ : state) {
    assistant.refreshPosition();
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RefreshPosition)->Unit(benchmark::kMicrosecond);

void BM_LocateSettingsWindow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SettingsWindowLocator::frontmostWindow());
}
BENCHMARK(BM_LocateSettingsWindow)->Unit(benchmark::kMicrosecond);

void BM_FrontmostApplication(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform().workspace->frontmostApplication());
}
BENCHMARK(BM_FrontmostApplication)->Unit(benchmark::kMicrosecond);

void BM_RunningApplications(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(platform().workspace->runningApplications("com.apple.systempreferences"));
}
BENCHMARK(BM_RunningApplications)->Unit(benchmark::kMicrosecond);

void BM_WindowList(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform().windowList->onScreenWindows());
}
BENCHMARK(BM_WindowList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  auto server = test::XServer::startXvfb(1280, 800);
  if (!server) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  qputenv("DISPLAY", server->display().c_str());
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_QUICK_BACKEND", "software");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  QGuiApplication app(argc, argv);
  auto manager = test::WindowManager::start();
  if (!manager) {
    std::fprintf(stderr, "openbox did not start\n");
    return 1;
  }

  QtRunLoop loop;
  RunLoop::install(&loop);
  auto context = linux_platform::makePlatform();
  context->workspace = std::make_unique<test::LinkRecordingWorkspace>(std::move(context->workspace));
  Platform::install(context.get());

  test::XClient client;
  for (int i = 0; i < kOtherWindows; ++i) {
    client.createApplicationWindow(20 * (i % 20), 15 * (i % 30), 400, 300, "com.example.other",
                                   800000 + i % 7);
  }
  const unsigned long settings =
      client.createApplicationWindow(200, 150, 780, 560, "com.apple.systempreferences", kSettingsPid);
  client.activate(settings);
  const bool ready = test::waitUntil(
      [&] {
        return client.activeWindow() == settings && platform().windowList->onScreenWindows().size() == 50;
      },
      20000);
  if (!ready) {
    std::fprintf(stderr, "the windows did not come up\n");
    return 1;
  }
  GrantelAssistant::shared().present(
      GrantelPanel::accessibility,
      {"Nocten", QUrl::fromLocalFile(QStringLiteral("/Applications/Nocten.app")), {}});
  if (!test::waitUntil([] { return GrantelAssistant::shared().didPresentCurrentOverlay(); })) {
    std::fprintf(stderr, "the guide did not show its panel\n");
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GrantelAssistant::shared().dismiss();
  Platform::install(nullptr);
  RunLoop::install(nullptr);
  return 0;
}
