// The one script form the app builds, `do shell script "…" with administrator privileges`, read back
// into its shell command and run as root through pkexec.

#include "platform/linux/LinuxAppleScript.h"

#include "platform/linux/LinuxServices.h"

namespace nocten::linux_platform {

namespace {

constexpr std::string_view kPrefix = "do shell script \"";
constexpr std::string_view kSuffix = "\" with administrator privileges";

constexpr const char* kPkexec = "/usr/bin/pkexec";
// pkexec's status when the user dismissed its prompt.
constexpr int kDismissed = 126;
constexpr int kUserCanceled = -128;

class PkexecAppleScript final : public AppleScript {
 public:
  bool compiles(const std::string& source) override { return privilegedShellCommand(source).has_value(); }

  std::optional<Error> execute(const std::string& source) override {
    const auto command = privilegedShellCommand(source);
    if (!command) return Error{Value(-2740), Value("The script is not one this system can run.")};
    std::string errorOutput;
    const int status = runTool(kPkexec, {"/bin/sh", "-c", *command}, &errorOutput);
    if (status == 0) return std::nullopt;
    if (status == kDismissed) return Error{Value(kUserCanceled), Value("User canceled.")};
    if (status < 0) return Error{std::nullopt, Value("The administrator prompt (pkexec) cannot be started.")};
    // As `do shell script` reports a failed command: its status, and what it wrote to standard error.
    while (!errorOutput.empty() && (errorOutput.back() == '\n' || errorOutput.back() == ' ')) {
      errorOutput.pop_back();
    }
    Error error{Value(status), std::nullopt};
    if (!errorOutput.empty()) error.message = Value(errorOutput);
    return error;
  }
};

}  // namespace

std::optional<std::string> privilegedShellCommand(std::string_view source) {
  if (source.size() < kPrefix.size() + kSuffix.size() || source.substr(0, kPrefix.size()) != kPrefix ||
      source.substr(source.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  const std::string_view literal =
      source.substr(kPrefix.size(), source.size() - kPrefix.size() - kSuffix.size());
  std::string command;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    // A bare quote would end the string before the suffix: not this form.
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      command += c;
      continue;
    }
    if (++i == literal.size()) return std::nullopt;
    switch (literal[i]) {
      case '\\':
        command += '\\';
        break;
      case '"':
        command += '"';
        break;
      case 'n':
        command += '\n';
        break;
      case 'r':
        command += '\r';
        break;
      case 't':
        command += '\t';
        break;
      default:
        // AppleScript knows no other escape.
        return std::nullopt;
    }
  }
  return command;
}

std::unique_ptr<AppleScript> makeAppleScript() { return std::make_unique<PkexecAppleScript>(); }

}  // namespace nocten::linux_platform
