#include "platform/linux/WindowedInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace nocten::linux_platform {

namespace {

constexpr char kReopen[] = "reopen\n";
constexpr char kDone[] = "ok\n";
constexpr int kAnswerTimeoutMs = 10000;

// A stable name for the home folder (FNV-1a), so that every home has its own instance.
std::string homeKey() {
  const char* home = std::getenv("HOME");
  std::uint64_t hash = 1469598103934665603ull;
  for (const char* c = home ? home : ""; *c; ++c) {
    hash ^= static_cast<unsigned char>(*c);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The user's runtime folder when it is theirs alone, else a folder of their own under /tmp.
std::string runtimeFolder() {
  struct stat info {};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && *runtime && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_uid == ::geteuid() && (info.st_mode & 077) == 0) {
    return runtime;
  }
  const std::string folder = "/tmp/nocten-" + std::to_string(::geteuid());
  ::mkdir(folder.c_str(), 0700);
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0) {
    return {};
  }
  return folder;
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool writeAll(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::send(fd, text, left, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads one short line within the time-out.
std::string readLine(int fd, int timeoutMs) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (line.size() < 64 && (line.empty() || line.back() != '\n')) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd poller{fd, POLLIN, 0};
    const int ready = ::poll(&poller, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c = 0;
    const ssize_t got = ::recv(fd, &c, 1, 0);
    if (got <= 0) break;
    line.push_back(c);
  }
  return line;
}

// Tells the running app to come forward; false when it does not answer.
bool handOver(const std::string& path) {
  sockaddr_un address{};
  if (!fillAddress(path, address)) return false;
  // The running app may have taken the lock a moment ago and not be listening yet.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      const bool answered = writeAll(fd, kReopen) && readLine(fd, kAnswerTimeoutMs) == kDone;
      ::close(fd);
      return answered;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

std::string WindowedInstance::socketPath() {
  const std::string folder = runtimeFolder();
  if (folder.empty()) return {};
  return folder + "/one.tavirel.nocten.mac-" + homeKey() + ".sock";
}

std::pair<WindowedInstance::Outcome, std::unique_ptr<WindowedInstance>> WindowedInstance::claim() {
  const std::string path = socketPath();
  sockaddr_un address{};
  // Without a place for the socket every start runs on its own, as before.
  if (!fillAddress(path, address)) return {Outcome::first, nullptr};
  const std::string lockPath = path.substr(0, path.size() - 5) + ".lock";
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return {Outcome::first, nullptr};
  // Held until the process ends, whatever way it ends.
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lockFd);
    return {handOver(path) ? Outcome::handedOver : Outcome::noAnswer, nullptr};
  }
  ::unlink(path.c_str());  // left by a run that ended without cleaning up
  const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd < 0)
    return {Outcome::first, std::unique_ptr<WindowedInstance>(new WindowedInstance(lockFd, -1, {}))};
  const mode_t previous = ::umask(077);
  const bool bound = ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(previous);
  if (!bound || ::listen(listenFd, 8) != 0) {
    ::close(listenFd);
    return {Outcome::first, std::unique_ptr<WindowedInstance>(new WindowedInstance(lockFd, -1, {}))};
  }
  return {Outcome::first, std::unique_ptr<WindowedInstance>(new WindowedInstance(lockFd, listenFd, path))};
}

WindowedInstance::WindowedInstance(int lockFd, int listenFd, std::string path)
    : lockFd_(lockFd), listenFd_(listenFd), path_(std::move(path)) {}

WindowedInstance::~WindowedInstance() {
  notifier_.reset();
  if (listenFd_ >= 0) {
    ::unlink(path_.c_str());
    ::close(listenFd_);
  }
  ::close(lockFd_);
}

void WindowedInstance::listen(std::function<void()> reopen) {
  reopen_ = std::move(reopen);
  if (listenFd_ < 0 || notifier_) return;
  notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { accept(); });
}

void WindowedInstance::accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Only this user's own starts may bring the window forward.
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool ours = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
    if (ours && readLine(fd, 1000) == kReopen) {
      writeAll(fd, kDone);
      if (reopen_) QTimer::singleShot(0, notifier_.get(), reopen_);
    }
    ::close(fd);
  }
}

}  // namespace nocten::linux_platform
