#pragma once

// launchd's part for a per-user agent, carried out by the user's systemd manager: the agent's
// property list becomes a service and a timer named after its label.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace nocten::linux_platform::systemd_agent {

struct Units {
  std::string name;     // the label; the units are <name>.service and <name>.timer
  std::string service;  // unit file texts; timer is empty when the agent has no calendar
  std::string timer;
  bool runAtLoad = false;
};

// The units that carry out an agent; nullopt when the property list asks for what they cannot
// express (a label unfit for a unit name, no absolute program, a calendar out of range, ...).
std::optional<Units> unitsFor(const Value::Dictionary& agent);

// One word of a unit's command line that systemd reads back as exactly these bytes: no specifier,
// variable, separator or escape in it takes effect.
std::string execWord(std::string_view word);

// Where the units are written: $XDG_DATA_HOME/systemd/user, else ~/.local/share/systemd/user, so
// that the user can still mask or override them in ~/.config.
std::string unitDirectory();

// Runs a system tool with its output discarded and returns its status (-1: not started).
using Runner = std::function<int(const std::string& tool, const std::vector<std::string>& arguments)>;

// `bootstrap gui/<uid> <plist>`, `bootout gui/<uid>/<label>` and `print gui/<uid>/<label>` on the
// user's manager, through systemctl. Statuses as launchctl's: 0 done, 3 nothing to boot out,
// 5 not loaded, 64 not understood, 113 not known; -1 when no user manager answers.
int launchctl(const std::vector<std::string>& arguments, const Runner& run);

// Whether the user lets the agent's units run: `switchedOff` once they disabled or masked one of
// them, `absent` while no unit of the agent is there.
enum class UnitsState { absent, enabled, switchedOff, noManager };
UnitsState unitsState(const std::string& label, const Runner& run);

}  // namespace nocten::linux_platform::systemd_agent
