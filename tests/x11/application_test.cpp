#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <vector>

#include "platform/linux/LinuxServices.h"
#include "tests/support/Wait.h"
#include "tests/x11/support/XClient.h"

namespace nocten::test {
namespace {

// Runs the main loop as main() does, with a request made once it runs, until a termination ends it
// (its status) or the time is up, when `atTimeout` runs (by default it ends the loop with 7).
int runMainLoop(const std::function<void()>& request, int timeoutMs, std::function<void()> atTimeout = {}) {
  if (!atTimeout) atTimeout = [] { QCoreApplication::exit(7); };
  QTimer start;
  start.setSingleShot(true);
  QObject::connect(&start, &QTimer::timeout, request);
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, atTimeout);
  start.start(0);
  timeout.start(timeoutMs);
  return QCoreApplication::exec();
}

// Runs the loop for a while inside the main loop's place, without ending the application; 7 unless
// a termination ended it.
int runForAWhile(const std::function<void()>& request, int ms) {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, request);
  QTimer::singleShot(ms, &loop, [&loop] { loop.exit(7); });
  return loop.exec();
}

struct Counts {
  int asked = 0;
  int told = 0;
};

Application::Delegate delegateAnswering(const bool& allow, Counts& counts) {
  Application::Delegate delegate;
  delegate.shouldTerminate = [&allow, &counts] {
    ++counts.asked;
    return allow;
  };
  delegate.willTerminate = [&counts] { ++counts.told; };
  return delegate;
}

TEST(LinuxApplication, TerminationRequestsAskTheDelegate) {
  struct Source {
    const char* name;
    std::function<void(Application&)> request;
  };
  const Source sources[] = {
      {"terminate", [](Application& app) { app.terminate(); }},
      {"SIGINT", [](Application&) { ::kill(::getpid(), SIGINT); }},
      {"SIGHUP", [](Application&) { ::kill(::getpid(), SIGHUP); }},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    auto app = linux_platform::makeApplication();
    bool allow = false;
    Counts counts;
    app->setDelegate(delegateAnswering(allow, counts));

    // Refused: the process keeps running, and the next request is asked again.
    EXPECT_EQ(runForAWhile([&] { source.request(*app); }, 300), 7);
    EXPECT_EQ(counts.asked, 1);
    EXPECT_EQ(counts.told, 0);

    allow = true;
    EXPECT_EQ(runMainLoop([&] { source.request(*app); }, 3000), 0);
    EXPECT_EQ(counts.asked, 2);
    EXPECT_EQ(counts.told, 1);
  }
}

TEST(LinuxApplication, LastWindowClosedQuitsOnlyWhenTheDelegateSaysSo) {
  for (const bool quits : {false, true}) {
    SCOPED_TRACE(quits);
    auto app = linux_platform::makeApplication();
    const bool allow = true;
    Counts counts;
    auto delegate = delegateAnswering(allow, counts);
    delegate.shouldTerminateAfterLastWindowClosed = [quits] { return quits; };
    app->setDelegate(delegate);

    QWindow window;
    window.show();
    // Where closing does not quit, the app is quit a moment later.
    int askedBefore = -1;
    EXPECT_EQ(runMainLoop([&] { window.close(); }, 500,
                          [&] {
                            askedBefore = counts.asked;
                            app->terminate();
                          }),
              0);
    EXPECT_EQ(askedBefore, quits ? -1 : 0);
    EXPECT_EQ(counts.asked, 1);
    EXPECT_EQ(counts.told, 1);
  }
}

// A window that counts what reaches it.
class CountingWindow : public QWindow {
 public:
  int wheels = 0;
  std::vector<int> keys;  // Qt keys pressed

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Wheel) ++wheels;
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
    return QWindow::event(event);
  }
};

TEST(LinuxApplication, MonitorsTakeScrollAndKeyEventsBeforeTheWindowUntilRemoved) {
  auto app = linux_platform::makeApplication();
  CountingWindow window;
  window.setGeometry(100, 100, 200, 200);
  window.show();
  window.requestActivate();
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == &window && window.isExposed(); }));
  XClient x;
  ASSERT_TRUE(x.connected());

  std::vector<double> deltas;
  std::vector<std::uint16_t> codes;
  const int scrollToken = app->addScrollWheelMonitor([&](double dy) {
    deltas.push_back(dy);
    return true;
  });
  const int keyToken = app->addKeyDownMonitor([&](std::uint16_t code) {
    codes.push_back(code);
    return code == 125 || code == 126;
  });
  constexpr unsigned kDown = 108 + 8;
  constexpr unsigned kUp = 103 + 8;
  constexpr unsigned kReturn = 28 + 8;
  x.scroll(200, 200, false);
  x.scroll(200, 200, true);
  x.type(kDown);
  x.type(kUp);
  x.type(kReturn);
  ASSERT_TRUE(waitUntil([&] { return codes.size() == 3 && deltas.size() == 2; }));
  EXPECT_EQ(deltas, std::vector<double>({-15, 15}));
  EXPECT_EQ(codes, std::vector<std::uint16_t>({125, 126, 36}));
  // Only Return got past the monitors.
  ASSERT_TRUE(waitUntil([&] { return !window.keys.empty(); }));
  EXPECT_EQ(window.keys, std::vector<int>({Qt::Key_Return}));
  EXPECT_EQ(window.wheels, 0);

  app->removeMonitor(scrollToken);
  app->removeMonitor(keyToken);
  app->removeMonitor(keyToken);
  x.scroll(200, 200, false);
  x.type(kDown);
  ASSERT_TRUE(waitUntil([&] { return window.wheels == 1 && window.keys.size() == 2; }));
  EXPECT_EQ(window.keys.back(), Qt::Key_Down);
  EXPECT_EQ(deltas.size(), 2u);
  EXPECT_EQ(codes.size(), 3u);
}

}  // namespace
}  // namespace nocten::test
