#include "guide/OverlayContent.h"

namespace nocten {

OverlayContent::OverlayContent(const GrantelHostApp& hostApp, GrantelPanel panel,
                               std::function<void()> onBack)
    : hostApp_(hostApp), title_(title(hostApp, panel)), onBack_(std::move(onBack)) {}

QString OverlayContent::title(const GrantelHostApp& hostApp, GrantelPanel panel) {
  return QStringLiteral("Drag ") + QString::fromStdString(hostApp.displayName) +
         QStringLiteral(" to the list above to allow ") + QString::fromStdString(panel.title());
}

void OverlayContent::backPressed() {
  // A copy: the action may destroy this object, and the function with it.
  const auto action = onBack_;
  if (action) action();
}

}  // namespace nocten
