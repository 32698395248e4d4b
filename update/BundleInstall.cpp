#include "update/BundleInstall.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "core/FileUtil.h"
#include "platform/PropertyList.h"

extern char** environ;

namespace nocten::BundleInstall {

namespace fs = std::filesystem;

std::string besideTarget(const std::string& target, const char* role) {
  const fs::path path(target);
  return (path.parent_path() / ("." + path.stem().string() + "-" + role + ".app")).string();
}

namespace {

std::string infoString(const Value::Dictionary& info, const char* key) {
  const auto it = info.find(key);
  const auto* text = it == info.end() ? nullptr : it->second.get<std::string>();
  return text ? *text : std::string();
}

std::optional<Value::Dictionary> readInfo(const std::string& bundle) {
  const std::string path = bundle + "/Contents/Info.plist";
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::regular) return std::nullopt;
  const auto bytes = FileUtil::readFile(path, 1024 * 1024);
  const auto parsed = bytes ? PropertyList::parse(*bytes) : std::nullopt;
  const auto* info = parsed ? parsed->get<Value::Dictionary>() : nullptr;
  if (!info) return std::nullopt;
  return *info;
}

std::optional<std::int64_t> buildNumber(const std::string& text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code renamePath(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
}

// Both names stay taken throughout: there is no moment without an app at either.
std::error_code exchangePaths(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? std::error_code()
                                                                                     : lastError();
}

bool exchangeUnsupported(const std::error_code& ec) {
  return ec == std::errc::invalid_argument || ec == std::errc::function_not_supported ||
         ec == std::errc::not_supported || ec == std::errc::operation_not_supported;
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Exchanges two folders; where the file system cannot, through a third name, the target's folder
// going aside first, so that a failure on the way can put it back.
std::error_code swapFolders(const std::string& other, const std::string& target) {
  std::error_code ec = exchangePaths(other, target);
  if (!ec || !exchangeUnsupported(ec)) return ec;
  const std::string aside = besideTarget(target, "failed");
  removeTree(aside);
  if ((ec = renamePath(target, aside))) return ec;
  if ((ec = renamePath(other, target))) {
    renamePath(aside, target);
    return ec;
  }
  return renamePath(aside, other);
}

std::error_code syncPath(const fs::path& path, bool folder) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return lastError();
  const std::error_code ec = ::fsync(fd) == 0 ? std::error_code() : lastError();
  ::close(fd);
  return ec;
}

// Every file and folder of the tree on disk, the tree's own folder last.
std::error_code syncTree(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto type = it->symlink_status(ec).type();
    if (ec) break;
    if (type == fs::file_type::regular || type == fs::file_type::directory) {
      if ((ec = syncPath(it->path(), type == fs::file_type::directory))) break;
    }
  }
  return ec ? ec : syncPath(root, true);
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Where an ELF executable says its parts lie must be inside the file: a cut-short one may well start,
// and die only when it first reaches a missing page, hours later, at night.
template <typename Header, typename ProgramHeader>
bool elfWithin(int fd, std::uint64_t size) {
  Header header;
  if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  const auto within = [&](std::uint64_t offset, std::uint64_t length) {
    return offset <= size && length <= size - offset;
  };
  const std::uint64_t programs = std::uint64_t{header.e_phnum} * header.e_phentsize;
  const std::uint64_t sections = std::uint64_t{header.e_shnum} * header.e_shentsize;
  if (header.e_phentsize != sizeof(ProgramHeader) || !within(header.e_phoff, programs) ||
      !within(header.e_shoff, sections)) {
    return false;
  }
  for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
    ProgramHeader program;
    const auto offset = static_cast<off_t>(header.e_phoff + i * sizeof program);
    if (::pread(fd, &program, sizeof program, offset) != static_cast<ssize_t>(sizeof program)) return false;
    if (program.p_type == PT_LOAD && !within(program.p_offset, program.p_filesz)) return false;
  }
  return true;
}

std::optional<std::string> executableCutShort(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::string("the executable cannot be read");
  struct stat st {};
  unsigned char ident[EI_NIDENT] = {};
  const bool read = ::fstat(fd, &st) == 0 && ::pread(fd, ident, sizeof ident, 0) >= 0;
  bool whole = true;
  if (read && std::memcmp(ident, ELFMAG, SELFMAG) == 0) {  // else a script
    const auto size = static_cast<std::uint64_t>(st.st_size);
    whole = ident[EI_CLASS] == ELFCLASS32 ? elfWithin<Elf32_Ehdr, Elf32_Phdr>(fd, size)
                                          : elfWithin<Elf64_Ehdr, Elf64_Phdr>(fd, size);
  }
  ::close(fd);
  if (!read) return std::string("the executable cannot be read");
  if (!whole) return "the executable is cut short (" + std::to_string(st.st_size) + " bytes)";
  return std::nullopt;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "it was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
           ::strsignal(WTERMSIG(status)) + ")";
  }
  return "it ended with status " + std::to_string(status);
}

}  // namespace

