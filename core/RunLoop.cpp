#include "core/RunLoop.h"

#include <cassert>

namespace nocten {

namespace {
RunLoop* mainLoop = nullptr;
}

RunLoop& RunLoop::main() {
  assert(mainLoop && "no run loop installed");
  return *mainLoop;
}

void RunLoop::install(RunLoop* loop) { mainLoop = loop; }

void OwnedTimer::start(double interval, std::function<void()> action) {
  stop();
  timer_ = RunLoop::main().schedule(interval, true, std::move(action));
}

}  // namespace nocten
