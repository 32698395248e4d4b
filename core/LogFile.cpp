#include "core/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/Config.h"

namespace nocten::LogFile {

void appendLine(const std::string& path, const std::string& line) {
  Config::ensureLogDirectory();
  const std::string bytes = line + "\n";
  // O_APPEND makes each line one write at the end, also with another process appending; creating
  // in the same call means a file made in between by someone else is appended to, not replaced.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace nocten::LogFile
