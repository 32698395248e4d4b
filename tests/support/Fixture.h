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

// Reads a whole file; empty when missing.
std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

}  // namespace nocten::test
