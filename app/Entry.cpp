#include "app/Entry.h"

#include <algorithm>

#include "app/AgentManager.h"
#include "core/Config.h"
#include "core/FileUtil.h"
#include "core/System.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"

namespace nocten::Entry {

namespace {

bool has(const std::vector<std::string>& args, const char* flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

}  // namespace

bool runMaintenanceFlag(const std::vector<std::string>& args) {
  if (has(args, "--setup")) {
    auto& defaults = UserDefaults::standard();
    std::string error;
    // Without onboardingComplete the agent's nights would end at once: nothing is installed.
    if (!defaults.set("onboardingComplete", true, &error)) {
      print("Settings not saved: " + error);
      print("Setup FAILED — agent not installed.");
      exitProcess(1);
      return true;
    }
    defaults.synchronize();
    const bool installed = AgentManager::install();
    print(installed ? "Setup complete — agent installed." : "Setup FAILED — agent not installed.");
    exitProcess(installed ? 0 : 1);
    return true;
  }
  if (has(args, "--uninstall")) {
    AgentManager::uninstall();
    auto& defaults = UserDefaults::standard();
    std::string error;
    if (!defaults.set("onboardingComplete", false, &error)) {
      print("Settings not saved: " + error);
      print("Agent uninstalled, onboarding NOT reset.");
      exitProcess(1);
      return true;
    }
    defaults.synchronize();
    print("Agent uninstalled, onboarding reset.");
    exitProcess(0);
    return true;
  }
  if (has(args, "--check-ax")) {
    const bool trusted = platform().accessibility->isProcessTrusted();
    Config::ensureLogDirectory();
    const std::string text =
        std::string(trusted ? "TRUSTED" : "not trusted") + " " + platform().bundle->bundlePath() + "\n";
    FileUtil::writeAtomically(Config::logDirectory() + "/ax-probe.txt", text, 0644);
    print(trusted ? "AX: TRUSTED" : "AX: not trusted");
    exitProcess(trusted ? 0 : 1);
    return true;
  }
  if (has(args, "--self-check")) {
    // Run by the updater on a new build before it keeps it: by now the executable has started, its
    // libraries have loaded and the platform is up; it must also read its own bundle.
    const auto& info = platform().bundle->infoDictionary();
    const auto it = info.find("CFBundleVersion");
    const auto* build = it == info.end() ? nullptr : it->second.get<std::string>();
    exitProcess(build && !build->empty() ? 0 : 1);
    return true;
  }
  return false;
}

std::vector<std::string> argumentsForQt(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == 0 || args[i] == "--setup" || args[i] == "--uninstall" || args[i] == "--check-ax" ||
        args[i] == "--scheduled") {
      kept.push_back(args[i]);
    }
  }
  return kept;
}

}  // namespace nocten::Entry
