#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <cstdio>

#include "tests/support/XServer.h"

// Views that need shader effects (the blur): an Xvfb of their own and Qt Quick on OpenGL, which
// Mesa's software rasteriser provides there. The offscreen platform has no OpenGL.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<nocten::test::XServer> server;
  if (::testing::GTEST_FLAG(list_tests)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else {
    server = nocten::test::XServer::startXvfb(1280, 800);
    if (!server) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return 1;
    }
    qputenv("DISPLAY", server->display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  qunsetenv("QT_QUICK_BACKEND");
#if defined(__SANITIZE_ADDRESS__)
  // The view tests' slow unwinding of every allocation deadlocks in the unwinder's lock when
  // llvmpipe's JIT registers its code; Mesa's other software rasteriser compiles nothing.
  qputenv("GALLIUM_DRIVER", "softpipe");
#endif
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  // Animations follow the tests' virtual clock only on the render loop of the GUI thread.
  qputenv("QSG_RENDER_LOOP", "basic");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QString runtime = QDir::tempPath() + QStringLiteral("/nocten-test-runtime-%1").arg(getuid());
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  }
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
