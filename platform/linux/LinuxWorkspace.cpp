#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/PropertyList.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/X11ClientList.h"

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

  int addDidActivateApplicationObserver(std::function<void()> action) override {
    watchActivations();
    activationObservers_[++lastId_] = std::move(action);
    return lastId_;
  }

  void removeObserver(int id) override {
    sleepObservers_.erase(id);
    wakeObservers_.erase(id);
    activationObservers_.erase(id);
  }

  // The owner of the window manager's active window. Linux applications have no bundle identifier;
  // the class of their window (WM_CLASS) stands for it.
  std::optional<RunningApplication> frontmostApplication() override {
    X11ClientList* list = queries();
    if (!list) return std::nullopt;
    const auto active = list->activeClient(X11ClientList::windowClass);
    if (!active || !active->pid) return std::nullopt;
    return application(*active);
  }

  // The owners of the window manager's clients, front to back, each once.
  std::vector<RunningApplication> runningApplications(const std::string& bundleIdentifier) override {
    std::vector<RunningApplication> result;
    X11ClientList* list = queries();
    if (!list) return result;
    std::vector<std::int32_t> seen;
    for (const X11Client& client : list->clients(X11ClientList::windowClass)) {
      if (!client.pid || std::find(seen.begin(), seen.end(), *client.pid) != seen.end()) continue;
      seen.push_back(*client.pid);
      if (client.windowClass == bundleIdentifier) result.push_back(application(client));
    }
    return result;
  }

  // A bundle's icon is the file its Info.plist names under Contents/Resources (a PNG here).
  QUrl iconForFile(const std::string& path) override {
    const QString bundle = QString::fromStdString(path);
    QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!plist.open(QIODevice::ReadOnly)) return {};
    const auto info = PropertyList::parse(plist.readAll().toStdString());
    const auto* dictionary = info ? info->get<Value::Dictionary>() : nullptr;
    if (!dictionary) return {};
    const auto entry = dictionary->find("CFBundleIconFile");
    const std::string* name = entry == dictionary->end() ? nullptr : entry->second.get<std::string>();
    if (!name || name->empty()) return {};
    const QString file = bundle + QStringLiteral("/Contents/Resources/") + QString::fromStdString(*name);
    for (const QString& candidate : {file, file + QStringLiteral(".png")}) {
      if (QFileInfo(candidate).isFile()) return QUrl::fromLocalFile(candidate);
    }
    return {};
  }

  // The `.app` folder around the executable of each process of this user.
  std::vector<std::string> runningApplicationBundlePaths() override {
    std::vector<std::string> bundles;
    const uid_t me = ::getuid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      struct stat owner {};
      if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != me) continue;
      std::error_code linkError;
      const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
      // A process whose executable was deleted runs from nowhere now.
      if (linkError || exe.string().ends_with(" (deleted)")) continue;
      const auto macos = exe.parent_path();
      const auto contents = macos.parent_path();
      const auto bundle = contents.parent_path();
      if (macos.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app")
        continue;
      if (std::find(bundles.begin(), bundles.end(), bundle.string()) == bundles.end()) {
        bundles.push_back(bundle.string());
      }
    }
    return bundles;
  }

 private:
  static RunningApplication application(const X11Client& client) {
    RunningApplication app;
    app.processIdentifier = *client.pid;
    if (!client.windowClass.empty()) app.bundleIdentifier = client.windowClass;
    return app;
  }

  X11ClientList* queries() {
    if (!queries_ && !queriesFailed_) {
      queries_ = X11ClientList::open();
      queriesFailed_ = !queries_;
    }
    return queries_.get();
  }

  // A connection of its own, which reads nothing but the root window's property changes, so that no
  // query swallows the events its socket signals.
  void watchActivations() {
    if (watcher_ || !QCoreApplication::instance()) return;
    watcher_ = X11ClientList::open(true);
    if (!watcher_) return;
    activePid_ = activePid();
    activationNotifier_ =
        std::make_unique<QSocketNotifier>(watcher_->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(activationNotifier_.get(), &QSocketNotifier::activated, activationNotifier_.get(),
                     [this] {
                       if (!watcher_->takeActiveWindowChange()) return;
                       auto pid = activePid();
                       // The lookup may read further changes, which the socket will not signal again.
                       while (watcher_->takeActiveWindowChange()) pid = activePid();
                       // The focus passes through no window at all between two; only an owner counts as a
                       // switch.
                       if (!pid || pid == activePid_) return;
                       activePid_ = pid;
                       notify(activationObservers_);
                     });
  }

  std::optional<std::int32_t> activePid() {
    const auto active = watcher_->activeClient(0);
    return active ? active->pid : std::nullopt;
  }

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
  std::map<int, std::function<void()>> activationObservers_;
  std::unique_ptr<X11ClientList> queries_;
  bool queriesFailed_ = false;
  std::unique_ptr<X11ClientList> watcher_;
  std::unique_ptr<QSocketNotifier> activationNotifier_;
  std::optional<std::int32_t> activePid_;
  int lastId_ = 0;
};

}  // namespace

std::unique_ptr<Workspace> makeWorkspace() { return std::make_unique<QtWorkspace>(); }

}  // namespace nocten::linux_platform

#include "LinuxWorkspace.moc"
