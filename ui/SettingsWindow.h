#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <memory>

#include "platform/Geometry.h"
#include "platform/Platform.h"

namespace nocten {

// A declarative root view: its QML component, the initial properties and the object that holds the
// view's state and behaviour, kept alive as long as the window shows the view.
struct RootView {
  QUrl source;
  QVariantMap properties;
  std::unique_ptr<QObject> state;
};

// The one window class of the windowed app: a fixed-size, titled, closable and minimisable dark
// window hosting one root view, movable by its background, centred when made. Closing it keeps the
// object; the app delegate owns it.
class SettingsWindow {
 public:
  static constexpr Size kSettingsSize{460, 660};
  static constexpr Size kOnboardingSize{900, 620};

  SettingsWindow(RootView rootView, Size contentSize);
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  void makeKeyAndOrderFront();
  void close();
  [[nodiscard]] bool isVisible() const;
  [[nodiscard]] Size contentSize() const { return size_; }
  // The object behind the view (SettingsView for the settings window), if any.
  [[nodiscard]] QObject* state() const { return state_.get(); }
  [[nodiscard]] PlatformWindow& platformWindow() const { return *window_; }

  // The window's recipe.
  static WindowSpec spec(Size contentSize);

 private:
  Size size_;
  // Declared before the window, so that the view's items go first.
  std::unique_ptr<QObject> state_;
  std::unique_ptr<PlatformWindow> window_;
};

}  // namespace nocten
