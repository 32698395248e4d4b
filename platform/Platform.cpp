#include "platform/Platform.h"

#include <cassert>

namespace nocten {

namespace {
Platform* installed = nullptr;
}

Platform& Platform::current() {
  assert(installed && "no platform context installed");
  return *installed;
}

void Platform::install(Platform* platform) { installed = platform; }

}  // namespace nocten
