#include "core/DebugLog.h"

#include <QPointer>

#include "core/Config.h"
#include "core/LogFile.h"
#include "core/UserDefaults.h"

namespace nocten {

namespace {
std::unique_ptr<DebugLog>& sharedSlot() {
  static std::unique_ptr<DebugLog> slot;
  return slot;
}
}  // namespace

DebugLog& DebugLog::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot.reset(new DebugLog());
  return *slot;
}

void DebugLog::resetShared() { sharedSlot().reset(); }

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
