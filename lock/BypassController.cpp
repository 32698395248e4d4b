#include "lock/BypassController.h"

#include <QPointer>
#include <QVariantMap>
#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>

#include "core/DebugLog.h"
#include "platform/KeyCodes.h"
#include "platform/Platform.h"

namespace nocten {

namespace {

constexpr double kTickInterval = 0.05;
constexpr double kReshuffleHintDuration = 1.5;
constexpr double kHeartbeatSpacing = 0.5;

std::mt19937_64 makeRandom(std::optional<std::uint64_t> seed) {
  if (seed) return std::mt19937_64(*seed);
  std::random_device device;
  std::seed_seq sequence{device(), device(), device(), device(), device(), device(), device(), device()};
  return std::mt19937_64(sequence);
}

// printf-style fixed notation, independent of the process locale.
std::string fixed(double value, int precision) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  return std::string(buffer, result.ptr);
}

bool hardwareKeyDown(std::uint16_t keyCode) {
  KeyState* state = platform().keyState.get();
  return !state || state->isKeyDown(keyCode);
}

bool debugEnabled() { return DebugLog::shared().enabled(); }
void debug(const std::string& line) { DebugLog::shared().append(line); }

}  // namespace

BypassController::BypassController(int keyCount, std::optional<std::uint64_t> seed, QObject* parent)
    : QObject(parent), keyCount_(keyCount), random_(makeRandom(seed)) {
  assert(keyCount >= 2);
  resolveKeyboard();
  pickRandomKeys(false);
}

BypassController::~BypassController() {
  if (progressTimer_) progressTimer_->invalidate();
  if (reshuffleTimer_) reshuffleTimer_->invalidate();
}

void BypassController::setHoldDuration(double seconds) {
  if (holdDuration_ == seconds) return;
  holdDuration_ = seconds;
  emit holdDurationChanged();
}

bool BypassController::allKeysHeld() const {
  return std::all_of(requiredKeys_.begin(), requiredKeys_.end(),
                     [this](const RequiredKey& key) { return pressedKeys_.count(key.keyCode) > 0; });
}

double BypassController::liveProgress() const {
  if (!allHeldSince_) return 0;
  return std::min((RunLoop::main().uptime() - *allHeldSince_) / holdDuration_, 1.0);
}

int BypassController::liveSecondsRemaining() const {
  if (!allHeldSince_) return static_cast<int>(holdDuration_);
  const double remaining = holdDuration_ - (RunLoop::main().uptime() - *allHeldSince_);
  return std::max(static_cast<int>(std::ceil(remaining)), 0);
}

QVariantList BypassController::requiredKeysList() const {
  QVariantList list;
  for (const auto& key : requiredKeys_) {
    list.append(QVariantMap{{QStringLiteral("label"), QString::fromStdString(key.label)},
                            {QStringLiteral("keyCode"), int(key.keyCode)},
                            {QStringLiteral("isModifier"), key.isModifier}});
  }
  return list;
}

QVariantList BypassController::pressedKeysList() const {
  QVariantList list;
  for (std::uint16_t code : pressedKeys_) list.append(int(code));
  return list;
}

void BypassController::resolveKeyboard() {
  KeyboardLayout* layout = platform().keyboardLayout.get();
  const auto fill = [layout](std::vector<KeyPool>& pool, const auto& modifiers, const auto& letters) {
    pool.clear();
    // The modifiers as the platform's keyboards name them; the table names where it names none.
    for (const auto& modifier : modifiers) {
      const auto name = layout ? layout->modifierName(modifier.keyCode) : std::nullopt;
      pool.push_back(KeyPool{name.value_or(modifier.label), modifier.keyCode, true});
    }
    for (const auto& [code, tableLabel] : letters) {
      pool.push_back(KeyPool{labelForKeyCode(code).value_or(std::string(tableLabel)), code, false});
    }
  };
  fill(leftKeys_, LEFT_MODIFIERS, LEFT_LETTERS);
  fill(rightKeys_, RIGHT_MODIFIERS, RIGHT_LETTERS);
}

template <typename T>
void BypassController::shuffle(std::vector<T>& items) {
  for (std::size_t i = items.size(); i > 1; --i) {
    std::uniform_int_distribution<std::size_t> pick(0, i - 1);
    std::swap(items[i - 1], items[pick(random_)]);
  }
}

