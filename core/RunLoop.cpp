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

}  // namespace nocten
