#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/Platform.h"

namespace nocten::test {

// Real file operations, except for what root cannot be refused: a path it may not write to or
// delete, a failing copy, a read-only volume.
class FileOperationsOverride final : public FileOperations {
 public:
  explicit FileOperationsOverride(std::unique_ptr<FileOperations> real) : real_(std::move(real)) {}

  std::vector<std::string> applicationsDirectories(Domain domain) override {
    return real_->applicationsDirectories(domain);
  }
  std::vector<std::string> volumeMountFolders() override { return real_->volumeMountFolders(); }
  std::optional<bool> volumeIsReadOnly(const std::string& path) override {
    return readOnly ? readOnly : real_->volumeIsReadOnly(path);
  }
  bool isWritable(const std::string& path) override {
    return !unwritable.count(path) && real_->isWritable(path);
  }
  bool isDeletable(const std::string& path) override {
    return !undeletable.count(path) && real_->isDeletable(path);
  }
  bool moveToTrash(const std::string& path, std::string* error) override {
    return real_->moveToTrash(path, error);
  }
  bool copyItem(const std::string& from, const std::string& to, std::string* error) override {
    if (copyFailure) {
      *error = *copyFailure;
      return false;
    }
    return real_->copyItem(from, to, error);
  }
  bool removeItem(const std::string& path) override { return real_->removeItem(path); }

  std::set<std::string> unwritable;
  std::set<std::string> undeletable;
  std::optional<std::string> copyFailure;
  std::optional<bool> readOnly;

 private:
  std::unique_ptr<FileOperations> real_;
};

}  // namespace nocten::test
