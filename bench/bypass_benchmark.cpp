// Cost of one key event in the hold-to-unlock controller, for required keys and for the others.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

#include "lock/BypassController.h"
#include "platform/KeyCodes.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ManualRunLoop.h"

namespace {

using nocten::BypassController;
namespace KeyCode = nocten::KeyCode;
namespace EventFlags = nocten::EventFlags;
using nocten::modifierKey;

// Installs a fresh HOME, the manual loop and the doubles before the controller is built.
struct Installed {
  Installed(const QTemporaryDir& home, nocten::RunLoop& loop, nocten::Platform& platform) {
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    nocten::RunLoop::install(&loop);
    nocten::Platform::install(&platform);
  }
  ~Installed() {
    nocten::Platform::install(nullptr);
    nocten::RunLoop::install(nullptr);
  }
};

struct Setup {
  std::uint16_t requiredLetter() const { return controller.requiredKeys()[2].keyCode; }
  std::uint16_t requiredModifier() const { return controller.requiredKeys()[0].keyCode; }
  std::uint16_t otherKey() const {
    const auto& keys = controller.requiredKeys();
    for (std::uint16_t code = 0;; ++code) {
      if (code != 49 &&
          std::none_of(keys.begin(), keys.end(), [&](const auto& k) { return k.keyCode == code; }))
        return code;
    }
  }

  QTemporaryDir home;
  nocten::test::ManualRunLoop loop;
  nocten::test::FakePlatform fake;
  Installed installed{home, loop, fake.context};
  BypassController controller{nocten::BYPASS_KEY_COUNT, 1};
};

void BM_KeyDownOther(benchmark::State& state) {
  Setup s;
  const auto key = s.otherKey();
  for (auto _ : state) s.controller.handleKeyDown(key);
}
BENCHMARK(BM_KeyDownOther);

void BM_KeyUpOther(benchmark::State& state) {
  Setup s;
  const auto key = s.otherKey();
  for (auto _ : state) s.controller.handleKeyUp(key);
}
BENCHMARK(BM_KeyUpOther);

void BM_FlagsChangedOther(benchmark::State& state) {
  Setup s;
  for (auto _ : state)
    s.controller.handleFlagsChanged(
        KeyCode::rightControl, EventFlags::rightControl | EventFlags::control | EventFlags::nonCoalesced);
}
BENCHMARK(BM_FlagsChangedOther);

// A required letter going down and up: two events per iteration.
void BM_KeyDownUpRequired(benchmark::State& state) {
  Setup s;
  const auto key = s.requiredLetter();
  for (auto _ : state) {
    s.controller.handleKeyDown(key);
    s.controller.handleKeyUp(key);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeyDownUpRequired);

// Auto-repeat of a held required letter.
void BM_KeyDownRepeatRequired(benchmark::State& state) {
  Setup s;
  const auto key = s.requiredLetter();
  s.controller.handleKeyDown(key);
  for (auto _ : state) s.controller.handleKeyDown(key);
}
BENCHMARK(BM_KeyDownRepeatRequired);

// A required modifier going down and up: two events per iteration.
void BM_FlagsChangedRequired(benchmark::State& state) {
  Setup s;
  const auto key = s.requiredModifier();
  const std::uint64_t down =
      modifierKey(key)->sideBit | modifierKey(key)->genericFlag | EventFlags::nonCoalesced;
  for (auto _ : state) {
    s.controller.handleFlagsChanged(key, down);
    s.controller.handleFlagsChanged(key, EventFlags::nonCoalesced);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FlagsChangedRequired);

}  // namespace

BENCHMARK_MAIN();