std::optional<std::string> runSelfCheck(const std::string& bundle, double deadline) {
  const std::string executable = bundle + "/Contents/MacOS/Nocten";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = executable;
  std::string flag = "--self-check";
  char* argv[] = {path.data(), flag.data(), nullptr};
  // The app blocks the signals it reads itself; the check starts as any program would.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return std::string("it could not be started: ") + std::strerror(spawned);

  // Waited for in small steps: a check that hangs is killed at the deadline.
  constexpr long kStepNs = 5'000'000;
  const long steps = static_cast<long>(deadline * 1e9 / kStepNs) + 1;
  int status = 0;
  for (long step = 0; step < steps; ++step) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status == 0 ? std::nullopt : std::optional(describeStatus(status));
    if (done < 0 && errno != EINTR) return std::string("it could not be waited for");
    const timespec pause{0, kStepNs};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  char limit[32];
  std::snprintf(limit, sizeof limit, "%g", deadline);
  return std::string("it did not finish its self-check within ") + limit + " s";
}

std::optional<std::int64_t> buildOf(const std::string& bundle) {
  const auto info = readInfo(bundle);
  return info ? buildNumber(infoString(*info, "CFBundleVersion")) : std::nullopt;
}

std::optional<std::string> problemWithBundle(const std::string& bundle, const std::string& identifier,
                                             std::optional<std::int64_t> build) {
  std::error_code ec;
  if (!isFolder(bundle)) return "no " + nameOf(bundle);
  const auto executable = fs::symlink_status(bundle + "/Contents/MacOS/Nocten", ec);
  if (executable.type() != fs::file_type::regular ||
      (executable.permissions() & fs::perms::owner_exec) == fs::perms::none) {
    return std::string("no executable in the bundle");
  }
  if (auto cut = executableCutShort(bundle + "/Contents/MacOS/Nocten")) return cut;
  const auto info = readInfo(bundle);
  if (!info) return std::string("no Info.plist in the bundle");
  if (infoString(*info, "CFBundleIdentifier") != identifier) return std::string("another bundle identifier");
  const auto found = buildNumber(infoString(*info, "CFBundleVersion"));
  if (!found) return std::string("no build number in the bundle");
  if (build && found != build) return std::string("not the announced build");
  return std::nullopt;
}

