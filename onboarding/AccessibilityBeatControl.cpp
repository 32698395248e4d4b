#include "onboarding/AccessibilityBeatControl.h"

#include <QGuiApplication>

#include "guide/GrantelAssistant.h"
#include "platform/Platform.h"

// The resolution by which Qt's fonts turn points into pixels.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace nocten {

AccessibilityBeatControl::AccessibilityBeatControl(QObject* parent)
    : QObject(parent), granted_(platform().accessibility->isProcessTrusted()) {}

void AccessibilityBeatControl::appear() {
  if (!poll_.running()) poll_.start(kPollInterval, [this] { tick(); });
}

void AccessibilityBeatControl::disappear() {
  poll_.stop();
  GrantelAssistant::shared().dismiss();
}

void AccessibilityBeatControl::grant() {
  GrantelAssistant::shared().present(GrantelPanel::accessibility,
                                     GrantelHostApp::current(*platform().bundle));
}

void AccessibilityBeatControl::proceed() {
  GrantelAssistant::shared().dismiss();
  emit go();
}

void AccessibilityBeatControl::tick() {
  const bool trusted = platform().accessibility->isProcessTrusted();
  if (trusted && !granted_) {
    // Only on the tick that sees the grant: the app comes back in front of System Settings.
    GrantelAssistant::shared().dismiss();
    platform().application->activate(true);
  }
  setGranted(trusted);
}

double AccessibilityBeatControl::pointSizeOf(double pixels) { return pixels * 72.0 / qt_defaultDpiY(); }

void AccessibilityBeatControl::setGranted(bool granted) {
  if (granted_ == granted) return;
  granted_ = granted;
  emit grantedChanged();
}

}  // namespace nocten
