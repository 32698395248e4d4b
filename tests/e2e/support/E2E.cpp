#include "tests/e2e/support/E2E.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PropertyList.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {

namespace fs = std::filesystem;

Sandbox::Sandbox() {
  // The bundle is copied as a user would install it, so its paths are those of an installed app.
  const fs::path target = fs::path(home()) / "Applications" / "Nocten.app";
  fs::create_directories(target.parent_path());
  fs::copy(NOCTEN_BUNDLE_DIR, target, fs::copy_options::recursive);
}

std::string Sandbox::bundle() const { return home() + "/Applications/Nocten.app"; }
std::string Sandbox::executable() const { return bundle() + "/Contents/MacOS/Nocten"; }

void Sandbox::writeDefaults(const Value::Dictionary& values) const {
  const fs::path path = fs::path(home()) / "Library/Preferences/one.tavirel.nocten.mac.plist";
  fs::create_directories(path.parent_path());
  std::ofstream(path) << PropertyList::toXml(Value(values)).value();
}

std::optional<Value::Dictionary> Sandbox::readDefaults() const {
  auto value = PropertyList::parse(readFile(home() + "/Library/Preferences/one.tavirel.nocten.mac.plist"));
  if (!value || !value->is<Value::Dictionary>()) return std::nullopt;
  return *value->get<Value::Dictionary>();
}

void Sandbox::installLaunchctl(bool refuseBootstrap) const {
  const fs::path bin = fs::path(root()) / "bin";
  const fs::path state = fs::path(root()) / "var/launchctl";
  fs::create_directories(bin);
  fs::create_directories(state);
  const fs::path tool = bin / "launchctl";
  std::ofstream(tool) << "#!/bin/sh\n"
                         "state='"
                      << state.string()
                      << "'\n"
                         "echo \"$*\" >> \"$state/calls\"\n"
                         "case \"$1\" in\n"
                         "  bootout) [ -e \"$state/loaded\" ] || exit 3; rm -f \"$state/loaded\" ;;\n"
                         "  bootstrap) "
                      << (refuseBootstrap ? "exit 5" : "cp \"$3\" \"$state/loaded\"")
                      << " ;;\n"
                         "  print) [ -e \"$state/loaded\" ] || exit 113 ;;\n"
                         "esac\n"
                         "exit 0\n";
  fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

std::vector<std::string> Sandbox::launchctlCalls() const {
  std::vector<std::string> calls;
  std::istringstream in(readFile(root() + "/var/launchctl/calls"));
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

void Sandbox::linkTool(const std::string& path) const {
  const fs::path link = fs::path(root()) / fs::path(path).relative_path();
  fs::create_directories(link.parent_path());
  std::error_code ec;
  fs::create_symlink(path, link, ec);
}

bool Sandbox::agentLoaded() const { return fs::exists(fs::path(root()) / "var/launchctl/loaded"); }

QProcessEnvironment Sandbox::environment(const std::string& display) const {
  QProcessEnvironment env;
  for (const char* keep : {"PATH", "LANG", "LC_ALL", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (qEnvironmentVariableIsSet(keep)) env.insert(keep, qEnvironmentVariable(keep));
  }
  env.insert("HOME", QString::fromStdString(home()));
  env.insert("USER", qEnvironmentVariable("USER", "user"));
  env.insert("NOCTEN_SYSTEM_ROOT", QString::fromStdString(root()));
  const QString runtime = QString::fromStdString(home()) + "/.run";
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env.insert("XDG_RUNTIME_DIR", runtime);
  if (!display.empty()) env.insert("DISPLAY", QString::fromStdString(display));
  return env;
}

Result Sandbox::run(const std::vector<std::string>& args, const QProcessEnvironment& env,
                    int timeoutMs) const {
  auto process = start(args, env);
  Result result;
  result.finished = process->waitForFinished(timeoutMs) && process->exitStatus() == QProcess::NormalExit;
  if (!result.finished && process->state() != QProcess::NotRunning) {
    process->kill();
    process->waitForFinished(2000);
  }
  result.exitCode = process->exitCode();
  result.out = process->readAllStandardOutput().toStdString();
  result.err = process->readAllStandardError().toStdString();
  return result;
}

std::unique_ptr<QProcess> Sandbox::start(const std::vector<std::string>& args,
                                         const QProcessEnvironment& env) const {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(env);
  process->setWorkingDirectory(QString::fromStdString(home()));
  QStringList list;
  for (const auto& arg : args) list << QString::fromStdString(arg);
  process->start(QString::fromStdString(executable()), list);
  process->waitForStarted(10000);
  return process;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool waitForOutput(QProcess& process, const std::string& text, std::string& collected, int timeoutMs) {
  const auto printed = [&] {
    collected += process.readAllStandardOutput().toStdString();
    return collected.find(text) != std::string::npos;
  };
  test::waitUntil([&] { return printed() || process.state() == QProcess::NotRunning; }, timeoutMs);
  return printed();
}

bool blocksSignal(qint64 pid, int signal) {
  std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigBlk:")) continue;
    const std::uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
  }
  return false;
}

}  // namespace nocten::e2e