Outcome install(const std::string& staged, const std::string& target, std::int64_t build,
                const SelfCheck& selfCheck, const FaultHook& faultAt) {
  using Kind = Outcome::Kind;
  const std::string parent = fs::path(target).parent_path().string();
  const std::string swap = besideTarget(target, "swap");
  const std::string previous = besideTarget(target, "previous");
  const std::string buildName = "build " + std::to_string(build);
  // Left by an install cut short; repair() has had its say before this one began.
  removeTree(swap);
  removeTree(previous);

  Fault fault;
  const auto ask = [&](Step step) {
    fault = faultAt ? faultAt(step) : Fault{};
    return fault.abandon;
  };
  const Outcome abandoned{Kind::abandoned, {}};
  const auto failed = [&](const std::string& step, const std::error_code& ec) {
    removeTree(swap);
    return Outcome{Kind::failed, "install failed: " + step + ": " + ec.message()};
  };

  // Beside the running bundle first, on its file system, so that the exchange is one rename. A copy
  // from another file system leaves the staged bundle where it is until the copy is whole.
  if (ask(Step::copy)) return abandoned;
  std::error_code ec = fault.error ? fault.error : renamePath(staged, swap);
  if (ec == std::errc::cross_device_link) {
    ec.clear();
    fs::copy(staged, swap, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  }
  if (ec) return failed("moving the update beside the app", ec);

  if (ask(Step::flush)) return abandoned;
  ec = fault.error ? fault.error : syncTree(swap);
  if (!ec) ec = syncPath(parent, true);
  if (ec) return failed("writing the update to disk", ec);

  if (ask(Step::checkNew)) return abandoned;
  if (const auto why = fault.error ? std::optional(fault.error.message()) : selfCheck(swap)) {
    removeTree(swap);
    return {Kind::refused, buildName + " refused: it does not start: " + *why};
  }

  if (ask(Step::exchange)) return abandoned;
  ec = fault.error ? fault.error : exchangePaths(swap, target);
  std::string old = swap;  // where the previous bundle is once the new one is in
  if (ec && !exchangeUnsupported(ec)) return failed("swapping the update in", ec);
  if (ec) {
    // Two renames, with a moment between them in which the app is beside its place; repair() puts
    // it back should the process end there.
    if (ask(Step::moveAside)) return abandoned;
    if ((ec = fault.error ? fault.error : renamePath(target, previous)))
      return failed("moving the app aside", ec);
    if (ask(Step::moveIn)) return abandoned;
    if ((ec = fault.error ? fault.error : renamePath(swap, target))) {
      const bool restored = !renamePath(previous, target);
      return failed(
          restored ? "moving the update in" : "moving the update in (the app is left at " + previous + ")",
          ec);
    }
    old = previous;
  }
  syncPath(parent, true);

  if (ask(Step::checkInstalled)) return abandoned;
  if (const auto why = fault.error ? std::optional(fault.error.message()) : selfCheck(target)) {
    if (ask(Step::swapBack)) return abandoned;
    ec = fault.error ? fault.error : swapFolders(old, target);
    if (ec) {
      return {Kind::failed, buildName + " does not start (" + *why +
                                ") and the previous app could not be put back: it is at " + old + ": " +
                                ec.message()};
    }
    syncPath(parent, true);
    removeTree(old);
    return {Kind::rolledBack, buildName + " does not start (" + *why + "); the previous app is back"};
  }

  if (ask(Step::removePrevious)) return abandoned;
  ec = fault.error;
  if (!ec) fs::remove_all(old, ec);
  if (ec)
    return {Kind::installed,
            buildName + " installed; the previous app is left at " + old + ": " + ec.message()};
  return {Kind::installed, buildName + " installed"};
}

namespace {

// What earlier builds of the updater left: the previous app and the update, under names without the
// ".app" that a bundle needs to find itself (and so to run its self-check).
std::vector<std::pair<std::string, std::string>> earlierNames(const std::string& target) {
  const std::string name = fs::path(target).filename().string();
  const std::string parent = fs::path(target).parent_path().string();
  return {{parent + "/." + name + ".previous", besideTarget(target, "earlier-previous")},
          {parent + "/." + name + ".incoming", besideTarget(target, "earlier-incoming")}};
}

std::vector<std::string> foldersBeside(const std::string& target) {
  std::vector<std::string> beside;
  if (fs::path(target).extension() != ".app") return beside;
  std::vector<std::string> candidates{besideTarget(target, "previous"), besideTarget(target, "swap")};
  for (const auto& [earlier, ours] : earlierNames(target)) {
    candidates.push_back(earlier);
    candidates.push_back(ours);
  }
  candidates.push_back(besideTarget(target, "failed"));
  for (const auto& path : candidates) {
    if (isFolder(path)) beside.push_back(path);
  }
  return beside;
}

}  // namespace

bool somethingBeside(const std::string& target) { return !foldersBeside(target).empty(); }

std::optional<std::string> repair(const std::string& target, const std::string& identifier,
                                  const SelfCheck& selfCheck) {
  if (fs::path(target).extension() != ".app") return std::nullopt;
  for (const auto& [earlier, ours] : earlierNames(target)) {
    std::error_code ec;
    if (isFolder(earlier) && !fs::exists(fs::symlink_status(ours, ec))) renamePath(earlier, ours);
  }
  const std::vector<std::string> beside = foldersBeside(target);
  if (beside.empty()) return std::nullopt;
  const std::string parent = fs::path(target).parent_path().string();
  const auto works = [&](const std::string& bundle) {
    return !problemWithBundle(bundle, identifier, std::nullopt) && !selfCheck(bundle);
  };
  const auto removeOthers = [&](const std::string& kept) {
    for (const auto& path : beside) {
      if (path != kept) removeTree(path);
    }
  };

  if (!isFolder(target)) {
    for (const auto& candidate : beside) {
      if (!works(candidate) || renamePath(candidate, target)) continue;
      syncPath(parent, true);
      removeOthers(candidate);
      return "the app was missing; put back the one at " + nameOf(candidate);
    }
    return "the app is missing and nothing beside it starts";
  }
  const auto why = problemWithBundle(target, identifier, std::nullopt);
  const auto failure = why ? why : selfCheck(target);
  if (!failure) {
    removeOthers({});
    return "removed what an interrupted install left beside the app";
  }
  for (const auto& candidate : beside) {
    if (!works(candidate)) continue;
    if (swapFolders(candidate, target)) continue;
    syncPath(parent, true);
    removeTree(candidate);  // now the app that did not start
    removeOthers(candidate);
    return "the app did not start (" + *failure + "); put back the one at " + nameOf(candidate);
  }
  return "the app does not start (" + *failure + ") and nothing beside it does";
}

}  // namespace nocten::BundleInstall
