#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "platform/linux/LinuxServices.h"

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

}  // namespace
}  // namespace nocten::test
