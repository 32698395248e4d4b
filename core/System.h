#pragma once

#include <string>
#include <string_view>

namespace nocten {

// One line on standard output (the nightly log).
void print(std::string_view line);

// Lets the serial queues finish what they were given (bounded), then ends the process. Under a
// test double the call returns: callers return right after it.
void exitProcess(int status);

// The user's home directory ($HOME, else the password database).
std::string homeDirectory();

}  // namespace nocten
