#include "tests/x11/support/WindowManager.h"

#include "tests/support/Wait.h"
#include "tests/x11/support/XClient.h"

namespace nocten::test {

std::unique_ptr<WindowManager> WindowManager::start() {
  std::unique_ptr<WindowManager> manager(new WindowManager());
  manager->probe_ = std::make_unique<XClient>();
  XClient& probe = *manager->probe_;
  if (!probe.connected()) return nullptr;
  manager->process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  manager->process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
  if (!manager->process_.waitForStarted(10000)) return nullptr;
  if (!waitUntil([&] { return probe.windowManagerRunning(); }, 15000)) return nullptr;
  // It announces itself before it takes over the mapping of windows, and a window mapped in between
  // stays unmanaged: it runs once a window mapped now gets its frame.
  for (int attempt = 0; attempt < 15; ++attempt) {
    const unsigned long window = probe.createApplicationWindow(0, 0, 50, 50, "probe", 1);
    const bool framed = waitUntil([&] { return probe.frameGeometry(window).height > 50; }, 1000);
    probe.destroy(window);
    if (framed) return manager;
  }
  return nullptr;
}

WindowManager::~WindowManager() {
  process_.terminate();
  if (!process_.waitForFinished(10000)) process_.kill();
}

}  // namespace nocten::test
