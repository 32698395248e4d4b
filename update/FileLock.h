#pragma once

#include <optional>
#include <string>

namespace nocten {

// An advisory lock on a whole file, owned by this open file (two locks taken in one process exclude
// each other just as two processes do). The kernel lets go of it when the holder is destroyed or
// the process ends, however it ends.
class FileLock {
 public:
  enum class Kind { shared, exclusive };
  enum class Holder { nobody, shared, exclusive };

  // Takes the lock without waiting, creating the file (mode 0600) when missing. None when someone
  // else holds a lock that excludes it (`busy` is then set) or when the file cannot be opened.
  static std::optional<FileLock> tryHold(const std::string& path, Kind kind, bool* busy = nullptr);
  // Who holds the file now, without taking anything; nobody when it does not exist.
  static Holder holder(const std::string& path);

  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The night's lock as every copy of the app sees it: a file in the app's private store that a
// nightly process holds (shared: one night per display) while its lock is up, and that an install
// holds alone while it swaps bundles.
namespace NightLock {

std::string path();
// For a night whose lock is up. None while an install holds the file (`busy`): the night goes on
// without waiting and tries again.
std::optional<FileLock> holdForNight(bool* busy = nullptr);
// Whether some copy of the app has a night's lock up now.
bool isUp();
// For an install: none while any night holds the file.
std::optional<FileLock> holdForInstall();

}  // namespace NightLock

}  // namespace nocten
