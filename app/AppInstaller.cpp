#include "app/AppInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "app/AgentManager.h"
#include "core/RunLoop.h"
#include "core/System.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"

namespace nocten::AppInstaller {

namespace {

namespace fs = std::filesystem;
using Domain = FileOperations::Domain;

// Paths compared as the system sees them: the executable's path is the kernel's, with every link
// resolved, so the folders are resolved too.
std::string standardized(const std::string& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
  if (ec) resolved = fs::path(path).lexically_normal();
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string bundlePath() { return platform().bundle->bundlePath(); }

}  // namespace

bool runsFromApplicationsFolder() {
  const std::string container = standardized(fs::path(standardized(bundlePath())).parent_path().string());
  for (const Domain domain : {Domain::user, Domain::local, Domain::network, Domain::system}) {
    for (const auto& folder : platform().fileOperations->applicationsDirectories(domain)) {
      if (standardized(folder) == container) return true;
    }
  }
  return false;
}

namespace {

bool isRunningFromDMG() {
  const std::string path = bundlePath();
  auto& files = *platform().fileOperations;
  for (const auto& folder : files.volumeMountFolders()) {
    if (path.rfind(folder + "/", 0) == 0) return files.volumeIsReadOnly(path).value_or(false);
  }
  return false;
}

bool isAppRunning(const std::string& location) {
  const std::string wanted = standardized(location);
  for (const auto& running : platform().workspace->runningApplicationBundlePaths()) {
    if (standardized(running) == wanted) return true;
  }
  return false;
}

// The copy's own executable, of the same name as this one.
std::string executableIn(const std::string& bundle) {
  const auto own = platform().bundle->executablePath();
  const std::string name = own ? fs::path(*own).filename().string() : "Nocten";
  return (fs::path(bundle) / "Contents/MacOS" / name).string();
}

// Starts the copy once this process has ended, then ends it. The copy is started by its own
// executable: a program named `open` on Linux is no launcher of bundles. A windowed copy that runs
// already takes the start as a reopen and comes to the front.
void relaunch(const std::string& path) {
  const std::string script = "(while /bin/kill -0 " + std::to_string(::getpid()) +
                             " >/dev/null 2>&1; do /bin/sleep 0.1; done; " + shellQuoted(executableIn(path)) +
                             ") &";
  platform().processes->run("/bin/sh", {"-c", script});
  exitProcess(0);
}

void alert(Alerts::Style style, std::string message, std::string informativeText,
           std::vector<std::string> buttons = {}) {
  platform().alerts->runModal(
      Alerts::Alert{style, std::move(message), std::move(informativeText), std::move(buttons)});
}

bool fail(const Error& error) {
  // A cancelled administrator prompt is the user's answer, not a failure.
  if (error.code == kUserCanceled) {
    exitProcess(0);
    return false;
  }
  alert(Alerts::Style::critical, "Installation Error",
        "Could not move Nocten to Applications: " + error.description);
  exitProcess(1);
  return false;
}

bool finish(const std::string& destination) {
  // Linux marks no download as quarantined, so nothing keeps the copy from running: there is no
  // mark to strip.
  if (UserDefaults::standard().boolForKey("onboardingComplete"))
    AgentManager::install(executableIn(destination));
  relaunch(destination);
  return false;
}

bool privileged(const std::string& source, const std::string& destination) {
  const std::string command = "rm -rf " + shellQuoted(destination) + " && cp -pR " + shellQuoted(source) +
                              " " + shellQuoted(destination);
  if (const auto error = runAuthorized(command)) return fail(*error);
  return finish(destination);
}

bool open(const std::string& destination) {
  relaunch(destination);
  return false;
}

bool realFolder(const fs::path& path) {
  struct stat item {};
  return ::lstat(path.c_str(), &item) == 0 && S_ISDIR(item.st_mode);
}

}  // namespace

bool isAppBundleFolder(const std::string& path) {
  fs::path bundle = fs::path(path).lexically_normal();
  if (!bundle.has_filename()) bundle = bundle.parent_path();
  return bundle.is_absolute() && bundle.extension() == ".app" && bundle.stem() != "" && realFolder(bundle) &&
         realFolder(bundle / "Contents") && realFolder(bundle / "Contents/MacOS");
}

std::string shellQuoted(const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string privilegedScriptSource(const std::string& command) {
  std::string escaped;
  for (const char c : command) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '"') {
      escaped += "\\\"";
    } else {
      escaped += c;
    }
  }
  return "do shell script \"" + escaped + "\" with administrator privileges";
}

std::optional<Error> runAuthorized(const std::string& command) {
  const std::string source = privilegedScriptSource(command);
  auto& scripts = *platform().appleScript;
  if (!scripts.compiles(source)) return Error{"AppInstaller", 1, "Failed to create install script"};
  const auto reported = scripts.execute(source);
  if (!reported) return std::nullopt;
  const std::int64_t* number = reported->number ? reported->number->get<std::int64_t>() : nullptr;
  const std::string* message = reported->message ? reported->message->get<std::string>() : nullptr;
  return Error{"AppInstaller", number ? static_cast<int>(*number) : -1,
               message ? *message : "Install failed"};
}

std::optional<std::string> applicationsDirectory() {
  auto& files = *platform().fileOperations;
  std::error_code ec;
  for (const auto& folder : files.applicationsDirectories(Domain::local)) {
    if (fs::is_directory(folder, ec)) return folder;
  }
  // Linux systems have no /Applications of their own; where there is none, the user's folder takes
  // its place, made when missing.
  for (const auto& folder : files.applicationsDirectories(Domain::user)) {
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder, ec)) return folder;
  }
  return std::nullopt;
}

