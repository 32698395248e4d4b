#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

#include "core/RunLoop.h"

namespace nocten {

// The Accessibility card's imitation switch: while running it flips every 1.4 s, starting off.
class AccessibilityCardTicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(bool toggleOn READ toggleOn NOTIFY toggleOnChanged)

 public:
  static constexpr double kTickInterval = 1.4;

  explicit AccessibilityCardTicker(QObject* parent = nullptr);
  ~AccessibilityCardTicker() override;

  [[nodiscard]] bool running() const { return timer_.running(); }
  void setRunning(bool running);
  [[nodiscard]] bool toggleOn() const { return toggleOn_; }

 signals:
  void runningChanged();
  void toggleOnChanged();

 private:
  OwnedTimer timer_;
  bool toggleOn_ = false;
};

}  // namespace nocten
