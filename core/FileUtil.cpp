#include "core/FileUtil.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace nocten::FileUtil {

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string sizeText(std::size_t bytes) {
  constexpr std::size_t mebibyte = 1u << 20;
  if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

void fail(Failure* failure, std::string text, bool missing = false) {
  if (failure) *failure = Failure{missing, std::move(text)};
}

void fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Opens a regular file for reading without waiting on a FIFO's writer or a device; -1 otherwise.
int openRegular(const std::string& path, struct stat& st, Failure* failure) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    fail(failure, "cannot read " + path + ": " + std::strerror(error), error == ENOENT);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    fail(failure, "cannot read " + path + ": " + (folder ? std::strerror(EISDIR) : "not a regular file"));
    return -1;
  }
  return fd;
}

std::optional<std::string> readFrom(int fd, const std::string& path, std::size_t maxSize, Failure* failure) {
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      fail(failure, "cannot read " + path + ": " + std::strerror(error));
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The file may grow while it is read.
    if (bytes.size() > maxSize) {
      ::close(fd);
      fail(failure, "cannot read " + path + ": larger than " + sizeText(maxSize));
      return std::nullopt;
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::optional<std::string> readFile(const std::string& path, std::size_t maxSize, Failure* failure) {
  struct stat st {};
  const int fd = openRegular(path, st, failure);
  if (fd < 0) return std::nullopt;
  if (static_cast<std::size_t>(st.st_size) > maxSize) {
    ::close(fd);
    fail(failure, "cannot read " + path + ": larger than " + sizeText(maxSize));
    return std::nullopt;
  }
  return readFrom(fd, path, maxSize, failure);
}

std::optional<std::string> readEnd(const std::string& path, std::size_t maxSize, bool& whole) {
  struct stat st {};
  const int fd = openRegular(path, st, nullptr);
  if (fd < 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(st.st_size);
  whole = size <= maxSize;
  if (!whole && ::lseek(fd, static_cast<off_t>(size - maxSize), SEEK_SET) < 0) {
    ::close(fd);
    return std::nullopt;
  }
  return readFrom(fd, path, maxSize, nullptr);
}

bool writeAtomically(const std::string& path, const std::string& bytes, mode_t mode, std::string* error) {
  const std::filesystem::path target(path);
  const std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".tmp")).string();
  // What a killed or foreign write left at the temporary name is removed, a few times at most; losing
  // the temporary file to another writer, which then renamed it into place, only means another turn.
  int removals = 0;
  for (;;) {
    // Not followed if it is a link, not waited on if it is a FIFO: what is there is only in the way.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    struct stat opened {};
    const bool usable = fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (!usable) {
      const int openError = fd >= 0 ? EEXIST : errno;
      if (fd >= 0) ::close(fd);
      const bool inTheWay = openError == ELOOP || openError == ENXIO || openError == EACCES ||
                            openError == EPERM || openError == EEXIST || openError == ETXTBSY;
      if (inTheWay && ++removals <= 8 && ::unlink(temporary.c_str()) == 0) continue;
      fail(error, "cannot write " + path + ": " + std::strerror(openError));
      return false;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The writer we waited for may have renamed this very file into place meanwhile.
    struct stat current {};
    if (::stat(temporary.c_str(), &current) != 0 || current.st_ino != opened.st_ino ||
        current.st_dev != opened.st_dev) {
      ::close(fd);
      continue;
    }
    const bool written = ::ftruncate(fd, 0) == 0 && ::fchmod(fd, mode) == 0 &&
                         writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    if (!written) {
      const int writeError = errno;
      ::unlink(temporary.c_str());
      ::close(fd);
      fail(error, "cannot write " + path + ": " + std::strerror(writeError));
      return false;
    }
    // Renamed while the lock is held, so that no other writer starts on the file meanwhile.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
      const int renameError = errno;
      ::unlink(temporary.c_str());
      ::close(fd);
      fail(error, "cannot replace " + path + ": " + std::strerror(renameError));
      return false;
    }
    ::close(fd);
    return true;
  }
}

int writeThrough(const std::string& temporary, const std::string& path, const std::string& bytes, mode_t mode,
                 WriteStep* failedAt) {
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  int error = 0;
  if (fd < 0) {
    error = errno;
  } else {
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0)
      error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    if (failedAt) *failedAt = WriteStep::temporary;
    return error ? error : EIO;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    if (failedAt) *failedAt = WriteStep::rename;
    return error;
  }
  return 0;
}

bool ensureDirectory(const std::string& path, std::string* error) {
  // Folder by folder, so that a failure names the folder that could not be made and why.
  std::filesystem::path made;
  for (const auto& part : std::filesystem::path(path)) {
    made /= part;
    if (part.empty() || part == "/") continue;
    const std::string folder = made.string();
    if (::mkdir(folder.c_str(), 0777) == 0) continue;
    const int mkdirError = errno;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      fail(error, "cannot create folder " + folder + ": a file is in the way");
      return false;
    }
    fail(error, "cannot create folder " + folder + ": " + std::strerror(mkdirError));
    return false;
  }
  return true;
}

}  // namespace nocten::FileUtil
