#include "platform/linux/SystemdAgent.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PropertyList.h"

namespace nocten::linux_platform::systemd_agent {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemctl = "/bin/systemctl";

constexpr int kDone = 0;
constexpr int kNoSuchProcess = 3;
constexpr int kNotLoaded = 5;
constexpr int kUsage = 64;
constexpr int kNotKnown = 113;
constexpr int kNoManager = -1;

// launchd starts a job at most once every 10 s and never gives it up: one that ran for 10 s comes
// back at once, one that keeps failing every 10 s. systemd 252 has one fixed restart delay and a
// start limit that gives up, so the limit is off, the delay short, and this step, run before every
// start, waits until 10 s have passed since the previous one. Its record lives in the unit's
// runtime folder; one from before a reboot (later than now) is ignored. Times are /proc/uptime's,
// in hundredths of a second.
constexpr const char* kUptimeNow =
    "f=\"$RUNTIME_DIRECTORY/last-start\"; "
    "read -r up _ </proc/uptime; now=$(( ${up%.*} * 100 + 1${up#*.} - 100 )); ";
constexpr const char* kWaitOutTheLastStart =
    "if [ -r \"$f\" ] && read -r last <\"$f\"; then "
    "w=$(( last + 1000 - now )); "
    "if [ \"$w\" -gt 0 ] && [ \"$w\" -le 1000 ]; then "
    "sleep \"$(( w / 100 )).$(( w % 100 / 10 ))$(( w % 10 ))\"; now=$(( now + w )); "
    "fi; "
    "fi; ";
constexpr const char* kRecordNow = "echo \"$now\" >\"$f\"";

bool fitsUnitName(const std::string& label) {
  if (label.empty() || label.size() > 200) return false;
  for (const unsigned char c : label) {
    if (!std::isalnum(c) && c != ':' && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

bool plainPath(const std::string& path) {
  for (const unsigned char c : path) {
    if (!std::isalnum(c) && c != '/' && c != '.' && c != '_' && c != '-' && c != '+' && c != ' ')
      return false;
  }
  return true;
}

// A path as the whole value of a setting, which systemd takes unquoted: specifiers are escaped, and
// a path the line would not carry back (control characters, a trailing space or backslash that the
// parser trims or joins) is refused.
std::optional<std::string> pathValue(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.back() == '\\' || path.back() == ' ') return std::nullopt;
  std::string out;
  for (const unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    out += c == '%' ? std::string("%%") : std::string(1, static_cast<char>(c));
  }
  return out;
}

// One calendar entry: missing keys are wildcards; 0 and 7 are both Sunday.
std::optional<std::string> calendarEvent(const Value::Dictionary& entry) {
  bool ok = true;
  auto number = [&](const char* key, int low, int high) -> std::optional<int> {
    const auto it = entry.find(key);
    if (it == entry.end()) return std::nullopt;
    const auto* n = it->second.get<std::int64_t>();
    if (!n || *n < low || *n > high) {
      ok = false;
      return std::nullopt;
    }
    return static_cast<int>(*n);
  };
  auto field = [&](const char* key, int low, int high) -> std::string {
    const auto n = number(key, low, high);
    if (!n) return "*";
    char text[4];
    std::snprintf(text, sizeof text, "%02d", *n);
    return text;
  };
  for (const auto& [key, value] : entry) {
    if (key != "Minute" && key != "Hour" && key != "Day" && key != "Weekday" && key != "Month") {
      return std::nullopt;
    }
  }
  static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const auto weekday = number("Weekday", 0, 7);
  std::string event = weekday ? std::string(weekdays[*weekday % 7]) + " " : std::string();
  event += "*-" + field("Month", 1, 12) + "-" + field("Day", 1, 31) + " " + field("Hour", 0, 23) + ":" +
           field("Minute", 0, 59) + ":00";
  if (!ok) return std::nullopt;
  return event;
}

std::optional<std::vector<std::string>> calendarEvents(const Value::Dictionary& agent) {
  const auto it = agent.find("StartCalendarInterval");
  if (it == agent.end()) return std::vector<std::string>{};
  std::vector<const Value::Dictionary*> entries;
  if (const auto* one = it->second.get<Value::Dictionary>()) {
    entries.push_back(one);
  } else if (const auto* many = it->second.get<Value::Array>()) {
    for (const auto& value : *many) {
      const auto* entry = value.get<Value::Dictionary>();
      if (!entry) return std::nullopt;
      entries.push_back(entry);
    }
  } else {
    return std::nullopt;
  }
  std::vector<std::string> events;
  for (const auto* entry : entries) {
    auto event = calendarEvent(*entry);
    if (!event) return std::nullopt;
    events.push_back(*event);
  }
  return events;
}

// KeepAlive as systemd's Restart=; nullopt for conditions it has no counterpart of.
std::optional<std::string> restartPolicy(const Value::Dictionary& agent) {
  const auto it = agent.find("KeepAlive");
  if (it == agent.end()) return "no";
  if (const auto* always = it->second.get<bool>()) return *always ? "always" : "no";
  const auto* conditions = it->second.get<Value::Dictionary>();
  if (!conditions || conditions->size() != 1) return std::nullopt;
  const auto successful = conditions->find("SuccessfulExit");
  if (successful == conditions->end() || !successful->second.is<bool>()) return std::nullopt;
  return *successful->second.get<bool>() ? "on-success" : "on-failure";
}

bool flag(const Value::Dictionary& agent, const char* key) {
  const auto it = agent.find(key);
  const auto* value = it == agent.end() ? nullptr : it->second.get<bool>();
  return value && *value;
}

// StandardOutput=/StandardError=: appended to the agent's file, else discarded as launchd does.
std::optional<std::string> outputSetting(const Value::Dictionary& agent, const char* key) {
  const auto it = agent.find(key);
  if (it == agent.end()) return std::string("null");
  const auto* path = it->second.get<std::string>();
  if (!path) return std::nullopt;
  auto value = pathValue(*path);
  if (!value) return std::nullopt;
  return "append:" + *value;
}

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::string domain() { return "gui/" + std::to_string(::getuid()); }

// "gui/<uid>/<label>" → the label, when it names this user's domain and fits a unit name.
std::optional<std::string> labelOf(const std::string& target) {
  const std::string prefix = domain() + "/";
  if (target.rfind(prefix, 0) != 0) return std::nullopt;
  std::string label = target.substr(prefix.size());
  if (!fitsUnitName(label)) return std::nullopt;
  return label;
}

bool writeFile(const fs::path& path, const std::string& text) {
  const fs::path temporary = path.string() + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

class Manager {
 public:
  explicit Manager(const Runner& run) : run_(run) {}

  int systemctl(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--user", "--no-ask-password", "--quiet"});
    return run_(kSystemctl, arguments);
  }
  // Whether a user manager answers on this session's runtime folder or bus.
  bool answers() const { return systemctl({"show-environment"}) == 0; }

 private:
  const Runner& run_;
};

fs::path unitPath(const std::string& label, const char* suffix) {
  return fs::path(unitDirectory()) / (label + suffix);
}

int bootstrap(const Manager& manager, const std::string& plistPath) {
  if (!manager.answers()) return kNoManager;
  std::ifstream in(plistPath, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto plist = PropertyList::parse(bytes.str());
  const auto* agent = plist ? plist->get<Value::Dictionary>() : nullptr;
  const auto units = agent ? unitsFor(*agent) : std::nullopt;
  if (!units) return kNotLoaded;

  std::error_code ec;
  fs::create_directories(unitDirectory(), ec);
  const std::string service = units->name + ".service";
  const std::string timer = units->name + ".timer";
  if (!writeFile(unitPath(units->name, ".service"), units->service)) return kNotLoaded;
  if (units->timer.empty()) {
    fs::remove(unitPath(units->name, ".timer"), ec);
  } else if (!writeFile(unitPath(units->name, ".timer"), units->timer)) {
    return kNotLoaded;
  }
  if (manager.systemctl({"daemon-reload"}) != 0) return kNotLoaded;
  std::vector<std::string> enable{"enable"};
  if (units->runAtLoad) enable.push_back(service);
  if (!units->timer.empty()) enable.push_back(timer);
  // A unit the user masked refuses to be enabled, as launchd refuses an agent switched off.
  if (enable.size() > 1 && manager.systemctl(enable) != 0) return kNotLoaded;
  // Restarted, so that a changed calendar counts from now even without a bootout first.
  if (!units->timer.empty() && manager.systemctl({"restart", timer}) != 0) return kNotLoaded;
  if (units->runAtLoad && manager.systemctl({"start", "--no-block", service}) != 0) return kNotLoaded;
  return kDone;
}

int bootout(const Manager& manager, const std::string& label) {
  if (!manager.answers()) return kNoManager;
  const std::string service = label + ".service";
  const std::string timer = label + ".timer";
  const fs::path servicePath = unitPath(label, ".service");
  const fs::path timerPath = unitPath(label, ".timer");
  std::error_code ec;
  const bool known = fs::exists(servicePath, ec) || fs::exists(timerPath, ec);
  // The timer first, so that it cannot start the service again while it is being stopped.
  manager.systemctl({"stop", timer});
  manager.systemctl({"stop", service});
  // A lock stopped by its SIGTERM ends with status 1, which the manager would keep as failed.
  manager.systemctl({"reset-failed", service, timer});
  // The restarts' record and the timer's record of its last start.
  manager.systemctl({"clean", "--what=runtime", service});
  manager.systemctl({"clean", "--what=state", timer});
  manager.systemctl({"disable", timer});
  manager.systemctl({"disable", service});
  fs::remove(servicePath, ec);
  fs::remove(timerPath, ec);
  manager.systemctl({"daemon-reload"});
  return known ? kDone : kNoSuchProcess;
}

int print(const Manager& manager, const std::string& label) {
  if (!manager.answers()) return kNoManager;
  std::error_code ec;
  if (!fs::exists(unitPath(label, ".service"), ec)) return kNotKnown;
  // Enabled (or static, for a service without RunAtLoad); disabled or masked is not loaded.
  if (manager.systemctl({"is-enabled", label + ".service"}) != 0) return kNotKnown;
  if (fs::exists(unitPath(label, ".timer"), ec) && manager.systemctl({"is-enabled", label + ".timer"}) != 0) {
    return kNotKnown;
  }
  return kDone;
}

// Where `systemctl --user mask` (and `--runtime`) puts its links to /dev/null.
std::vector<fs::path> maskFolders() {
  std::vector<fs::path> folders;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    folders.emplace_back(fs::path(config) / "systemd/user");
  } else {
    folders.emplace_back(fs::path(homeDirectory()) / ".config/systemd/user");
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    folders.emplace_back(fs::path(runtime) / "systemd/user");
  }
  return folders;
}

bool masked(const std::string& unit) {
  for (const auto& folder : maskFolders()) {
    std::error_code ec;
    const fs::path entry = folder / unit;
    const auto status = fs::symlink_status(entry, ec);
    if (status.type() == fs::file_type::symlink) {
      if (fs::read_symlink(entry, ec) == "/dev/null") return true;
    } else if (status.type() == fs::file_type::regular && fs::file_size(entry, ec) == 0 && !ec) {
      return true;
    }
  }
  return false;
}

}  // namespace

UnitsState unitsState(const std::string& label, const Runner& run) {
  if (!fitsUnitName(label)) return UnitsState::absent;
  const Manager manager(run);
  if (!manager.answers()) return UnitsState::noManager;
  const std::string service = label + ".service";
  const std::string timer = label + ".timer";
  if (masked(service) || masked(timer)) return UnitsState::switchedOff;
  std::error_code ec;
  if (!fs::exists(unitPath(label, ".service"), ec)) return UnitsState::absent;
  // The units are written and enabled together; one left disabled was switched off afterwards.
  if (manager.systemctl({"is-enabled", service}) != 0) return UnitsState::switchedOff;
  if (fs::exists(unitPath(label, ".timer"), ec) && manager.systemctl({"is-enabled", timer}) != 0) {
    return UnitsState::switchedOff;
  }
  return UnitsState::enabled;
}

std::string execWord(std::string_view word) {
  std::string out = "\"";
  for (const unsigned char c : word) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '$':
        out += "$$";
        break;
      case '%':
        out += "%%";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::optional<Units> unitsFor(const Value::Dictionary& agent) {
  const auto labelIt = agent.find("Label");
  const auto* label = labelIt == agent.end() ? nullptr : labelIt->second.get<std::string>();
  if (!label || !fitsUnitName(*label)) return std::nullopt;

  const auto argsIt = agent.find("ProgramArguments");
  const auto* args = argsIt == agent.end() ? nullptr : argsIt->second.get<Value::Array>();
  if (!args || args->empty()) return std::nullopt;
  std::string command;
  for (const auto& arg : *args) {
    const auto* word = arg.get<std::string>();
    // A NUL cannot reach a process; a relative program would leave the choice to a search path.
    if (!word || word->find('\0') != std::string::npos) return std::nullopt;
    if (command.empty()) {
      if (word->empty() || word->front() != '/') return std::nullopt;
      // systemd reads the program's own path by other rules than the arguments (no variables,
      // and quotes, backslashes or control characters refused), so any path but a plain one is
      // handed to a shell that starts it, as an argument.
      if (!plainPath(*word)) command = "/bin/sh -c " + execWord("exec \"$0\" \"$@\"");
    }
    command += (command.empty() ? "" : " ") + execWord(*word);
  }

  const auto events = calendarEvents(agent);
  const auto restart = restartPolicy(agent);
  const auto out = outputSetting(agent, "StandardOutPath");
  const auto err = outputSetting(agent, "StandardErrorPath");
  if (!events || !restart || !out || !err) return std::nullopt;

  Units units;
  units.name = *label;
  units.runAtLoad = flag(agent, "RunAtLoad");

  std::string service;
  service += "# Carries out the LaunchAgent " + *label +
             "; written whenever it is loaded, removed when it is unloaded.\n"
             "[Unit]\n"
             "Description=" +
             *label + "\n";
  if (*restart != "no") service += "StartLimitIntervalSec=0\n";
  service +=
      "\n"
      "[Service]\n"
      "Type=exec\n";
  if (*restart != "no") {
    service += "ExecStartPre=/bin/sh -c " +
               execWord(std::string(kUptimeNow) + kWaitOutTheLastStart + kRecordNow) + "\n";
  }
  service += "ExecStart=" + command + "\n";
  // Taken again once the program runs: on a loaded machine the step above can end well before the
  // program starts, and the 10 s count from the program's start.
  if (*restart != "no")
    service += "ExecStartPost=-/bin/sh -c " + execWord(std::string(kUptimeNow) + kRecordNow) + "\n";
  service += "Restart=" + *restart + "\n";
  if (*restart == "on-failure") {
    // An end by signal is a failure to launchd, where systemd would call these clean.
    service += "RestartForceExitStatus=SIGHUP SIGINT SIGTERM SIGPIPE\n";
  }
  if (*restart != "no") {
    service +=
        "RestartSec=100ms\n"
        "RuntimeDirectory=" +
        *label +
        "\n"
        "RuntimeDirectoryPreserve=restart\n";
  }
  service += "StandardOutput=" + *out + "\n";
  service += "StandardError=" + *err + "\n";
  if (units.runAtLoad) {
    service +=
        "\n"
        "[Install]\n"
        "WantedBy=default.target\n";
  }
  units.service = service;

  if (!events->empty()) {
    std::string timer = "# Starts " + *label +
                        ".service at the LaunchAgent's calendar times.\n"
                        "[Unit]\n"
                        "Description=" +
                        *label +
                        " at its calendar times\n"
                        "\n"
                        "[Timer]\n";
    for (const auto& event : *events) timer += "OnCalendar=" + event + "\n";
    timer +=
        "AccuracySec=1s\n"
        "Persistent=true\n"
        "Unit=" +
        *label +
        ".service\n"
        "\n"
        "[Install]\n"
        "WantedBy=timers.target\n";
    units.timer = timer;
  }
  return units;
}

std::string unitDirectory() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    return std::string(data) + "/systemd/user";
  }
  return homeDirectory() + "/.local/share/systemd/user";
}

int launchctl(const std::vector<std::string>& arguments, const Runner& run) {
  const Manager manager(run);
  if (arguments.size() == 3 && arguments[0] == "bootstrap" && arguments[1] == domain()) {
    return bootstrap(manager, arguments[2]);
  }
  if (arguments.size() == 2 && (arguments[0] == "bootout" || arguments[0] == "print")) {
    const auto label = labelOf(arguments[1]);
    if (!label) return kUsage;
    return arguments[0] == "bootout" ? bootout(manager, *label) : print(manager, *label);
  }
  return kUsage;
}

}  // namespace nocten::linux_platform::systemd_agent
