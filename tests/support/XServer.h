#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

namespace nocten::test {

// A display number held for a server that is to come up later. It holds the X servers' own lock
// file for that number, with this process's id, so that no other server (nor another test's
// reservation) takes the number while it lives; its server starts without locking.
class ReservedDisplay {
 public:
  static std::unique_ptr<ReservedDisplay> reserve();
  ~ReservedDisplay();
  ReservedDisplay(const ReservedDisplay&) = delete;
  ReservedDisplay& operator=(const ReservedDisplay&) = delete;

  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  ReservedDisplay(int number, std::string lockFile);
  std::string display_;
  std::string lockFile_;
};

// An X server for one test, on a free display number; stopped with the object. Every test starts
// its servers here: -displayfd lets the server pick a number no other server holds, and tells it
// once connections are accepted.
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
  // Xvfb on a reserved display, which must outlive the server.
  static std::unique_ptr<XServer> startXvfbOn(const ReservedDisplay& display, int width = 1280,
                                              int height = 800);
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
