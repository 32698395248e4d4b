#pragma once

// A private `systemd --user` for one test, run as the sandbox's user manager: in a mount namespace
// of its own, where a tmpfs over /run/systemd holding /run/systemd/system lets it start on a machine
// whose init is not systemd, and in a cgroup of its own, so that the managers of tests running side
// by side never share a unit's processes. systemctl and the app reach it from outside that namespace
// through the sandbox's runtime folder, as a session's programs reach theirs.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/e2e/support/E2E.h"

namespace nocten::e2e {

class UserManager {
 public:
  // nullptr when the manager does not come up.
  static std::unique_ptr<UserManager> start(const Sandbox& box);
  // Ends the manager, as a logout does: it stops its units first.
  ~UserManager();
  UserManager(const UserManager&) = delete;
  UserManager& operator=(const UserManager&) = delete;

  // The environment of a program of this session: the sandbox's, with no display.
  [[nodiscard]] const QProcessEnvironment& environment() const { return env_; }

  // `systemctl --user ARGS`; its status, and its standard output in *out when given.
  int systemctl(const QStringList& arguments, std::string* out = nullptr) const;
  // Runs any program with the session's environment; its status.
  int run(const QString& program, const QStringList& arguments, std::string* out = nullptr) const;
  // One property of a unit as the manager shows it.
  [[nodiscard]] std::string property(const std::string& unit, const std::string& name) const;
  [[nodiscard]] std::int64_t number(const std::string& unit, const std::string& name) const;
  // What `systemctl status` tells of a unit, for a failure's message.
  [[nodiscard]] std::string status(const std::string& unit) const;

 private:
  UserManager() = default;
  void removeCgroups() const;

  std::unique_ptr<QProcess> process_;
  QProcessEnvironment env_;
  std::string cgroup_;
};

// CLOCK_MONOTONIC in microseconds: the clock of the manager's *Monotonic timestamps.
std::int64_t monotonicMicroseconds();

}  // namespace nocten::e2e
