#include "tests/support/Fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/DebugLog.h"
#include "platform/KeyCodes.h"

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
