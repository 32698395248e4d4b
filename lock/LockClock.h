#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

#include "core/RunLoop.h"

namespace nocten {

// The overlay's clock of the local time. While running it ticks once a second, counted from the
// moment it started, and reads the clock format from the settings afresh at every tick.
class LockClock : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(QString amPm READ amPm NOTIFY amPmChanged)
  Q_PROPERTY(bool use24Hour READ use24Hour NOTIFY use24HourChanged)

 public:
  static constexpr double kTickInterval = 1.0;

  explicit LockClock(QObject* parent = nullptr);
  ~LockClock() override;

  [[nodiscard]] bool running() const { return timer_.running(); }
  void setRunning(bool running);
  [[nodiscard]] const QString& text() const { return text_; }
  [[nodiscard]] const QString& amPm() const { return amPm_; }
  [[nodiscard]] bool use24Hour() const { return use24Hour_; }

 signals:
  void runningChanged();
  void textChanged();
  void amPmChanged();
  void use24HourChanged();

 private:
  void tick();

  OwnedTimer timer_;
  QString text_;
  QString amPm_;
  bool use24Hour_ = true;
};

}  // namespace nocten
