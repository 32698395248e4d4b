#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;

namespace nocten::linux_platform {

// The windowed app runs once per user and home, as an application does on the Mac: a second windowed
// start hands over to the running one, which brings its window to the front, and ends. The nightly
// lock takes no part in this.
class WindowedInstance {
 public:
  enum class Outcome { first, handedOver, noAnswer };

  // Before the application object exists. `first`: this process now owns the instance and listens
  // (later starts queue up until listen()). `handedOver`: another windowed app runs and was told to
  // come forward. `noAnswer`: another one holds the instance but did not answer in time.
  static std::pair<Outcome, std::unique_ptr<WindowedInstance>> claim();
  ~WindowedInstance();
  WindowedInstance(const WindowedInstance&) = delete;
  WindowedInstance& operator=(const WindowedInstance&) = delete;

  // Once the main loop exists: every later start of this user runs `reopen` on the main loop.
  void listen(std::function<void()> reopen);

  // Where the instance's lock and socket live: the user's runtime folder, named after the home.
  static std::string socketPath();

 private:
  WindowedInstance(int lockFd, int listenFd, std::string path);
  void accept();

  int lockFd_;
  int listenFd_;
  std::string path_;  // the socket this process bound
  std::function<void()> reopen_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace nocten::linux_platform
