#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

namespace nocten {

class ScreenManager;

// The application's delegate: picks the launch mode, owns the lock controller and decides whether
// the application may quit.
class AppDelegate final : public QObject {
  Q_OBJECT
 public:
  enum class Mode { scheduled, window };

  explicit AppDelegate(std::vector<std::string> arguments);
  ~AppDelegate() override;

  void applicationDidFinishLaunching();
  bool applicationShouldTerminate();
  [[nodiscard]] bool applicationShouldTerminateAfterLastWindowClosed() const;
  bool applicationShouldHandleReopen();
  void applicationWillTerminate();

  static void openAccessibilitySettings();

  [[nodiscard]] Mode mode() const { return mode_; }
  [[nodiscard]] ScreenManager* screenManager() const { return screenManager_.get(); }

 private:
  void startScheduledBlock();
  void startWindowMode();
  std::unique_ptr<ScreenManager> makeScreenManager();

  std::vector<std::string> arguments_;
  Mode mode_ = Mode::window;
  std::unique_ptr<ScreenManager> screenManager_;
};

}  // namespace nocten
