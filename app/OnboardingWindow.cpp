#include "app/OnboardingWindow.h"

#include <QUrl>
#include <QVariantMap>

namespace nocten {

namespace {

WindowSpec onboardingSpec() {
  const Size size = OnboardingWindow::kContentSize;
  Rect frame{0, 0, size.width, size.height};
  if (const auto screen = platform().screens->mainScreen()) {
    const Rect& area = screen->frame;
    frame.x = area.x + (area.width - size.width) / 2;
    frame.y = area.y + (area.height - size.height) / 2;
  }
  WindowSpec spec;
  spec.frame = frame;
  spec.level = WindowLevel::normal;
  spec.opaque = true;
  spec.blackBackground = true;
  spec.movableByBackground = true;
  spec.canBecomeKey = true;
  return spec;
}

}  // namespace

OnboardingWindow::OnboardingWindow(std::unique_ptr<OnboardingNavigation> navigation)
    : navigation_(std::move(navigation)), window_(platform().windows->create(onboardingSpec())) {
  window_->setContent(QUrl(QStringLiteral("qrc:/Nocten/Onboarding/OnboardingView.qml")),
                      {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(navigation_.get())}});
}

OnboardingWindow::~OnboardingWindow() = default;

void OnboardingWindow::makeKeyAndOrderFront() { window_->makeKeyAndOrderFront(); }

}  // namespace nocten
