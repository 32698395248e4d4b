#pragma once

#include <optional>
#include <string>

namespace nocten::AppInstaller {

// A path as one word of a shell command, read literally whatever it holds: in single quotes, each
// single quote inside it written as '\''.
std::string shellQuoted(const std::string& path);
// The AppleScript that runs the shell command with administrator privileges.
std::string privilegedScriptSource(const std::string& command);

struct Error {
  std::string domain;
  int code = 0;
  std::string description;
};
inline constexpr int kUserCanceled = -128;

// Runs the shell command as an administrator, who is asked for a password; none when it ran.
std::optional<Error> runAuthorized(const std::string& command);

// Whether the path is an application bundle to copy or delete as a whole: a real folder (no link)
// named `<name>.app` with the bundle's Contents/MacOS inside.
bool isAppBundleFolder(const std::string& path);

// The Applications folder the app is moved to; none when there is none.
std::optional<std::string> applicationsDirectory();
// Whether a path lies inside the local domain's Applications folder (the one the self-repair trusts).
bool isInLocalApplicationsFolder(const std::string& path);

// Whether the app runs from the top level of an Applications folder of any domain.
bool runsFromApplicationsFolder();

// Makes sure the app runs from an Applications folder. True when it does and the launch goes on;
// false once the process has been ended (moved and relaunched, quit, or refused).
bool moveToApplicationsFolderIfNeeded(bool isScheduled);

}  // namespace nocten::AppInstaller
