#include "ui/SettingsWindow.h"

#include "ui/Theme.h"

namespace nocten {

WindowSpec SettingsWindow::spec(Size contentSize) {
  WindowSpec spec;
  spec.frame = Rect{0, 0, contentSize.width, contentSize.height};
  spec.level = WindowLevel::normal;
  spec.styleMask = WindowStyle::titled | WindowStyle::closable | WindowStyle::miniaturizable |
                   WindowStyle::fullSizeContentView;
  spec.titlebarAppearsTransparent = true;
  spec.titleHidden = true;
  spec.movableByBackground = true;
  const QColor& background = Color::noctenBG();
  spec.backgroundColor = Rgb{background.red(), background.green(), background.blue()};
  spec.opaque = true;
  spec.hasShadow = true;
  spec.darkAppearance = true;
  spec.title = "Nocten";
  spec.canBecomeKey = true;
  return spec;
}

SettingsWindow::SettingsWindow(RootView rootView, Size contentSize)
    : size_(contentSize),
      state_(std::move(rootView.state)),
      window_(platform().windows->create(spec(contentSize))) {
  window_->setContent(rootView.source, rootView.properties);
  window_->center();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::makeKeyAndOrderFront() { window_->makeKeyAndOrderFront(); }

void SettingsWindow::close() { window_->close(); }

bool SettingsWindow::isVisible() const { return window_->isVisible(); }

}  // namespace nocten
