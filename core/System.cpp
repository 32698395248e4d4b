#include "core/System.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/RunLoop.h"
#include "platform/Platform.h"

namespace nocten {

void print(std::string_view line) { platform().output->line(line); }

void exitProcess(int status) {
  RunLoop::main().drainQueues();
  platform().processExit->exit(status);
}

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

}  // namespace nocten
