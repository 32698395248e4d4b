#pragma once

// A headless Wayland compositor with Xwayland for one test, in a private mount namespace of its
// own (tests/e2e/support/wayland_session.sh). Programs run inside that namespace, as the session's
// user; the test itself stays outside and talks to them through their output and files.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <map>
#include <memory>
#include <string>

namespace nocten::e2e {

class WaylandSession {
 public:
  enum class Compositor { sway, weston };

  // None when this machine cannot run it; `whyNot` then says why, for the test's skip message.
  static std::unique_ptr<WaylandSession> start(Compositor compositor, std::string& whyNot);
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // The session's variables: WAYLAND_DISPLAY, DISPLAY, XDG_RUNTIME_DIR (and SWAYSOCK for sway).
  [[nodiscard]] std::string variable(const std::string& name) const;
  // The user the session's programs run as (sway's own, or root for weston).
  [[nodiscard]] unsigned uid() const { return uid_; }
  // Gives a folder and everything in it to that user.
  void handOver(const std::string& folder) const;
  // The given environment with the session's variables added.
  [[nodiscard]] QProcessEnvironment environment(QProcessEnvironment env) const;

  // Starts a program inside the session; with hideWaylandPlatform, Qt's Wayland platform plugins
  // are absent for it, as on a machine without qt6-wayland.
  [[nodiscard]] std::unique_ptr<QProcess> launch(const QString& program, const QStringList& arguments,
                                                 const QProcessEnvironment& env,
                                                 bool hideWaylandPlatform = false) const;
  // Runs a program inside the session to its end; its standard output, empty on failure.
  std::string run(const QString& program, const QStringList& arguments) const;
  // What the compositor said, for failure messages.
  [[nodiscard]] std::string log() const;

 private:
  WaylandSession() = default;

  std::unique_ptr<QProcess> harness_;
  std::string work_;
  std::map<std::string, std::string> variables_;
  unsigned uid_ = 0;
};

}  // namespace nocten::e2e
