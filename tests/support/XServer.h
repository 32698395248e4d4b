#pragma once

#include <QProcess>
#include <memory>
#include <string>

namespace nocten::test {

// An X server for one test, on a free display number; stopped with the object.
class XServer {
 public:
  // Xvfb with one screen of the given size.
  static std::unique_ptr<XServer> startXvfb(int width = 1280, int height = 800);
  ~XServer();
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  XServer() = default;
  std::unique_ptr<QProcess> process_;
  std::string display_;
};

}  // namespace nocten::test
