#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace nocten {

class BlockerWindow;

// The staged lift of the lock's overlay: the unlock confirmation for a beat, the overlay's content
// fading out, then the windows, then the completion. Each step after the first runs only while the lift
// is still current (its owner exists and has started no other generation since), so that a new block or
// a teardown voids whatever of the lift is still pending.
class OverlayLift {
 public:
  // What the lift does to its owner.
  struct Owner {
    std::function<bool()> isCurrent;
    std::function<void()> showConfirmation;
    std::function<void()> fadeContent;
    // The windows to fade, as they are when the windows' fade begins.
    std::function<std::vector<std::shared_ptr<BlockerWindow>>()> windows;
  };

  // Confirmation 1.5 s, content 1.0 s, windows 1.2 s: about 3.7 s in all, or 2.2 s without the beat.
  static void run(bool confirmBeat, Owner owner, std::function<void()> completion);
};

}  // namespace nocten
