#include "tests/views/support/StandIns.h"

#include <algorithm>

namespace nocten::test {

StandInBypassController::StandInBypassController(QObject* parent) : QObject(parent) {
  setKeys(
      {{"L.Shift", 56, true}, {"R.Option", 61, true}, {"A", 0, false}, {"S", 1, false}, {"K", 40, false}});
}

QVariantList StandInBypassController::requiredKeys() const {
  QVariantList list;
  for (const auto& key : keys_) {
    list.append(QVariantMap{{"label", key.label}, {"keyCode", key.keyCode}, {"isModifier", key.isModifier}});
  }
  return list;
}

QVariantList StandInBypassController::pressedKeys() const {
  QVariantList list;
  for (int code : pressed_) list.append(code);
  return list;
}

bool StandInBypassController::allKeysHeld() const {
  return std::all_of(keys_.begin(), keys_.end(), [this](const Key& key) {
    return std::find(pressed_.begin(), pressed_.end(), key.keyCode) != pressed_.end();
  });
}

void StandInBypassController::setKeys(std::vector<Key> keys) {
  const bool wasHeld = allKeysHeld();
  keys_ = std::move(keys);
  pressed_.clear();
  emit requiredKeysChanged();
  emit pressedKeysChanged();
  if (wasHeld != allKeysHeld()) emit allKeysHeldChanged();
}

void StandInBypassController::press(std::vector<int> codes) {
  const bool wasHeld = allKeysHeld();
  pressed_ = std::move(codes);
  emit pressedKeysChanged();
  if (wasHeld != allKeysHeld()) emit allKeysHeldChanged();
}

void StandInBypassController::pressAll() {
  std::vector<int> codes;
  for (const auto& key : keys_) codes.push_back(key.keyCode);
  press(std::move(codes));
}

void StandInBypassController::setJustReshuffled(bool value) {
  if (value == justReshuffled_) return;
  justReshuffled_ = value;
  emit justReshuffledChanged();
}

}  // namespace nocten::test
