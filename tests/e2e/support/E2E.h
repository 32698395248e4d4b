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

namespace nocten::e2e {

struct Result {
  int exitCode = -1;
  bool finished = false;  // false: timed out or crashed
  std::string out;
  std::string err;
};

// An X server for one test, on a free display number; stopped with the object.
class XServer {
 public:
  // Xvfb with one screen of the given size.
  static std::unique_ptr<XServer> startXvfb(int width = 1280, int height = 800, const QStringList& extra = {});
  // Xorg with the dummy video driver and a framebuffer of the given size, which RandR monitors can
  // split into side-by-side screens.
  static std::unique_ptr<XServer> startXorgDummy(int width = 2560, int height = 800);
  // Runs xrandr against this server; true on success.
  bool xrandr(const QStringList& arguments) const;
  ~XServer();
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  XServer() = default;
  static std::unique_ptr<XServer> start(const QString& program, const QStringList& arguments);
  std::unique_ptr<QProcess> process_;
  std::unique_ptr<QTemporaryDir> files_;
  std::string display_;
};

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
bool waitForOutput(QProcess& process, const std::string& text, std::string& collected, int timeoutMs);

}  // namespace nocten::e2e
