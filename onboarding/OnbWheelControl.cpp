#include "onboarding/OnbWheelControl.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "core/RunLoop.h"
#include "platform/Platform.h"

namespace nocten {

namespace {
constexpr std::uint16_t kDownArrow = 125;
constexpr std::uint16_t kUpArrow = 126;
}  // namespace

OnbWheelControl::OnbWheelControl(QObject* parent) : QObject(parent) {}

OnbWheelControl::~OnbWheelControl() { removeMonitors(); }

void OnbWheelControl::setOptions(const QVariantList& options) {
  if (options == options_) return;
  const int before = position();
  options_ = options;
  values_.clear();
  for (const QVariant& option : options_)
    values_.push_back(option.toMap().value(QStringLiteral("value")).toInt());
  emit optionsChanged();
  if (position() != before) emit positionChanged();
}

void OnbWheelControl::setSelection(int selection) {
  if (selection == selection_) return;
  const int before = position();
  selection_ = selection;
  emit selectionChanged();
  if (position() != before) emit positionChanged();
}

int OnbWheelControl::positionOf(int value) const {
  const auto it = std::find(values_.begin(), values_.end(), value);
  return it == values_.end() ? 0 : static_cast<int>(it - values_.begin());
}

void OnbWheelControl::spin(int value) { setSelection(value); }

void OnbWheelControl::step(int delta) {
  if (values_.empty()) return;
  const int last = static_cast<int>(values_.size()) - 1;
  setSelection(values_[static_cast<std::size_t>(std::clamp(position() + delta, 0, last))]);
}

void OnbWheelControl::installMonitors() {
  if (monitoring()) return;
  auto& app = *platform().application;
  scrollMonitor_ = app.addScrollWheelMonitor([this](double deltaY) { return scrolled(deltaY); });
  keyMonitor_ = app.addKeyDownMonitor([this](std::uint16_t keyCode) { return keyPressed(keyCode); });
  emit monitoringChanged();
}

void OnbWheelControl::removeMonitors() {
  if (!monitoring()) return;
  for (int* token : {&scrollMonitor_, &keyMonitor_}) {
    if (*token != 0) platform().application->removeMonitor(*token);
    *token = 0;
  }
  emit monitoringChanged();
}

// Every scroll event is swallowed while the wheel is on screen, also those that do not step it.
bool OnbWheelControl::scrolled(double deltaY) {
  const double now = RunLoop::main().uptime();
  if (std::abs(deltaY) > kScrollThreshold && now - lastStep_ > kScrollPause) {
    lastStep_ = now;
    step(deltaY < 0 ? 1 : -1);
  }
  return true;
}

bool OnbWheelControl::keyPressed(std::uint16_t keyCode) {
  if (keyCode == kDownArrow) {
    step(1);
    return true;
  }
  if (keyCode == kUpArrow) {
    step(-1);
    return true;
  }
  return false;
}

}  // namespace nocten
