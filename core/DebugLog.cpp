#include "core/DebugLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>

#include "core/Config.h"
#include "core/LogFile.h"
#include "core/UserDefaults.h"

namespace nocten {

namespace {
std::atomic<DebugLog*> instance{nullptr};
std::mutex creation;
}  // namespace

// Any thread may be the first to log; the log still belongs to the main thread.
DebugLog& DebugLog::shared() {
  if (DebugLog* log = instance.load(std::memory_order_acquire)) return *log;
  std::lock_guard lock(creation);
  if (!instance.load(std::memory_order_relaxed)) {
    auto* log = new DebugLog();
    if (QCoreApplication* app = QCoreApplication::instance(); app && log->thread() != app->thread()) {
      log->moveToThread(app->thread());
    }
    instance.store(log, std::memory_order_release);
  }
  return *instance.load(std::memory_order_relaxed);
}

void DebugLog::resetShared() {
  std::lock_guard lock(creation);
  delete instance.exchange(nullptr);
}

std::string DebugLog::filePath() { return Config::logDirectory() + "/debug.log"; }

DebugLog::DebugLog()
    : enabled_(UserDefaults::standard().typedBool("debugLoggingEnabled").value_or(false)),
      fileQueue_(RunLoop::main().makeSerialQueue("one.tavirel.nocten.debuglog")) {}

void DebugLog::setEnabled(bool enabled) {
  const bool changed = enabled_.exchange(enabled) != enabled;
  UserDefaults::standard().set("debugLoggingEnabled", enabled);
  if (changed) emit enabledChanged();
}

void DebugLog::append(const std::string& message) {
  if (!enabled_.load()) return;
  auto& loop = RunLoop::main();
  const QString line = loop.now().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") +
                       QString::fromStdString(message);
  if (loop.isMainThread()) {
    push(line);
  } else {
    QPointer<DebugLog> weak(this);
    loop.post([weak, line] {
      if (weak) weak->push(line);
    });
  }
  fileQueue_->async([path = filePath(), text = line.toStdString()] { LogFile::appendLine(path, text); });
}

void DebugLog::push(const QString& line) {
  lines_.append(line);
  if (lines_.size() > maxLines) lines_.erase(lines_.begin(), lines_.begin() + (lines_.size() - maxLines));
  emit linesChanged();
}

}  // namespace nocten
