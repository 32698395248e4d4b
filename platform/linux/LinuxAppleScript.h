#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nocten::linux_platform {

// The shell command of `do shell script "…" with administrator privileges`, the string literal read
// as AppleScript reads it; none for any other source.
std::optional<std::string> privilegedShellCommand(std::string_view source);

}  // namespace nocten::linux_platform
