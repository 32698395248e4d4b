#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <map>

#include "platform/linux/LinuxServices.h"

namespace nocten::linux_platform {

namespace {

// logind announces a suspend with PrepareForSleep(true) and the resume with PrepareForSleep(false).
class SleepSignal final : public QObject {
  Q_OBJECT

 public:
  std::function<void(bool)> onSignal;

 public slots:
  void prepareForSleep(bool start) {
    if (onSignal) onSignal(start);
  }
};

class QtWorkspace final : public Workspace {
 public:
  bool openURL(const std::string& url) override {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  }

  int addWillSleepObserver(std::function<void()> action) override {
    hookUp();
    sleepObservers_[++lastId_] = std::move(action);
    return lastId_;
  }

  int addDidWakeObserver(std::function<void()> action) override {
    hookUp();
    wakeObservers_[++lastId_] = std::move(action);
    return lastId_;
  }

  void removeObserver(int id) override {
    sleepObservers_.erase(id);
    wakeObservers_.erase(id);
  }

 private:
  void hookUp() {
    if (signal_ || !QCoreApplication::instance()) return;
    signal_ = std::make_unique<SleepSignal>();
    signal_->onSignal = [this](bool start) { notify(start ? sleepObservers_ : wakeObservers_); };
    // Without a system bus (or without logind) there is nothing to hear.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                signal_.get(), SLOT(prepareForSleep(bool)));
  }

  static void notify(const std::map<int, std::function<void()>>& observers) {
    const auto copy = observers;
    for (const auto& [id, action] : copy) {
      if (observers.count(id)) action();
    }
  }

  std::unique_ptr<SleepSignal> signal_;
  std::map<int, std::function<void()>> sleepObservers_;
  std::map<int, std::function<void()>> wakeObservers_;
  int lastId_ = 0;
};

}  // namespace

std::unique_ptr<Workspace> makeWorkspace() { return std::make_unique<QtWorkspace>(); }

}  // namespace nocten::linux_platform

#include "LinuxWorkspace.moc"
