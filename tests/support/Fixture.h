#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "tests/support/FakePlatform.h"
#include "tests/support/ManualRunLoop.h"

namespace nocten::test {

// A fresh HOME, the manual run loop and the doubles, installed for one test.
class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest();
  ~PlatformTest() override;

  [[nodiscard]] std::string home() const;
  [[nodiscard]] const std::vector<std::string>& printed() const { return fake.output.lines; }

  QTemporaryDir homeDir;
  std::string previousHome;
  ManualRunLoop loop;
  FakePlatform fake;
};

// The device-dependent flag bit of a modifier key (EventFlags::leftShift for left Shift, ...), 0 for
// other keys: what the tap reports while that key is down.
std::uint64_t modifierSideBit(std::uint16_t keyCode);

// While it lives, file permissions hold for the calling thread even when the tests run as root (it
// drops the capabilities that override them), so that "no permission" can be shown.
class PermissionsEnforced {
 public:
  PermissionsEnforced();
  ~PermissionsEnforced();
  PermissionsEnforced(const PermissionsEnforced&) = delete;
  PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

 private:
  bool dropped_ = false;
  std::uint32_t effective_ = 0;
};

// Runs the action on a thread of its own; false when it has not returned within the time (it is then
// left behind, blocked), so that a test of "never blocks" fails instead of hanging.
bool returnsWithin(int timeoutMs, std::function<void()> action);

// Reads a whole file; empty when missing.
std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

}  // namespace nocten::test