void BypassController::pickRandomKeys(bool announce) {
  const auto modifiersOf = [](const std::vector<KeyPool>& pool) {
    std::vector<KeyPool> modifiers;
    std::copy_if(pool.begin(), pool.end(), std::back_inserter(modifiers),
                 [](const KeyPool& key) { return key.isModifier; });
    return modifiers;
  };
  std::vector<KeyPool> left = modifiersOf(leftKeys_);
  shuffle(left);
  const KeyPool leftModifier = left.front();
  const std::string leftType = modifierType(leftModifier.keyCode);

  std::vector<KeyPool> right = modifiersOf(rightKeys_);
  shuffle(right);
  auto other = std::find_if(right.begin(), right.end(),
                            [&](const KeyPool& key) { return modifierType(key.keyCode) != leftType; });
  if (other == right.end()) {
    shuffle(right);
    other = right.begin();
  }
  const KeyPool rightModifier = *other;

  std::vector<RequiredKey> keys{{leftModifier.label, leftModifier.keyCode, true},
                                {rightModifier.label, rightModifier.keyCode, true}};
  const int letters = keyCount_ - 2;
  const int leftCount = (letters + 1) / 2;
  const int rightCount = letters - leftCount;
  const auto appendLetters = [&](const std::vector<KeyPool>& pool, int count) {
    std::vector<KeyPool> candidates;
    std::copy_if(pool.begin(), pool.end(), std::back_inserter(candidates),
                 [](const KeyPool& key) { return !key.isModifier; });
    shuffle(candidates);
    const auto taken = std::min(candidates.size(), static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < taken; ++i)
      keys.push_back({candidates[i].label, candidates[i].keyCode, false});
  };
  appendLetters(leftKeys_, leftCount);
  appendLetters(rightKeys_, rightCount);

  if (keys != requiredKeys_) {
    requiredKeys_ = std::move(keys);
    emit requiredKeysChanged();
  }
  reset();

  if (debugEnabled()) {
    std::string line = "⟳ keys:";
    for (const auto& key : requiredKeys_) line += " " + key.label;
    debug(line);
  }

  if (announce) {
    setJustReshuffled(true);
    if (reshuffleTimer_) reshuffleTimer_->invalidate();
    QPointer<BypassController> weak(this);
    reshuffleTimer_ = RunLoop::main().schedule(kReshuffleHintDuration, false, [weak] {
      if (weak) weak->setJustReshuffled(false);
    });
  }
}

bool BypassController::isRequired(std::uint16_t keyCode) const {
  for (const auto& key : requiredKeys_) {
    if (key.keyCode == keyCode) return true;
  }
  return false;
}

void BypassController::handleKeyDown(std::uint16_t keyCode) {
  if (keyCode == KeyCode::space) {
    if (spaceHeld_) return;
    spaceHeld_ = true;
    pickRandomKeys(true);
    return;
  }
  if (!isRequired(keyCode)) return;
  if (!pressedKeys_.insert(keyCode).second) return;
  pressedKeysDidChange();
  ensureProgressTimer();
  if (debugEnabled()) debug("↓ " + label(keyCode));
}

void BypassController::handleKeyUp(std::uint16_t keyCode) {
  if (keyCode == KeyCode::space) {
    spaceHeld_ = false;
    return;
  }
  if (!isRequired(keyCode)) return;
  if (pressedKeys_.erase(keyCode) > 0) pressedKeysDidChange();
  if (debugEnabled()) debug("↑ " + label(keyCode));
}

void BypassController::handleFlagsChanged(std::uint16_t keyCode, std::uint64_t flags) {
  if (!isRequired(keyCode)) return;
  if (isModifierPressed(keyCode, flags)) {
    if (pressedKeys_.insert(keyCode).second) pressedKeysDidChange();
    ensureProgressTimer();
    if (debugEnabled()) debug("⇧ " + label(keyCode) + " down");
  } else {
    if (pressedKeys_.erase(keyCode) > 0) pressedKeysDidChange();
    if (debugEnabled()) debug("⇧ " + label(keyCode) + " up");
  }
}

std::string BypassController::label(std::uint16_t keyCode) const {
  for (const auto& key : requiredKeys_) {
    if (key.keyCode == keyCode) return key.label;
  }
  return "kc" + std::to_string(keyCode);
}

std::string BypassController::heldSnapshot() const {
  std::string snapshot;
  for (const auto& key : requiredKeys_) {
    if (!snapshot.empty()) snapshot += "  ";
    snapshot += key.label + ":" + (pressedKeys_.count(key.keyCode) ? "✓" : "·");
    if (!key.isModifier) snapshot += std::string("/") + (hardwareKeyDown(key.keyCode) ? "✓" : "·");
  }
  return snapshot;
}

