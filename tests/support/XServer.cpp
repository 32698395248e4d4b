#include "tests/support/XServer.h"

#include <QElapsedTimer>

namespace nocten::test {

std::unique_ptr<XServer> XServer::startXvfb(int width, int height) {
  std::unique_ptr<XServer> server(new XServer());
  server->process_ = std::make_unique<QProcess>();
  server->process_->setProcessChannelMode(QProcess::SeparateChannels);
  // -displayfd picks a free display number and prints it once the server accepts connections.
  server->process_->start(
      "Xvfb", {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(width).arg(height), "-nolisten",
               "tcp", "-noreset"});
  if (!server->process_->waitForStarted(10000)) return nullptr;
  QByteArray number;
  QElapsedTimer timer;
  timer.start();
  while (!number.contains('\n') && timer.elapsed() < 20000) {
    if (!server->process_->waitForReadyRead(500) && server->process_->state() != QProcess::Running)
      return nullptr;
    number += server->process_->readAllStandardOutput();
  }
  number = number.trimmed();
  if (number.isEmpty()) return nullptr;
  server->display_ = ":" + number.toStdString();
  return server;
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
