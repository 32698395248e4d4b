#include "core/AppSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/Constants.h"
#include "core/FileUtil.h"
#include "core/System.h"

namespace nocten::AppSupport {

std::string directory() { return homeDirectory() + "/Library/Application Support/" + kBundleIdentifier; }

std::string url(const std::string& name) { return directory() + "/" + name; }

bool ensureDirectory() {
  const std::string folder = directory();
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) {
    ::chmod(folder.c_str(), 0700);
    return true;
  }
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
  // Created with its final mode, so there is no moment in which others could read it.
  return ::mkdir(folder.c_str(), 0700) == 0 || std::filesystem::is_directory(folder, ec);
}

void write(const std::string& data, const std::string& name) {
  if (!ensureDirectory()) {
    throw StoreError(StoreError::Kind::couldNotCreateDirectory, name, "could not create the private folder");
  }
  FileUtil::WriteStep failedAt{};
  const std::string destination = url(name);
  if (const int error =
          FileUtil::writeThrough(url("." + name + ".tmp"), destination, data, 0600, &failedAt)) {
    if (failedAt == FileUtil::WriteStep::temporary) {
      throw StoreError(StoreError::Kind::couldNotWrite, name, "could not write " + name);
    }
    throw StoreError(StoreError::Kind::replaceFailed, name, std::strerror(error));
  }
  ::chmod(destination.c_str(), 0600);
}

void remove(const std::string& name) { ::unlink(url(name).c_str()); }

}  // namespace nocten::AppSupport
