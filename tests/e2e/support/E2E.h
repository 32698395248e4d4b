#pragma once

// Runs the built bundle as a user would: copied into $HOME/Applications of a fresh home, with stand-in
// system tools under NOCTEN_SYSTEM_ROOT, and an X server of the test's own when one is needed.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "tests/support/Wait.h"
#include "tests/support/XServer.h"

namespace nocten::e2e {

struct Result {
  int exitCode = -1;
  bool finished = false;  // false: timed out or crashed
  std::string out;
  std::string err;
};

using XServer = test::XServer;
using test::ReservedDisplay;
using test::spin;
using test::spinWhile;
using test::waitUntil;

class Sandbox {
 public:
  Sandbox();

  [[nodiscard]] std::string home() const { return home_.path().toStdString(); }
  [[nodiscard]] std::string root() const { return root_.path().toStdString(); }
  [[nodiscard]] std::string bundle() const;
  [[nodiscard]] std::string executable() const;
  [[nodiscard]] std::string logDir() const { return home() + "/Library/Logs/Nocten"; }

  // Writes the app's user defaults as the property list the app reads.
  void writeDefaults(const Value::Dictionary& values) const;
  [[nodiscard]] std::optional<Value::Dictionary> readDefaults() const;

  // A stand-in /bin/launchctl that records its arguments and remembers what is loaded; with
  // refuseBootstrap it answers every bootstrap with status 5.
  void installLaunchctl(bool refuseBootstrap = false) const;
  [[nodiscard]] std::vector<std::string> launchctlCalls() const;
  [[nodiscard]] bool agentLoaded() const;
  // The machine's own tool at the same path under the system root.
  void linkTool(const std::string& path) const;

  // The environment of a user session: this home, the system root, the given display (none: no
  // display at all).
  [[nodiscard]] QProcessEnvironment environment(const std::string& display = {}) const;

  Result run(const std::vector<std::string>& args, const QProcessEnvironment& env,
             int timeoutMs = 30000) const;
  [[nodiscard]] std::unique_ptr<QProcess> start(const std::vector<std::string>& args,
                                                const QProcessEnvironment& env) const;

 private:
  QTemporaryDir home_;
  QTemporaryDir root_;
};

std::string readFile(const std::string& path);
// Waits until the process has printed a line containing the text; false on time-out or exit.
bool waitForOutput(QProcess& process, const std::string& text, std::string& collected,
                   int timeoutMs = test::kWaitTimeoutMs);
// Whether the process's main thread holds the signal blocked (it then reaches the process through
// its signal descriptor, not as the default action).
bool blocksSignal(qint64 pid, int signal);

}  // namespace nocten::e2e
