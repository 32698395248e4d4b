#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QVariantList>
#include <limits>
#include <vector>

namespace nocten {

// The hour wheel's state and input: its options ({label, value} objects), the selected value, and
// the app-wide scroll-wheel and key-down monitors that step it while it is on screen.
class OnbWheelControl : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList options READ options WRITE setOptions NOTIFY optionsChanged)
  Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
  // The row of the selection: the first option with its value, else the first row.
  Q_PROPERTY(int position READ position NOTIFY positionChanged)
  Q_PROPERTY(bool monitoring READ monitoring NOTIFY monitoringChanged)

 public:
  static constexpr double kScrollPause = 0.12;   // seconds between two scroll steps, at least
  static constexpr double kScrollThreshold = 2;  // points; smaller deltas are swallowed

  explicit OnbWheelControl(QObject* parent = nullptr);
  ~OnbWheelControl() override;

  [[nodiscard]] const QVariantList& options() const { return options_; }
  void setOptions(const QVariantList& options);
  [[nodiscard]] int selection() const { return selection_; }
  void setSelection(int selection);
  [[nodiscard]] int position() const { return positionOf(selection_); }
  [[nodiscard]] bool monitoring() const { return scrollMonitor_ != 0 || keyMonitor_ != 0; }

  // Selects a value (a click on its row).
  Q_INVOKABLE void spin(int value);
  // Moves the selection by rows (+1 is the next, later hour), stopping at either end.
  Q_INVOKABLE void step(int delta);
  Q_INVOKABLE void installMonitors();
  Q_INVOKABLE void removeMonitors();

 signals:
  void optionsChanged();
  void selectionChanged();
  void positionChanged();
  void monitoringChanged();

 private:
  [[nodiscard]] int positionOf(int value) const;
  bool scrolled(double deltaY);
  bool keyPressed(std::uint16_t keyCode);

  QVariantList options_;
  std::vector<int> values_;
  int selection_ = 0;
  int scrollMonitor_ = 0;
  int keyMonitor_ = 0;
  double lastStep_ = -std::numeric_limits<double>::infinity();
};

}  // namespace nocten
