#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>

namespace nocten::test {

// Hold controller as the overlay reads it; its read-outs are set by the test and count their reads.
class StandInBypassController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList requiredKeys READ requiredKeys NOTIFY requiredKeysChanged)
  Q_PROPERTY(QVariantList pressedKeys READ pressedKeys NOTIFY pressedKeysChanged)
  Q_PROPERTY(bool allKeysHeld READ allKeysHeld NOTIFY allKeysHeldChanged)
  Q_PROPERTY(bool justReshuffled READ justReshuffled NOTIFY justReshuffledChanged)
  Q_PROPERTY(double holdDuration READ holdDuration NOTIFY holdDurationChanged)
  Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)

 public:
  struct Key {
    QString label;
    int keyCode;
    bool isModifier;
  };

  explicit StandInBypassController(QObject* parent = nullptr);

  [[nodiscard]] QVariantList requiredKeys() const;
  [[nodiscard]] QVariantList pressedKeys() const;
  [[nodiscard]] bool allKeysHeld() const;
  [[nodiscard]] bool justReshuffled() const { return justReshuffled_; }
  [[nodiscard]] double holdDuration() const { return holdDuration_; }
  [[nodiscard]] bool holding() const { return progress_ > 0; }

  Q_INVOKABLE double liveProgress() {
    ++reads;
    return progress_;
  }
  Q_INVOKABLE int liveSecondsRemaining() {
    ++reads;
    return static_cast<int>(std::ceil(holdDuration_ * (1 - progress_)));
  }

  void setKeys(std::vector<Key> keys);
  void press(std::vector<int> codes);
  void pressAll();
  void setJustReshuffled(bool value);
  // The clock's position, seen at the next read only: the real controller notifies nothing either.
  void setProgress(double progress) { progress_ = progress; }

  int reads = 0;

 signals:
  void requiredKeysChanged();
  void pressedKeysChanged();
  void allKeysHeldChanged();
  void justReshuffledChanged();
  void holdDurationChanged();
  void holdingChanged();

 private:
  std::vector<Key> keys_;
  std::vector<int> pressed_;
  bool justReshuffled_ = false;
  double holdDuration_ = 30.0;
  double progress_ = 0;
};

// Lock controller as the overlay and the pill read it.
class StandInScreenManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString state MEMBER state NOTIFY changed)
  Q_PROPERTY(QObject* bypassController MEMBER bypassController NOTIFY changed)
  Q_PROPERTY(bool showUnlockConfirm MEMBER showUnlockConfirm NOTIFY changed)
  Q_PROPERTY(bool isFadingOut MEMBER isFadingOut NOTIFY changed)
  Q_PROPERTY(bool overlayFadesIn MEMBER overlayFadesIn NOTIFY changed)
  Q_PROPERTY(int graceSecondsRemaining MEMBER graceSecondsRemaining NOTIFY changed)
  Q_PROPERTY(double graceTotal MEMBER graceTotal NOTIFY changed)
  Q_PROPERTY(bool isDegraded MEMBER isDegraded NOTIFY changed)

 public:
  using QObject::QObject;

  // Sets the fields, then notifies once, as a batch of changes on the main thread would.
  template <typename Change>
  void update(Change change) {
    change(*this);
    emit changed();
  }

  QString state = QStringLiteral("blocked");
  QObject* bypassController = nullptr;
  bool showUnlockConfirm = false;
  bool isFadingOut = false;
  bool overlayFadesIn = false;
  int graceSecondsRemaining = 300;
  double graceTotal = 300.0;
  bool isDegraded = false;

 signals:
  void changed();
};

}  // namespace nocten::test
