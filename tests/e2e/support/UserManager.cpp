#include "tests/e2e/support/UserManager.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "tests/support/Wait.h"

namespace nocten::e2e {

namespace fs = std::filesystem;

namespace {

// Runs as the manager-to-be (its pid is the manager's): a cgroup named after that pid in every
// hierarchy that tracks processes, then the private /run/systemd, then the manager itself.
constexpr const char* kLaunch =
    "cg=nocten-test-$$\n"
    "for h in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified /sys/fs/cgroup; do\n"
    "  [ -f \"$h/cgroup.procs\" ] || continue\n"
    "  mkdir \"$h/$cg\" && echo $$ > \"$h/$cg/cgroup.procs\" || exit 1\n"
    "done\n"
    "mount -t tmpfs -o mode=0755 tmpfs /run/systemd && mkdir /run/systemd/system || exit 1\n"
    "exec /lib/systemd/systemd --user\n";

}  // namespace

std::unique_ptr<UserManager> UserManager::start(const Sandbox& box) {
  std::unique_ptr<UserManager> manager(new UserManager());
  box.linkTool("/bin/systemctl");
  manager->env_ = box.environment();
  manager->process_ = std::make_unique<QProcess>();
  manager->process_->setProcessEnvironment(manager->env_);
  manager->process_->setWorkingDirectory(QString::fromStdString(box.home()));
  manager->process_->setProcessChannelMode(QProcess::MergedChannels);
  manager->process_->setStandardOutputFile(QString::fromStdString(box.home()) + "/.user-manager.log");
  manager->process_->start("unshare", {"--mount", "--propagation", "private", "/bin/sh", "-c", kLaunch});
  if (!manager->process_->waitForStarted(10000)) return nullptr;
  manager->cgroup_ = "nocten-test-" + std::to_string(manager->process_->processId());
  const bool up = test::waitUntil(
      [&] {
        return manager->process_->state() == QProcess::Running &&
               manager->systemctl({"show-environment"}) == 0;
      },
      30000);
  if (!up) return nullptr;
  return manager;
}

UserManager::~UserManager() {
  if (process_->state() != QProcess::NotRunning) {
    systemctl({"exit"});
    if (!process_->waitForFinished(30000)) {
      process_->terminate();
      if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
      }
    }
  }
  removeCgroups();
}

void UserManager::removeCgroups() const {
  // Deepest first: a cgroup goes only once it has no children.
  std::vector<fs::path> folders;
  std::error_code ec;
  std::vector<fs::path> tops{fs::path("/sys/fs/cgroup") / cgroup_};
  for (const auto& hierarchy : fs::directory_iterator("/sys/fs/cgroup", ec)) {
    tops.push_back(hierarchy.path() / cgroup_);
  }
  for (const auto& top : tops) {
    if (!fs::is_directory(top, ec)) continue;
    folders.push_back(top);
    for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory(ec)) folders.push_back(it->path());
    }
  }
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  for (const auto& folder : folders) ::rmdir(folder.c_str());
}

int UserManager::run(const QString& program, const QStringList& arguments, std::string* out) const {
  QProcess process;
  process.setProcessEnvironment(env_);
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
    process.kill();
    process.waitForFinished(5000);
    return -1;
  }
  if (out) *out = process.readAllStandardOutput().toStdString();
  return process.exitCode();
}

int UserManager::systemctl(const QStringList& arguments, std::string* out) const {
  return run("systemctl", QStringList{"--user", "--no-pager"} + arguments, out);
}

std::string UserManager::property(const std::string& unit, const std::string& name) const {
  std::string out;
  systemctl({"show", "--value", "-p", QString::fromStdString(name), QString::fromStdString(unit)}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::int64_t UserManager::number(const std::string& unit, const std::string& name) const {
  const std::string text = property(unit, name);
  try {
    return std::stoll(text);
  } catch (...) {
    return -1;
  }
}

std::string UserManager::status(const std::string& unit) const {
  std::string out;
  systemctl({"status", "--full", "--lines=0", QString::fromStdString(unit)}, &out);
  return out;
}

std::int64_t monotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace nocten::e2e
