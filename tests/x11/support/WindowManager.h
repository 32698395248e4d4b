#pragma once

#include <QProcess>
#include <memory>

namespace nocten::test {

class XClient;

// openbox on the display of $DISPLAY, for the life of the object.
class WindowManager {
 public:
  // None when it does not come to manage windows.
  static std::unique_ptr<WindowManager> start();
  ~WindowManager();

 private:
  WindowManager() = default;
  QProcess process_;
  // Kept to the end: a connection closed early could hand its window ids to the next client while the
  // manager still tracks them.
  std::unique_ptr<XClient> probe_;
};

}  // namespace nocten::test
