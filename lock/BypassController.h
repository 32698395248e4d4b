#pragma once

#include <QObject>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "core/RunLoop.h"
#include "lock/KeyPool.h"

namespace nocten {

struct RequiredKey {
  std::string label;
  std::uint16_t keyCode = 0;
  bool isModifier = false;

  // A key is the same key whatever it is labelled.
  bool operator==(const RequiredKey& other) const { return keyCode == other.keyCode; }
};

// Decides when the user has earned a snooze: a drawn combination of keys held together for the hold
// duration. Fed with the key events of the keyboard tap or the blocker window; main thread only.
class BypassController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList requiredKeys READ requiredKeysList NOTIFY requiredKeysChanged)
  Q_PROPERTY(QVariantList pressedKeys READ pressedKeysList NOTIFY pressedKeysChanged)
  Q_PROPERTY(bool allKeysHeld READ allKeysHeld NOTIFY allKeysHeldChanged)
  Q_PROPERTY(bool justReshuffled READ justReshuffled NOTIFY justReshuffledChanged)
  Q_PROPERTY(double holdDuration READ holdDuration WRITE setHoldDuration NOTIFY holdDurationChanged)
  Q_PROPERTY(bool holding READ holding NOTIFY allHeldSinceChanged)

 public:
  // keyCount and seed exist for tests; the product draws BYPASS_KEY_COUNT keys from the system's
  // random source.
  explicit BypassController(int keyCount = BYPASS_KEY_COUNT, std::optional<std::uint64_t> seed = std::nullopt,
                            QObject* parent = nullptr);
  ~BypassController() override;

  [[nodiscard]] const std::vector<RequiredKey>& requiredKeys() const { return requiredKeys_; }
  [[nodiscard]] const std::set<std::uint16_t>& pressedKeys() const { return pressedKeys_; }
  [[nodiscard]] bool justReshuffled() const { return justReshuffled_; }
  [[nodiscard]] double holdDuration() const { return holdDuration_; }
  void setHoldDuration(double seconds);
  [[nodiscard]] bool allKeysHeld() const;
  void setOnBypassComplete(std::function<void()> action) { onBypassComplete_ = std::move(action); }
  [[nodiscard]] std::optional<double> allHeldSince() const { return allHeldSince_; }
  [[nodiscard]] bool holding() const { return allHeldSince_.has_value(); }
  // Read the clock at every call, so a view redrawing on a timeline moves without notifications.
  Q_INVOKABLE double liveProgress() const;
  Q_INVOKABLE int liveSecondsRemaining() const;

  // The relabelled pools: modifiers of the side, then its letters.
  [[nodiscard]] const std::vector<KeyPool>& leftKeys() const { return leftKeys_; }
  [[nodiscard]] const std::vector<KeyPool>& rightKeys() const { return rightKeys_; }

  void pickRandomKeys(bool announce);
  void handleKeyDown(std::uint16_t keyCode);
  void handleKeyUp(std::uint16_t keyCode);
  void handleFlagsChanged(std::uint16_t keyCode, std::uint64_t flags);
  void reset();

  static std::string modifierType(std::uint16_t keyCode);
  static bool isModifierPressed(std::uint16_t keyCode, std::uint64_t flags);

  [[nodiscard]] QVariantList requiredKeysList() const;
  [[nodiscard]] QVariantList pressedKeysList() const;

 signals:
  void requiredKeysChanged();
  void pressedKeysChanged();
  void allKeysHeldChanged();
  void justReshuffledChanged();
  void holdDurationChanged();
  void allHeldSinceChanged();

 private:
  void resolveKeyboard();
  [[nodiscard]] bool isRequired(std::uint16_t keyCode) const;
  [[nodiscard]] std::string label(std::uint16_t keyCode) const;
  [[nodiscard]] std::string heldSnapshot() const;
  void ensureProgressTimer();
  void updateProgress();
  void stopProgressTimer();
  void setJustReshuffled(bool value);
  void setAllHeldSince(std::optional<double> value);
  // Tells the observers of pressedKeys, and of allKeysHeld when it flipped.
  void pressedKeysDidChange();
  template <typename T>
  void shuffle(std::vector<T>& items);

  std::vector<RequiredKey> requiredKeys_;
  std::set<std::uint16_t> pressedKeys_;
  bool justReshuffled_ = false;
  double holdDuration_ = BYPASS_DURATIONS[0];
  std::function<void()> onBypassComplete_;
  std::optional<double> allHeldSince_;
  TimerRef progressTimer_;
  TimerRef reshuffleTimer_;
  bool spaceHeld_ = false;
  bool debugWasAllHeld_ = false;
  double debugLastHeartbeat_ = 0;
  std::vector<KeyPool> leftKeys_;
  std::vector<KeyPool> rightKeys_;

  bool allKeysHeldNotified_ = true;  // an empty combination counts as held
  int keyCount_;
  std::mt19937_64 random_;
};

}  // namespace nocten