void BypassController::reset() {
  setAllHeldSince(std::nullopt);
  pressedKeys_.clear();
  // Told even when the set was already empty.
  pressedKeysDidChange();
  stopProgressTimer();
  debugWasAllHeld_ = false;
}

void BypassController::ensureProgressTimer() {
  if (progressTimer_) return;
  QPointer<BypassController> weak(this);
  progressTimer_ = RunLoop::main().schedule(kTickInterval, true, [weak] {
    if (weak) weak->updateProgress();
  });
}

void BypassController::stopProgressTimer() {
  if (!progressTimer_) return;
  progressTimer_->invalidate();
  progressTimer_.reset();
}

void BypassController::updateProgress() {
  // Letters released while Command is held send no key-up; the hardware state tells.
  bool dropped = false;
  for (const auto& key : requiredKeys_) {
    if (key.isModifier || !pressedKeys_.count(key.keyCode) || hardwareKeyDown(key.keyCode)) continue;
    pressedKeys_.erase(key.keyCode);
    dropped = true;
    if (debugEnabled()) debug("⌫ " + key.label + " hardware-up (caught Cmd-suppressed keyUp)");
  }
  if (dropped) pressedKeysDidChange();

  if (pressedKeys_.empty()) {
    if (debugEnabled() && debugWasAllHeld_) debug("⏹ all released — cleared");
    setAllHeldSince(std::nullopt);
    stopProgressTimer();
    debugWasAllHeld_ = false;
    return;
  }

  const double now = RunLoop::main().uptime();
  if (!allKeysHeld()) {
    if (debugEnabled()) {
      if (debugWasAllHeld_) {
        debugWasAllHeld_ = false;
        debug("⏸ released — clock reset to zero  [" + heldSnapshot() + "]");
      } else if (now - debugLastHeartbeat_ >= kHeartbeatSpacing) {
        debugLastHeartbeat_ = now;
        debug("… waiting  [" + heldSnapshot() + "]");
      }
    }
    setAllHeldSince(std::nullopt);
    return;
  }

  if (!allHeldSince_) setAllHeldSince(now);
  if (debugEnabled() && !debugWasAllHeld_) {
    debugWasAllHeld_ = true;
    debugLastHeartbeat_ = 0;
    debug("▶ all keys held — clock start  [" + heldSnapshot() + "]");
  }
  const double elapsed = now - *allHeldSince_;
  if (debugEnabled() && now - debugLastHeartbeat_ >= kHeartbeatSpacing) {
    debugLastHeartbeat_ = now;
    debug("  holding " + fixed(elapsed, 1) + "/" + fixed(holdDuration_, 0) + "s  " +
          fixed(std::min(elapsed / holdDuration_, 1.0) * 100, 0) + "%");
  }

  if (elapsed >= holdDuration_) {
    stopProgressTimer();
    if (debugEnabled()) debug("✔ HOLD COMPLETE (" + fixed(elapsed, 1) + "s)");
    QPointer<BypassController> weak(this);
    RunLoop::main().post([weak] {
      if (!weak || !weak->onBypassComplete_) return;
      // The action may reset or replace itself.
      const auto action = weak->onBypassComplete_;
      action();
    });
  }
}

void BypassController::setJustReshuffled(bool value) {
  if (justReshuffled_ == value) return;
  justReshuffled_ = value;
  emit justReshuffledChanged();
}

void BypassController::setAllHeldSince(std::optional<double> value) {
  if (allHeldSince_ == value) return;
  allHeldSince_ = value;
  emit allHeldSinceChanged();
}

void BypassController::pressedKeysDidChange() {
  emit pressedKeysChanged();
  const bool held = allKeysHeld();
  if (held == allKeysHeldNotified_) return;
  allKeysHeldNotified_ = held;
  emit allKeysHeldChanged();
}

std::string BypassController::modifierType(std::uint16_t keyCode) {
  switch (keyCode) {
    case KeyCode::leftShift:
    case KeyCode::rightShift:
      return "shift";
    case KeyCode::leftOption:
    case KeyCode::rightOption:
      return "opt";
    case KeyCode::leftControl:
    case KeyCode::rightControl:
      return "ctrl";
    case KeyCode::rightCommand:
    case KeyCode::leftCommand:
      return "cmd";
    default:
      return "kc" + std::to_string(keyCode);
  }
}

bool BypassController::isModifierPressed(std::uint16_t keyCode, std::uint64_t flags) {
  const ModifierKey* key = modifierKey(keyCode);
  if (!key) return false;
  if (flags & key->sideBit) return true;
  if (flags & key->otherSideBit) return false;
  return (flags & key->genericFlag) != 0;
}

}  // namespace nocten
