#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/RunLoop.h"
#include "update/UpdateFeed.h"
#include "update/UpdateFetcher.h"

namespace nocten {

// Checks the update feed on a schedule or when the user asks, downloads a newer build, verifies its
// signature, unpacks it into a private staging folder and, when the app quits, swaps it in for the
// running bundle. Its settings come from the bundle's property list; the user's choices and the time
// of the last check live in the app's user defaults. Everything runs on the main thread.
//
// The settings window reaches it through its properties and checkForUpdates(), which the
// meta-object system serves as well.
class SoftwareUpdater final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                 setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
  Q_PROPERTY(bool automaticallyDownloadsUpdates READ automaticallyDownloadsUpdates WRITE
                 setAutomaticallyDownloadsUpdates NOTIFY automaticallyDownloadsUpdatesChanged)
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

 public:
  // What the updater asks of its surroundings; an empty hook takes the default.
  struct Hooks {
    // True while this process holds a night's lock up: nothing is downloaded or installed then.
    std::function<bool()> lockIsUp;
    // Default: makeNetworkFetcher(). Called at the first check.
    std::function<std::unique_ptr<UpdateFetcher>()> makeFetcher;
    // Default: std::filesystem::rename.
    std::function<std::error_code(const std::string& from, const std::string& to)> rename;
  };

  // The user defaults keys.
  static constexpr const char* kAutomaticChecksKey = "updateAutomaticChecks";
  static constexpr const char* kAutomaticDownloadsKey = "updateAutomaticDownloads";
  static constexpr const char* kLastCheckTimeKey = "updateLastCheckTime";  // seconds since 1970
  static constexpr double kDefaultCheckInterval = 21600;

  explicit SoftwareUpdater(Hooks hooks = {});
  ~SoftwareUpdater() override;

  // Schedules the next automatic check; reads nothing but the settings and the time of the last check.
  void start();

  [[nodiscard]] bool automaticallyChecksForUpdates() const { return automaticChecks_; }
  // Stored as the user's choice, also when unchanged.
  void setAutomaticallyChecksForUpdates(bool on);
  [[nodiscard]] bool automaticallyDownloadsUpdates() const { return automaticDownloads_; }
  void setAutomaticallyDownloadsUpdates(bool on);
  // False while a check or a download runs, and when the feed address is missing or not HTTPS.
  [[nodiscard]] bool canCheckForUpdates() const { return feedUsable_ && !busy_; }

  // A check the user asked for: a newer build is downloaded whatever automaticallyDownloadsUpdates says.
  Q_INVOKABLE void checkForUpdates();

  // At a normal quit: replaces the running bundle with the staged one, unless a night's lock is up.
  void installStagedUpdate();

  // The verified build waiting for the quit, if any.
  [[nodiscard]] std::optional<std::int64_t> stagedBuild() const;
  static std::string stagingDirectory();

 signals:
  void automaticallyChecksForUpdatesChanged();
  void automaticallyDownloadsUpdatesChanged();
  void canCheckForUpdatesChanged();

 private:
  struct Staged {
    std::int64_t build;
    std::string bundlePath;  // the unpacked Nocten.app
  };

  void scheduleNextCheck();
  void scheduledCheckDue();
  void beginCheck(bool userInitiated);
  void feedArrived(bool userInitiated, UpdateFetcher::Reply reply);
  void archiveArrived(const UpdateItem& item, UpdateFetcher::Reply reply);
  void stage(const UpdateItem& item, const QByteArray& archive);
  void setBusy(bool busy);
  [[nodiscard]] bool lockIsUp() const;
  std::error_code rename(const std::string& from, const std::string& to) const;

  Hooks hooks_;
  QUrl feedURL_;
  bool feedUsable_ = false;
  double interval_ = kDefaultCheckInterval;
  bool automaticChecks_ = false;
  bool automaticDownloads_ = false;
  bool busy_ = false;
  TimerRef timer_;
  std::unique_ptr<UpdateFetcher> fetcher_;
  std::optional<Staged> staged_;
  // Callbacks of timers and fetches hold it weakly and do nothing once the updater is gone.
  std::shared_ptr<SoftwareUpdater*> self_;
};

// What the application delegate holds: owns the updater and starts it at once.
class SoftwareUpdaterController {
 public:
  explicit SoftwareUpdaterController(SoftwareUpdater::Hooks hooks = {});

  // Handed to the settings window.
  [[nodiscard]] SoftwareUpdater* updater() const { return updater_.get(); }
  void applicationWillTerminate() { updater_->installStagedUpdate(); }

 private:
  std::unique_ptr<SoftwareUpdater> updater_;
};

}  // namespace nocten
