#include "core/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Config.h"

namespace nocten::LogFile {

bool appendLine(const std::string& path, const std::string& line, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
  };
  Config::ensureLogDirectory();
  const std::string bytes = line + "\n";
  // O_APPEND makes each line one write at the end, also with another process appending; creating
  // in the same call means a file made in between by someone else is appended to, not replaced.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int writeError = errno;
      ::close(fd);
      return fail(std::strerror(writeError));
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return true;
}

}  // namespace nocten::LogFile