bool isInLocalApplicationsFolder(const std::string& path) {
  for (const auto& folder : platform().fileOperations->applicationsDirectories(Domain::local)) {
    const std::string prefix = standardized(folder) + "/";
    if (standardized(path).rfind(prefix, 0) == 0) return true;
  }
  return false;
}

bool moveToApplicationsFolderIfNeeded(bool isScheduled) {
  if (runsFromApplicationsFolder()) return true;
  if (isScheduled) {
    print("ERROR: Nocten launched --scheduled from " + bundlePath() + ", not /Applications.");
    exitProcess(0);
    return false;
  }

  auto& app = *platform().application;
  app.setActivationPolicy(Application::ActivationPolicy::regular);
  RunLoop::main().runFor(0.3);
  app.activate(true);
  RunLoop::main().runFor(0.1);

  const std::string text =
      isRunningFromDMG() ? "Nocten is running from a disk image. It needs to be in your Applications folder "
                           "to work properly.\n\nAfter moving, you can eject the disk image."
                         : "Nocten needs to be in your Applications folder to work properly.";
  const int answer = platform().alerts->runModal(Alerts::Alert{
      Alerts::Style::informational, "Move Nocten to Applications", text, {"Move to Applications", "Quit"}});
  if (answer != 0) {
    exitProcess(0);
    return false;
  }

  const std::string source = bundlePath();
  // An executable run from a plain folder would have that whole folder copied.
  if (!isAppBundleFolder(source)) {
    return fail({"AppInstaller", -1, "“" + source + "” is not an application bundle."});
  }
  const std::string name = fs::path(standardized(source)).filename().string();
  const auto folder = applicationsDirectory();
  if (!folder) {
    alert(Alerts::Style::critical, "Installation Error", "Could not find the Applications folder.");
    exitProcess(1);
    return false;
  }

  auto& files = *platform().fileOperations;
  const std::string destination = (fs::path(*folder) / name).string();
  std::error_code ec;
  const bool exists = fs::symlink_status(destination, ec).type() != fs::file_type::not_found;
  if (files.isWritable(*folder)) {
    if (exists) {
      const bool destinationWritable = files.isWritable(destination);
      if (isAppRunning(destination)) return open(destination);
      if (!destinationWritable) return privileged(source, destination);
      std::string reason;
      if (!files.moveToTrash(destination, &reason)) return fail({"AppInstaller", -1, reason});
    }
    std::string reason;
    if (!files.copyItem(source, destination, &reason)) return fail({"AppInstaller", -1, reason});
    return finish(destination);
  }
  if (exists && isAppRunning(destination)) return open(destination);
  return privileged(source, destination);
}

}  // namespace nocten::AppInstaller
