#include "tests/support/Fixture.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/DebugLog.h"
#include "platform/KeyCodes.h"
#include "tests/support/Wait.h"

namespace nocten::test {

PlatformTest::PlatformTest() {
  if (const char* h = std::getenv("HOME")) previousHome = h;
  ::setenv("HOME", homeDir.path().toLocal8Bit().constData(), 1);
  RunLoop::install(&loop);
  Platform::install(&fake.context);
  DebugLog::resetShared();
  fake.exit.onExit = [this] { loop.halt(); };
}

PlatformTest::~PlatformTest() {
  loop.clear();
  DebugLog::resetShared();
  Platform::install(nullptr);
  RunLoop::install(nullptr);
  ::setenv("HOME", previousHome.c_str(), 1);
}

std::string PlatformTest::home() const { return homeDir.path().toStdString(); }

std::uint64_t modifierSideBit(std::uint16_t keyCode) {
  const ModifierKey* key = modifierKey(keyCode);
  return key ? key->sideBit : 0;
}

// Capabilities are per thread: raw capget/capset change the calling thread's set only.
PermissionsEnforced::PermissionsEnforced() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  effective_ = data[0].effective;
  constexpr std::uint32_t overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  if ((effective_ & overrides) == 0) return;
  data[0].effective &= ~overrides;
  dropped_ = ::syscall(SYS_capset, &header, data) == 0;
}

PermissionsEnforced::~PermissionsEnforced() {
  if (!dropped_) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  data[0].effective = effective_;
  ::syscall(SYS_capset, &header, data);
}

bool returnsWithin(int timeoutMs, std::function<void()> action) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([done, action = std::move(action)] {
    action();
    *done = true;
  }).detach();
  return waitUntil([&] { return done->load(); }, timeoutMs);
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace nocten::test
