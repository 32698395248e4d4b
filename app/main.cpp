#include <QtQml/qqmlextensionplugin.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppInstaller.h"
#include "app/Entry.h"
#include "core/AppSupport.h"
#include "core/QtRunLoop.h"
#include "core/System.h"
#include "lock/ScreenManager.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/NightlyInstance.h"
#include "platform/linux/SignalWatcher.h"
#include "platform/linux/WindowedInstance.h"
#include "ui/Theme.h"

// The views are compiled into the executable as static QML modules.
Q_IMPORT_QML_PLUGIN(Nocten_UiPlugin)
Q_IMPORT_QML_PLUGIN(Nocten_LockPlugin)
Q_IMPORT_QML_PLUGIN(Nocten_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Nocten_GuidePlugin)

using namespace nocten;

namespace {

// The app names its platform, whatever the environment says: Qt's own order takes its Wayland
// platform in a Wayland session, where nothing we show could hold the keyboard. Without a display
// the app still starts, offscreen, so that a night without a display (degraded mode) works.
void chooseQtPlatform() {
  qputenv("QT_QPA_PLATFORM", linux_platform::displayReachable() ? "xcb" : "offscreen");
}

// The user's runtime folder, private and gone with the session; else the app's private store.
std::string nightlyLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  AppSupport::ensureDirectory();
  return AppSupport::directory();
}

// The windowed app's onboarding blurs, which only Qt Quick's OpenGL backend draws (on Mesa's
// software rasteriser where there is no GPU); without OpenGL it keeps the software renderer. Loading
// OpenGL doubles the settings window's start and nearly triples its memory, so a start that opens the
// settings keeps the software renderer too, and a preview of the onboarding from there has no blur.
void chooseWindowedBackend() {
  if (AppDelegate::windowedStartOpensSettings()) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return;
  }
  QOpenGLContext probe;
  QQuickWindow::setGraphicsApi(probe.create() ? QSGRendererInterface::OpenGL
                                              : QSGRendererInterface::Software);
}

}  // namespace

int main(int argc, char** argv) {
  // Kept for the life of the process.
  static const std::vector<std::string> cliArgs(argv, argv + argc);

  // Whatever the parent left us (SIGTERM ignored or blocked), the signal ends a maintenance job at
  // once; the application blocks it again below, to read it on its loop.
  std::signal(SIGTERM, SIG_DFL);
  linux_platform::SignalWatcher::unblock({SIGTERM});

  linux_platform::useOnlyTheSessionsOwnBus();

  static QtRunLoop loop;
  RunLoop::install(&loop);
  static std::unique_ptr<Platform> context = linux_platform::makePlatform();
  Platform::install(context.get());

  if (Entry::runMaintenanceFlag(cliArgs)) return 0;

  // Read through signalfd on the main loop; blocked before any thread starts (a display connection
  // is made on one, and Qt starts more) so that no thread can take the signal. SIGINT and SIGHUP are
  // termination requests that the delegate may refuse.
  linux_platform::SignalWatcher::block({SIGTERM, SIGINT, SIGHUP});

  const bool scheduled = std::find(cliArgs.begin(), cliArgs.end(), "--scheduled") != cliArgs.end();
  // Two locks on one display would each show their own keys while one of them holds the keyboard.
  if (scheduled && !linux_platform::holdNightlyInstanceLock(nightlyLockFolder())) {
    print("Another nightly lock is already running on this display — exiting.");
    exitProcess(0);
    return 0;
  }
  // A second windowed start brings the running app forward instead, as opening it again would.
  std::unique_ptr<linux_platform::WindowedInstance> instance;
  if (!scheduled) {
    auto [outcome, claimed] = linux_platform::WindowedInstance::claim();
    if (outcome == linux_platform::WindowedInstance::Outcome::handedOver) {
      exitProcess(0);
      return 0;
    }
    if (outcome == linux_platform::WindowedInstance::Outcome::noAnswer) {
      std::fputs("Nocten is already running but does not answer.\n", stderr);
      exitProcess(1);
      return 1;
    }
    instance = std::move(claimed);
    // Qt's accessibility asks for the session bus as the loop starts: it is connected alongside.
    linux_platform::connectSessionBusInBackground();
  }
  // Keys typed and windows shown while the application and its views are built must not reach anyone:
  // the keyboard, the pointer and plain black come first, wherever the lock may take them at all.
  // A copy outside an Applications folder runs no night at all.
  if (scheduled && AppInstaller::runsFromApplicationsFolder() && ScreenManager::wouldBlockNow() &&
      platform().accessibility->isProcessTrusted())
    linux_platform::takeInputEarly();

  chooseQtPlatform();
  const bool chooseBackend = qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND");
  // The night's views are a few shapes and texts on black: Qt Quick's software renderer draws them
  // with proper antialiasing and without loading a GL driver, which would triple the night's memory.
  if (chooseBackend && scheduled) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // Qt takes options of its own from the command line (-platform, -display, -session, ...); it sees
  // only the app's own flags, so that every other argument is ignored.
  static std::vector<std::string> qtArgs = Entry::argumentsForQt(cliArgs);
  static std::vector<char*> qtArgv;
  for (auto& arg : qtArgs) qtArgv.push_back(arg.data());
  qtArgv.push_back(nullptr);
  static int qtArgc = static_cast<int>(qtArgs.size());
  const auto app = std::make_unique<QGuiApplication>(qtArgc, qtArgv.data());
  if (chooseBackend && !scheduled) chooseWindowedBackend();

  if (!scheduled) {
    // The first window has text: the fonts are listed alongside the rest of the start.
    linux_platform::prepareFontsInBackground();
    useSystemFontAsApplicationFont();
    // Its view loads on the QML loader's thread while the application finishes launching.
    AppDelegate::prepareFirstWindow();
  }

  // Kept, like the application object, for the life of the process.
  static AppDelegate delegate(cliArgs);
  Application::Delegate hooks;
  hooks.shouldTerminate = [] { return delegate.applicationShouldTerminate(); };
  hooks.willTerminate = [] { delegate.applicationWillTerminate(); };
  hooks.shouldTerminateAfterLastWindowClosed = [] {
    return delegate.applicationShouldTerminateAfterLastWindowClosed();
  };
  hooks.reopen = [] { delegate.applicationShouldHandleReopen(); };
  hooks.didBecomeActive = [] { delegate.applicationDidBecomeActive(); };
  platform().application->setDelegate(std::move(hooks));
  if (instance) instance->listen([] { delegate.applicationShouldHandleReopen(); });
  // Finished launching: once the loop runs.
  RunLoop::main().post([] { delegate.applicationDidFinishLaunching(); });

  linux_platform::SignalWatcher::watch(SIGTERM, [] {
    print("SIGTERM caught — respawning via non-zero exit.");
    exitProcess(1);
  });

  // The loop returns once a termination went through; queued work is finished and the process ends
  // here, without tearing down windows that the X server takes away with the connection.
  const int status = app->exec();
  exitProcess(status);
  return status;
}
