#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace nocten::BundleInstall {

// The steps of an install, in order. moveAside and moveIn replace the exchange only where the file
// system cannot exchange two names at once.
enum class Step {
  copy,
  flush,
  checkNew,
  exchange,
  moveAside,
  moveIn,
  checkInstalled,
  swapBack,
  removePrevious
};

// A test seam, asked before each step: an error is taken as that step's failure; `abandon` ends the
// install right there, as a process killed at that moment would, with nothing after it run.
struct Fault {
  std::error_code error;
  bool abandon = false;
};
using FaultHook = std::function<Fault(Step)>;

// Why the bundle's executable did not pass its start-up check, or none when it did.
using SelfCheck = std::function<std::optional<std::string>(const std::string& bundle)>;

// The bundle's executable run with --self-check, its output discarded: it must exit with status 0
// within the deadline (seconds), else it is killed.
std::optional<std::string> runSelfCheck(const std::string& bundle, double deadline);

// The build number of a bundle (its Info.plist's CFBundleVersion), if it has one.
std::optional<std::int64_t> buildOf(const std::string& bundle);

// Why the folder cannot be the app (no executable, no Info.plist, another identifier, another build
// than `build` when one is given), or none when it can.
std::optional<std::string> problemWithBundle(const std::string& bundle, const std::string& identifier,
                                             std::optional<std::int64_t> build);

// The hidden folders beside the app's bundle that an install uses: "swap" holds the new bundle before
// the exchange and the previous one after it; "previous" holds the previous one where two renames
// stand in for the exchange. Both end in ".app", so that a bundle there can run its self-check.
std::string besideTarget(const std::string& target, const char* role);

struct Outcome {
  enum class Kind { installed, refused, failed, rolledBack, abandoned };
  Kind kind;
  std::string message;  // for the log
};

// Replaces the bundle at `target` with the one at `staged`: moved (or, from another file system,
// copied) beside it, flushed to disk, checked, exchanged with the running bundle in one step and
// checked again; the previous bundle is removed only once the new one has passed. A failure at any
// step leaves a working app at the target. The caller holds the staging lock and the night's lock.
Outcome install(const std::string& staged, const std::string& target, std::int64_t build,
                const SelfCheck& selfCheck, const FaultHook& fault = {});

// Whether an install left any folder beside the app's bundle.
bool somethingBeside(const std::string& target);

// What an install that was cut short can leave: no app at the target but one beside it (put back), or
// an app at the target beside a previous one (the one at the target is kept when it passes its
// self-check, else the previous one comes back). Returns the line to log when it did anything. The
// caller holds the staging lock, so that no install is under way.
std::optional<std::string> repair(const std::string& target, const std::string& identifier,
                                  const SelfCheck& selfCheck);

}  // namespace nocten::BundleInstall
