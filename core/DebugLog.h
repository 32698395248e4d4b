#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string>

#include "core/RunLoop.h"

namespace nocten {

// The optional diagnostic log of the whole process: off unless "debugLoggingEnabled" is true.
class DebugLog final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
  Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)

 public:
  static constexpr int maxLines = 400;

  static DebugLog& shared();
  // Drops the shared instance so that the next use reads the settings again (tests).
  static void resetShared();
  static std::string filePath();

  [[nodiscard]] bool enabled() const { return enabled_.load(); }
  // Writes the value back to the user defaults, also when it is unchanged.
  void setEnabled(bool enabled);
  [[nodiscard]] QStringList lines() const { return lines_; }

  // Callable from any thread; returns at once and does no file work on the caller's thread.
  void append(const std::string& message);

 signals:
  void enabledChanged();
  void linesChanged();

 private:
  DebugLog();
  void push(const QString& line);

  std::atomic<bool> enabled_;
  QStringList lines_;
  std::shared_ptr<SerialQueue> fileQueue_;
};

}  // namespace nocten
