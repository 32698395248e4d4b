#include "app/AgentManager.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/Config.h"
#include "core/DebugLog.h"
#include "core/FileUtil.h"
#include "core/System.h"
#include "platform/Platform.h"
#include "platform/PropertyList.h"

namespace nocten::AgentManager {

namespace {

constexpr const char* kLaunchctl = "/bin/launchctl";

std::string domain() { return "gui/" + std::to_string(::getuid()); }
std::string serviceTarget() { return domain() + "/" + label; }

int run(const std::vector<std::string>& arguments) {
  return platform().processes->run(kLaunchctl, arguments);
}

}  // namespace

std::string plistPath() { return homeDirectory() + "/Library/LaunchAgents/" + label + ".plist"; }

std::string executablePath() {
  if (auto path = platform().bundle->executablePath()) return *path;
  // The first command-line argument; read from the kernel, since the maintenance flags run before
  // any application object exists to ask.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(cmdline, first, '\0');
  return first;
}

Value::Dictionary plistDictionary(const std::string& executable) {
  Config::ensureLogDirectory();
  const std::string log = Config::stdoutLogPath();
  return Value::Dictionary{
      {"Label", label},
      {"ProgramArguments", Value::Array{executable, "--scheduled"}},
      {"StartCalendarInterval", Value::Dictionary{{"Hour", Config::startHour()}, {"Minute", 0}}},
      {"RunAtLoad", true},
      {"KeepAlive", Value::Dictionary{{"SuccessfulExit", false}}},
      {"StandardOutPath", log},
      {"StandardErrorPath", log},
      {"AssociatedBundleIdentifiers", Value::Array{label}},
  };
}

bool reload() {
  run({"bootout", serviceTarget()});
  const int status = run({"bootstrap", domain(), plistPath()});
  if (status == 0) return true;
  print("AgentManager: bootstrap FAILED (exit " + std::to_string(status) +
        ") — agent NOT loaded, Nocten will not fire tonight");
  DebugLog::shared().append("agent bootstrap FAILED exit=" + std::to_string(status));
  return false;
}

bool install() { return install(executablePath()); }

bool install(const std::string& executable) {
  const Value::Dictionary dict = plistDictionary(executable);
  const std::string path = plistPath();
  // A folder that cannot be made shows in the write's error, which then names the real cause.
  std::string error;
  const bool folder = FileUtil::ensureDirectory(std::filesystem::path(path).parent_path(), &error);
  // A path that XML cannot carry exactly (bytes that are not UTF-8, control characters) is refused
  // here: launchd would read another program than the one we mean, or no agent at all.
  const auto xml = PropertyList::toXml(Value(dict), &error);
  if (!xml) {
    print("AgentManager: failed to serialise plist: " + error);
    return false;
  }
  // Replaced atomically: an interrupted write must not leave launchd a torn agent.
  if (!folder || !FileUtil::writeAtomically(path, *xml, 0644, &error)) {
    print("AgentManager: failed to write plist: " + error);
    return false;
  }
  return reload();
}

bool uninstall() {
  run({"bootout", serviceTarget()});
  std::error_code ec;
  std::filesystem::remove(plistPath(), ec);
  return true;
}

bool isLoaded() { return run({"print", serviceTarget()}) == 0; }

}  // namespace nocten::AgentManager
