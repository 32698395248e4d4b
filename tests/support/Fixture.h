#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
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

// Reads a whole file; empty when missing.
std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

}  // namespace nocten::test
