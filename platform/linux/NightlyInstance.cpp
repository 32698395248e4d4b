#include "platform/linux/NightlyInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace nocten::linux_platform {

std::string nightlyInstanceFileName(const std::string& display) {
  std::string host = "local";
  std::string number = "none";
  const auto colon = display.rfind(':');
  if (colon != std::string::npos) {
    const std::string before = display.substr(0, colon);
    if (!before.empty() && before != "unix") host = before;
    number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  }
  std::string name = "nightly-" + host + "_" + number + ".lock";
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return name;
}

bool holdNightlyInstanceLock(const std::string& folder) {
  const char* display = std::getenv("DISPLAY");
  const std::string path = folder + "/" + nightlyInstanceFileName(display ? display : "");
  // Kept open for the life of the process; the kernel lets go of the lock when it ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  const bool heldElsewhere = errno == EWOULDBLOCK;
  ::close(fd);
  return !heldElsewhere;
}

}  // namespace nocten::linux_platform
