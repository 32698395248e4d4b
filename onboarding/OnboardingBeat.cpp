#include "onboarding/OnboardingBeat.h"

#include "onboarding/StoredNumbers.h"

namespace nocten::Beats {

std::optional<OnboardingBeat> fromRaw(long long raw) {
  for (OnboardingBeat beat : all) {
    if (Beats::raw(beat) == raw) return beat;
  }
  return std::nullopt;
}

OnboardingBeat resumePoint() {
  std::int64_t stored = StoredNumbers::integer(kStoredBeatKey);
  if (stored < 0 || stored > 14) stored = 0;
  struct Checkpoint {
    int from;
    OnboardingBeat beat;
  };
  static constexpr Checkpoint checkpoints[] = {
      {0, OnboardingBeat::brand},
      {8, OnboardingBeat::accessibility},
      {12, OnboardingBeat::schedule},
      {13, OnboardingBeat::finale},
  };
  OnboardingBeat result = OnboardingBeat::brand;
  for (const auto& checkpoint : checkpoints) {
    if (checkpoint.from <= stored) result = checkpoint.beat;
  }
  return result;
}

}  // namespace nocten::Beats
