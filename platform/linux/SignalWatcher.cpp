#include "platform/linux/SignalWatcher.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <vector>

namespace nocten::linux_platform::SignalWatcher {

void block(std::initializer_list<int> signalNumbers) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signalNumbers) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblock(std::initializer_list<int> signalNumbers) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signalNumbers) sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void watch(int signal, std::function<void()> action) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) return;
  // Lives as long as the process, like the signal source it stands for.
  static auto* notifiers = new std::vector<QSocketNotifier*>();  // never destroyed: still reachable at exit
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  notifiers->push_back(notifier);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, action = std::move(action)] {
    signalfd_siginfo info{};
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) action();
  });
}

}  // namespace nocten::linux_platform::SignalWatcher
