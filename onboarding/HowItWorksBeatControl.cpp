#include "onboarding/HowItWorksBeatControl.h"

#include <array>
#include <functional>

#include "onboarding/NightHour.h"

namespace nocten {

namespace {

template <typename T, typename Signal>
void assign(HowItWorksBeatControl* control, T& field, T value, Signal changed) {
  if (field == value) return;
  field = value;
  emit(control->*changed)();
}

}  // namespace

HowItWorksBeatControl::HowItWorksBeatControl(QObject* parent) : QObject(parent) {}

void HowItWorksBeatControl::setWant(std::optional<int> want) {
  if (want == want_) return;
  want_ = want;
  emit wantChanged();
}

QVariant HowItWorksBeatControl::wantValue() const { return want_ ? QVariant(*want_) : QVariant(); }

void HowItWorksBeatControl::setWantValue(const QVariant& want) {
  bool ok = false;
  const int value = want.toInt(&ok);
  setWant(want.isValid() && !want.isNull() && ok ? std::optional<int>(value) : std::nullopt);
}

QString HowItWorksBeatControl::clockText(std::optional<int> want) {
  int h = want.value_or(0) % 24;
  if (h < 0) h += 24;
  int h12 = h >= 12 ? h - 12 : h;
  if (h12 == 0) h12 = 12;
  return QString::number(h12) + QStringLiteral(":00");
}

QString HowItWorksBeatControl::lockLine(std::optional<int> want) {
  return QStringLiteral("At ") + nightHourPhrase(want.value_or(24)) + QStringLiteral(", your screen locks.");
}

void HowItWorksBeatControl::start() {
  if (scene_.started()) return;
  scene_.start();
  play(0);
}

void HowItWorksBeatControl::cancel() { scene_.cancel(); }

// Each step waits for its moment, counted from the start, then makes its change.
void HowItWorksBeatControl::play(std::size_t step) {
  using Self = HowItWorksBeatControl;
  struct Step {
    double at;
    std::function<void(Self*)> change;
  };
  auto held = [](int count) {
    return [count](Self* self) { assign(self, self->heldCount_, count, &Self::heldCountChanged); };
  };
  auto phase = [](int n) { return [n](Self* self) { assign(self, self->phase_, n, &Self::phaseChanged); }; };
  static const std::array<Step, 11> script{{
      {1.2, phase(1)},
      {5.3, phase(2)},
      {5.9, held(1)},
      {6.1, held(2)},
      {6.3, held(3)},
      {6.5, held(4)},
      {6.7, held(5)},
      {10.3, phase(3)},
      {10.8, [](Self* self) { assign(self, self->ringProgress_, 1.0, &Self::ringProgressChanged); }},
      {15.3, phase(4)},
      {17.3, [](Self* self) { assign(self, self->canContinue_, true, &Self::canContinueChanged); }},
  }};
  if (step >= script.size()) return;
  scene_.waitUntil(script[step].at, [this, step] {
    script[step].change(this);
    play(step + 1);
  });
}

}  // namespace nocten
