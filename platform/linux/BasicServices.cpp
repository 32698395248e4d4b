// Output, exit, bundle, Accessibility trust and processes: what the entry needs before the
// application object exists.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/PropertyList.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/SystemdAgent.h"
#include "platform/linux/WaylandSession.h"
#include "platform/linux/X11.h"

extern char** environ;

namespace nocten::linux_platform {

namespace {

class StdoutOutput final : public Output {
 public:
  void line(std::string_view text) override {
    std::string bytes(text);
    bytes.push_back('\n');
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }
};

class RealExit final : public ProcessExit {
 public:
  void exit(int status) override {
    std::fflush(stdout);
    std::fflush(stderr);
    // Without a window manager nothing else gives the application that had it its focus back.
    restoreFocusBeforeExit();
    // No destructors: the windows and the keyboard grab go with the X connection, and nothing of
    // ours holds unwritten state once the queues are drained.
    ::_exit(status);
  }
};

std::string executableOnDisk() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

class AppBundle final : public Bundle {
 public:
  AppBundle() : executable_(executableOnDisk()) {
    const std::filesystem::path exe(executable_);
    const auto macos = exe.parent_path();
    const auto contents = macos.parent_path();
    const auto bundle = contents.parent_path();
    if (macos.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app") {
      bundlePath_ = bundle.string();
      infoPath_ = (contents / "Info.plist").string();
    } else {
      bundlePath_ = macos.string();
    }
  }

  std::string bundlePath() const override { return bundlePath_; }
  std::optional<std::string> executablePath() const override {
    if (executable_.empty()) return std::nullopt;
    return executable_;
  }
  const Value::Dictionary& infoDictionary() const override {
    std::call_once(loaded_, [this] {
      if (infoPath_.empty()) return;
      std::FILE* file = std::fopen(infoPath_.c_str(), "rb");
      if (!file) return;
      std::string bytes;
      char buffer[8192];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
      std::fclose(file);
      if (auto value = PropertyList::parse(bytes)) {
        if (const auto* dict = value->get<Value::Dictionary>()) info_ = *dict;
      }
    });
    return info_;
  }

 private:
  std::string executable_;
  std::string bundlePath_;
  std::string infoPath_;
  mutable std::once_flag loaded_;
  mutable Value::Dictionary info_;
};

// The keyboard can only be taken where the lock's windows can be seen: once the application runs on
// a platform other than X11 (offscreen, because no display was there at start), a display that
// appears later must not let a night grab the keyboard behind windows nobody sees. Nor can it be
// taken in a Wayland session, whatever the X server says to an X11 grab.
class DisplayTrust final : public Accessibility {
 public:
  bool isProcessTrusted() override {
    if (!waylandEvidence(currentSessionSigns()).empty()) return false;
    // Once Qt runs on X11, its own connection is the display: were the server to go, Qt would end
    // the process.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      return QGuiApplication::platformName() == QLatin1String("xcb");
    }
    return displayReachable();
  }

  std::optional<Cause> untrustedCause() override {
    const auto evidence = waylandEvidence(currentSessionSigns());
    if (evidence.empty()) return std::nullopt;
    std::string seen;
    for (const auto& sign : evidence) seen += (seen.empty() ? "" : ", ") + sign;
    return Cause{
        "This is a Wayland session, which an X11 program cannot lock: the compositor gives the keys to "
        "its own windows past any X11 grab. To let Nocten lock the screen, choose an X11 session at login.",
        "Wayland session (" + seen +
            "): an X11 program cannot lock it; an X11 session can be chosen at login"};
  }
};

class SpawnedProcesses final : public Processes {
 public:
  int run(const std::string& path, const std::vector<std::string>& arguments) override {
    // Without launchd, its verbs go to the user's systemd manager.
    std::error_code ec;
    if (path == "/bin/launchctl" && !std::filesystem::exists(resolveTool(path), ec)) {
      return systemd_agent::launchctl(
          arguments, [](const std::string& tool, const auto& args) { return runTool(tool, args); });
    }
    return runTool(path, arguments);
  }
};

}  // namespace

std::string resolveTool(const std::string& path) {
  const std::string root = systemRoot();
  if (root == "/" || root.empty()) return path;
  return (std::filesystem::path(root) / std::filesystem::path(path).relative_path()).string();
}

int runTool(const std::string& path, const std::vector<std::string>& arguments, std::string* errorOutput) {
  const std::string resolved = resolveTool(path);
  std::vector<std::string> args{resolved};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int errorPipe[2] = {-1, -1};
  if (errorOutput && ::pipe2(errorPipe, O_CLOEXEC) != 0) return -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (errorOutput) {
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }

  // The app blocks the signals it reads through signalfd; the tool gets the usual ones back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, resolved.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (errorOutput) {
    ::close(errorPipe[1]);
    if (spawned == 0) {
      // Kept to its last part: the reason a tool gives comes at the end.
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(errorPipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        errorOutput->append(buffer, static_cast<std::size_t>(n));
        if (errorOutput->size() > 65536) errorOutput->erase(0, errorOutput->size() - 65536);
      }
    }
    ::close(errorPipe[0]);
  }
  if (spawned != 0) return -1;

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return -1;
}

std::string systemRoot() {
  const char* root = std::getenv("NOCTEN_SYSTEM_ROOT");
  return root && *root ? root : "/";
}

std::unique_ptr<Output> makeOutput() { return std::make_unique<StdoutOutput>(); }
std::unique_ptr<ProcessExit> makeProcessExit() { return std::make_unique<RealExit>(); }
std::unique_ptr<Bundle> makeBundle() { return std::make_unique<AppBundle>(); }
std::unique_ptr<Accessibility> makeAccessibility() { return std::make_unique<DisplayTrust>(); }
std::unique_ptr<Processes> makeProcesses() { return std::make_unique<SpawnedProcesses>(); }

}  // namespace nocten::linux_platform
