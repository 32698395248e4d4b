#include "tests/e2e/support/E2E.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PropertyList.h"

namespace nocten::e2e {

namespace fs = std::filesystem;

std::unique_ptr<XServer> XServer::start(const QString& program, const QStringList& arguments) {
  std::unique_ptr<XServer> server(new XServer());
  server->process_ = std::make_unique<QProcess>();
  server->process_->setProcessChannelMode(QProcess::SeparateChannels);
  server->process_->setStandardErrorFile(QProcess::nullDevice());
  // -displayfd picks a free display number and prints it once the server accepts connections.
  server->process_->start(program,
                          QStringList{"-displayfd", "1", "-nolisten", "tcp", "-noreset"} + arguments);
  if (!server->process_->waitForStarted(10000)) return nullptr;
  QByteArray number;
  QElapsedTimer timer;
  timer.start();
  while (!number.contains('\n') && timer.elapsed() < 30000) {
    if (!server->process_->waitForReadyRead(500) && server->process_->state() != QProcess::Running)
      return nullptr;
    number += server->process_->readAllStandardOutput();
  }
  number = number.trimmed();
  if (number.isEmpty()) return nullptr;
  server->display_ = ":" + number.toStdString();
  return server;
}

std::unique_ptr<XServer> XServer::startXvfb(int width, int height, const QStringList& extra) {
  return start("Xvfb", QStringList{"-screen", "0", QString("%1x%2x24").arg(width).arg(height)} + extra);
}

std::unique_ptr<XServer> XServer::startXorgDummy(int width, int height) {
  auto files = std::make_unique<QTemporaryDir>();
  const QString dir = files->path();
  QDir().mkpath(dir + "/conf.d");
  const QString mode = QString("%1x%2").arg(width).arg(height);
  QFile config(dir + "/xorg.conf");
  if (!config.open(QIODevice::WriteOnly)) return nullptr;
  config.write(
      QString(
          "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 256000\nEndSection\n"
          "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n"
          "  Modeline \"%1\" 170.0 %2 %3 %4 %5 %6 %7 %8 %9\nEndSection\n"
          "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  Monitor \"monitor\"\n"
          "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n    Virtual 4096 2048\n"
          "    Modes \"%1\"\n  EndSubSection\nEndSection\n"
          "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n"
          "  Option \"AutoEnableDevices\" \"false\"\n  Option \"DontVTSwitch\" \"true\"\nEndSection\n")
          .arg(mode)
          .arg(width)
          .arg(width + 40)
          .arg(width + 140)
          .arg(width + 240)
          .arg(height)
          .arg(height + 3)
          .arg(height + 13)
          .arg(height + 30)
          .toUtf8());
  config.close();
  auto server = start(
      "Xorg", {"-config", dir + "/xorg.conf", "-configdir", dir + "/conf.d", "-logfile", dir + "/xorg.log"});
  if (server) server->files_ = std::move(files);
  return server;
}

bool XServer::xrandr(const QStringList& arguments) const {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display_));
  process.setProcessEnvironment(env);
  process.start("xrandr", arguments);
  return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

XServer::~XServer() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
      process_->kill();
      process_->waitForFinished(2000);
    }
  }
}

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
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    collected += process.readAllStandardOutput().toStdString();
    if (collected.find(text) != std::string::npos) return true;
    if (process.state() == QProcess::NotRunning) {
      collected += process.readAllStandardOutput().toStdString();
      return collected.find(text) != std::string::npos;
    }
    process.waitForReadyRead(100);
  }
  return false;
}

}  // namespace nocten::e2e
