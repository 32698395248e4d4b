#include <QCursor>
#include <QGuiApplication>

#include "platform/linux/LinuxServices.h"

namespace nocten::linux_platform {

namespace {

// Qt keeps its override cursors as a stack over every window of the application.
class QtCursorStack final : public CursorStack {
 public:
  void pushPointingHand() override {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
  }
  void pop() override {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::overrideCursor())
      QGuiApplication::restoreOverrideCursor();
  }
};

}  // namespace

std::unique_ptr<CursorStack> makeCursorStack() { return std::make_unique<QtCursorStack>(); }

}  // namespace nocten::linux_platform
