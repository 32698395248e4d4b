#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

namespace nocten::test {

// An X server for one test, on a free display number; stopped with the object.
class XServer {
 public:
  // Xvfb with one screen of the given size.
  static std::unique_ptr<XServer> startXvfb(int width = 1280, int height = 800,
                                            const QStringList& extra = {});
  // Xorg with the dummy video driver and a framebuffer of the given size, which RandR monitors can
  // split into side-by-side screens.
  static std::unique_ptr<XServer> startXorgDummy(int width = 2560, int height = 800);
  // Xvfb as a display manager starts it: it resets whenever its last client leaves, and refuses
  // connections while it does.
  static std::unique_ptr<XServer> startResettingXvfb();
  // A display number no server uses now, for a server that is to come up later.
  static std::string freeDisplay();
  // Xvfb on that very display.
  static std::unique_ptr<XServer> startXvfbOn(const std::string& display, int width = 1280, int height = 800);
  // Runs xrandr against this server; true on success.
  bool xrandr(const QStringList& arguments) const;
  ~XServer();
  [[nodiscard]] const std::string& display() const { return display_; }
  [[nodiscard]] qint64 pid() const { return process_ ? process_->processId() : 0; }

 private:
  XServer() = default;
  static std::unique_ptr<XServer> start(const QString& program, const QStringList& arguments,
                                        bool reset = false);
  std::unique_ptr<QProcess> process_;
  std::unique_ptr<QTemporaryDir> files_;
  std::string display_;
};

}  // namespace nocten::test
