#include "app/Uninstall.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "app/AgentManager.h"
#include "app/AppInstaller.h"
#include "core/AppSupport.h"
#include "core/Config.h"
#include "core/DebugLog.h"
#include "core/RunLoop.h"
#include "core/System.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"

namespace nocten::Uninstall {

namespace {

namespace fs = std::filesystem;

bool present(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// The bundle goes directly where this user may delete it, else through an administrator. A path
// that is no app bundle (an executable run from a plain folder) is left alone: its folder may hold
// anything.
void removeBundle(const std::string& bundle) {
  if (!AppInstaller::isAppBundleFolder(bundle)) return;
  if (platform().fileOperations->isDeletable(bundle)) {
    platform().fileOperations->removeItem(bundle);
  } else {
    AppInstaller::runAuthorized("rm -rf " + AppInstaller::shellQuoted(bundle));
  }
}

// The folders of ~/Library that the app made on a system that has none of its own; only empty ones.
void removeEmptyLibraryFolders() {
  const fs::path library = fs::path(homeDirectory()) / "Library";
  for (const char* folder : {"LaunchAgents", "Preferences", "Application Support", "Logs"}) {
    ::rmdir((library / folder).c_str());
  }
  ::rmdir(library.c_str());
}

}  // namespace

void confirmUninstall() {
  auto& alerts = *platform().alerts;
  const int answer = alerts.runModal(Alerts::Alert{
      Alerts::Style::warning,
      "Uninstall Nocten?",
      "This removes Nocten from your Mac completely: the scheduled blocker, the app, and everything it saved "
      "— your settings, your lock hour and your answers from the introduction, the night records and the "
      "logs.",
      {"Uninstall", "Cancel"}});
  if (answer != 0) return;
  if (Config::blockingEnabled() && Config::isBlockingNow(RunLoop::main().now())) return;

  const std::string bundle = platform().bundle->bundlePath();
  const std::vector<std::string> items{AgentManager::plistPath(), UserDefaults::standard().path(),
                                       AppSupport::directory(), Config::logDirectory(), bundle};

  AgentManager::uninstall();
  // Nothing may write a log line into the folder once it is gone; switched off before the settings
  // go, so that the switch's own write goes with them.
  DebugLog::shared().setEnabled(false);
  auto& defaults = UserDefaults::standard();
  defaults.removeDomain();
  defaults.synchronize();
  RunLoop::main().drainQueues();
  auto& files = *platform().fileOperations;
  files.removeItem(AppSupport::directory());
  files.removeItem(Config::logDirectory());
  removeBundle(bundle);
  removeEmptyLibraryFolders();

  // Whatever stayed is named: a cancelled administrator prompt leaves the app in place.
  std::vector<std::string> stayed;
  for (const auto& item : items) {
    if (present(item)) stayed.push_back(item);
  }
  if (stayed.empty()) {
    alerts.runModal(Alerts::Alert{
        Alerts::Style::warning, "Nocten uninstalled", "Nocten has been removed from your Mac.", {}});
  } else {
    std::string list;
    for (const auto& item : stayed) list += "\n" + item;
    alerts.runModal(
        Alerts::Alert{Alerts::Style::warning,
                      "Nocten was not removed completely",
                      "These are still on your Mac:\n" + list +
                          "\n\nEverything else Nocten installed or saved has been removed. You can "
                          "move what is left to the Trash yourself.",
                      {}});
  }
  exitProcess(0);
}

}  // namespace nocten::Uninstall
