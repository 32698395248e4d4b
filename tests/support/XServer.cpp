#include "tests/support/XServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <cstdio>

namespace nocten::test {

ReservedDisplay::ReservedDisplay(int number, std::string lockFile)
    : display_(":" + std::to_string(number)), lockFile_(std::move(lockFile)) {}

ReservedDisplay::~ReservedDisplay() { ::unlink(lockFile_.c_str()); }

std::unique_ptr<ReservedDisplay> ReservedDisplay::reserve() {
  // Above the numbers that servers started with -displayfd take first.
  for (int number = 50; number < 1000; ++number) {
    const std::string lockFile = "/tmp/.X" + std::to_string(number) + "-lock";
    // Created exclusively, as the servers create theirs: of two takers, one fails.
    const int fd = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) continue;
    // The servers' format: the holder's process id in ten columns and a newline.
    char pid[16];
    const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
    const bool written = ::write(fd, pid, static_cast<std::size_t>(length)) == length;
    ::close(fd);
    // A socket without a lock belongs to a server that is gone, or to one that runs unlocked.
    if (!written || QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number))) {
      ::unlink(lockFile.c_str());
      continue;
    }
    return std::unique_ptr<ReservedDisplay>(new ReservedDisplay(number, lockFile));
  }
  return nullptr;
}

std::unique_ptr<XServer> XServer::start(const QString& program, const QStringList& arguments, bool reset) {
  std::unique_ptr<XServer> server(new XServer());
  server->process_ = std::make_unique<QProcess>();
  server->process_->setProcessChannelMode(QProcess::SeparateChannels);
  server->process_->setStandardErrorFile(QProcess::nullDevice());
  // -displayfd picks a free display number and prints it once the server accepts connections.
  server->process_->start(program, QStringList{"-displayfd", "1", "-nolisten", "tcp"} +
                                       (reset ? QStringList{} : QStringList{"-noreset"}) + arguments);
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

std::unique_ptr<XServer> XServer::startResettingXvfb() {
  return start("Xvfb", {"-screen", "0", "640x480x24"}, /*reset=*/true);
}

std::unique_ptr<XServer> XServer::startXvfbOn(const ReservedDisplay& display, int width, int height) {
  auto server = start("Xvfb", {QString::fromStdString(display.display()), "-nolock", "-screen", "0",
                               QString("%1x%2x24").arg(width).arg(height)});
  if (server && server->display_ != display.display()) return nullptr;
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

}  // namespace nocten::test
