#include "tests/e2e/support/WaylandSession.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/e2e/support/E2E.h"

namespace nocten::e2e {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kSwayUser = 4242;  // as in wayland_session.sh

const char* name(WaylandSession::Compositor compositor) {
  return compositor == WaylandSession::Compositor::sway ? "sway" : "weston";
}

}  // namespace

std::unique_ptr<WaylandSession> WaylandSession::start(Compositor compositor, std::string& whyNot) {
  if (::geteuid() != 0) {
    whyNot = "needs root, for the private mount namespace that keeps the compositor's X socket folder";
    return nullptr;
  }
  QStringList tools{"unshare", "nsenter", "setpriv", "Xwayland", name(compositor)};
  if (compositor == Compositor::sway)
    tools << "swaymsg"
          << "foot"
          << "wtype";
  for (const QString& tool : tools) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      whyNot = tool.toStdString() + " is not on the PATH";
      return nullptr;
    }
  }
  if (QProcess::execute("unshare", {"-m", "true"}) != 0) {
    whyNot = "this machine allows no private mount namespace (unshare -m)";
    return nullptr;
  }

  std::unique_ptr<WaylandSession> session(new WaylandSession);
  // Not a QTemporaryDir: the session's user must reach it, and it is removed with the session.
  char folder[] = "/tmp/nocten-wayland-XXXXXX";
  if (!::mkdtemp(folder)) {
    whyNot = "no temporary folder";
    return nullptr;
  }
  session->work_ = folder;
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  session->uid_ = compositor == Compositor::sway ? kSwayUser : 0;
  session->harness_ = std::make_unique<QProcess>();
  session->harness_->setProcessChannelMode(QProcess::SeparateChannels);
  session->harness_->start("unshare", {"-m", "--propagation", "private", "sh",
                                       NOCTEN_E2E_SOURCE_DIR "/tests/e2e/support/wayland_session.sh",
                                       name(compositor), QString::fromStdString(session->work_)});
  std::string out;
  if (!waitForOutput(*session->harness_, "ready\n", out, 30000)) {
    whyNot = std::string(name(compositor)) +
             " did not come up headless here: " + session->harness_->readAllStandardError().toStdString();
    return nullptr;
  }
  std::istringstream lines(readFile(session->work_ + "/session"));
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) session->variables_[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return session;
}

WaylandSession::~WaylandSession() {
  if (harness_) {
    harness_->closeWriteChannel();
    if (!harness_->waitForFinished(10000)) {
      harness_->kill();
      harness_->waitForFinished(2000);
    }
  }
  std::error_code ec;
  if (!work_.empty()) fs::remove_all(work_, ec);
}

std::string WaylandSession::variable(const std::string& name) const {
  const auto found = variables_.find(name);
  return found == variables_.end() ? std::string() : found->second;
}

void WaylandSession::handOver(const std::string& folder) const {
  if (uid_ == 0) return;
  // A file left as it was shows up as the app's failure to write it.
  std::vector<fs::path> paths{folder};
  for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.push_back(entry.path());
  for (const auto& path : paths) {
    if (::lchown(path.c_str(), uid_, uid_) != 0) continue;
  }
}

QProcessEnvironment WaylandSession::environment(QProcessEnvironment env) const {
  for (const auto& [key, value] : variables_)
    env.insert(QString::fromStdString(key), QString::fromStdString(value));
  return env;
}

std::unique_ptr<QProcess> WaylandSession::launch(const QString& program, const QStringList& arguments,
                                                 const QProcessEnvironment& env,
                                                 bool hideWaylandPlatform) const {
  QStringList command{"-t", QString::number(harness_->processId()), "-m", "--"};
  if (hideWaylandPlatform) {
    // A namespace of its own inside the session's, where the plugins read as empty files.
    const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    command << "unshare"
            << "-m"
            << "--propagation"
            << "private"
            << "sh"
            << "-c"
            << "for f in '" + platforms +
                   "'/libqwayland-*.so; do mount --bind /dev/null \"$f\" || exit 1; done; "
                   "exec \"$@\""
            << "sh";
  }
  if (uid_ != 0) {
    command << "setpriv"
            << "--reuid=" + QString::number(uid_) << "--regid=" + QString::number(uid_) << "--clear-groups";
  }
  command << program << arguments;
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(env);
  process->start("nsenter", command);
  process->waitForStarted(10000);
  return process;
}

std::string WaylandSession::run(const QString& program, const QStringList& arguments) const {
  QProcessEnvironment env;
  env.insert("PATH", "/usr/bin:/bin");
  env.insert("HOME", QString::fromStdString(work_));
  auto process = launch(program, arguments, environment(env));
  if (!process->waitForFinished(20000) || process->exitCode() != 0) return {};
  return process->readAllStandardOutput().toStdString();
}

std::string WaylandSession::log() const { return readFile(work_ + "/compositor.log"); }

}  // namespace nocten::e2e
