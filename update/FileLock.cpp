#include "update/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/AppSupport.h"

namespace nocten {

namespace {

struct flock wholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

std::optional<FileLock> FileLock::tryHold(const std::string& path, Kind kind, bool* busy) {
  if (busy) *busy = false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  struct flock lock = wholeFile(kind == Kind::shared ? F_RDLCK : F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return FileLock(fd);
  if (busy) *busy = errno == EAGAIN || errno == EACCES;
  ::close(fd);
  return std::nullopt;
}

FileLock::Holder FileLock::holder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Holder::nobody;
  // Asking as a writer reports any lock at all, and of which kind.
  struct flock lock = wholeFile(F_WRLCK);
  const bool asked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
  ::close(fd);
  if (!asked || lock.l_type == F_UNLCK) return Holder::nobody;
  return lock.l_type == F_RDLCK ? Holder::shared : Holder::exclusive;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace NightLock {

std::string path() { return AppSupport::url("night.lock"); }

std::optional<FileLock> holdForNight(bool* busy) {
  AppSupport::ensureDirectory();
  return FileLock::tryHold(path(), FileLock::Kind::shared, busy);
}

bool isUp() { return FileLock::holder(path()) == FileLock::Holder::shared; }

std::optional<FileLock> holdForInstall() {
  if (!AppSupport::ensureDirectory()) return std::nullopt;
  return FileLock::tryHold(path(), FileLock::Kind::exclusive);
}

}  // namespace NightLock

}  // namespace nocten
