#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace nocten::test {

// A real workspace, except that links are noted instead of opened (no browser starts from a test).
class LinkRecordingWorkspace final : public Workspace {
 public:
  explicit LinkRecordingWorkspace(std::unique_ptr<Workspace> real) : real_(std::move(real)) {}
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  int addWillSleepObserver(std::function<void()> action) override {
    return real_->addWillSleepObserver(std::move(action));
  }
  int addDidWakeObserver(std::function<void()> action) override {
    return real_->addDidWakeObserver(std::move(action));
  }
  int addDidActivateApplicationObserver(std::function<void()> action) override {
    return real_->addDidActivateApplicationObserver(std::move(action));
  }
  void removeObserver(int id) override { real_->removeObserver(id); }
  std::optional<RunningApplication> frontmostApplication() override { return real_->frontmostApplication(); }
  std::vector<RunningApplication> runningApplications(const std::string& bundleIdentifier) override {
    return real_->runningApplications(bundleIdentifier);
  }
  QUrl iconForFile(const std::string& path) override { return real_->iconForFile(path); }
  std::vector<std::string> runningApplicationBundlePaths() override {
    return real_->runningApplicationBundlePaths();
  }

  std::vector<std::string> opened;

 private:
  std::unique_ptr<Workspace> real_;
};

}  // namespace nocten::test
