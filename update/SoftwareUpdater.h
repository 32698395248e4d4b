#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/RunLoop.h"
#include "update/BundleInstall.h"
#include "update/FileLock.h"
#include "update/UpdateFeed.h"
#include "update/UpdateFetcher.h"

namespace nocten {

// Checks the signed update feed on a schedule or when the user asks, streams a newer build's archive
// to a private file while hashing it, unpacks it off the main thread into a staging folder of this
// process's own and, when the app quits, swaps it in for the running bundle. Its settings come from
// the bundle's property list; the user's choices, the time of the last check and the newest feed seen
// live in the app's user defaults.
//
// Copies of the app (the windowed app, a night) share one staging lock: only the copy that holds it
// downloads, stages and installs, and it holds it until its install is over. No copy installs while
// any copy has a night's lock up (NightLock).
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
    // Default: BundleInstall::runSelfCheck within kSelfCheckDeadline.
    BundleInstall::SelfCheck selfCheck;
    // Test seam into the steps of an install.
    BundleInstall::FaultHook faultAt;
  };

  // The user defaults keys.
  static constexpr const char* kAutomaticChecksKey = "updateAutomaticChecks";
  static constexpr const char* kAutomaticDownloadsKey = "updateAutomaticDownloads";
  static constexpr const char* kLastCheckTimeKey = "updateLastCheckTime";     // seconds since 1970
  static constexpr const char* kNewestFeedKey = "updateNewestFeedPublished";  // seconds since 1970
  static constexpr double kDefaultCheckInterval = 21600;
  // Seconds the feed may take to arrive, whole.
  static constexpr double kFeedDeadline = 30;
  // The archive must arrive at this rate on average (bytes per second), after a start-up allowance.
  static constexpr double kArchiveMinimumRate = 64 * 1024;
  static constexpr double kArchiveAllowance = 60;
  static constexpr double kSelfCheckDeadline = 20;

  explicit SoftwareUpdater(Hooks hooks = {});
  ~SoftwareUpdater() override;

  // Repairs what an install cut short left, then schedules the next automatic check.
  void start();

  [[nodiscard]] bool automaticallyChecksForUpdates() const { return automaticChecks_; }
  // Stored as the user's choice, also when unchanged.
  void setAutomaticallyChecksForUpdates(bool on);
  [[nodiscard]] bool automaticallyDownloadsUpdates() const { return automaticDownloads_; }
  void setAutomaticallyDownloadsUpdates(bool on);
  // False while a check, a download or an unpacking runs, and when updates are not configured: the
  // feed address is missing or not HTTPS, or the bundle holds no usable public key.
  [[nodiscard]] bool canCheckForUpdates() const { return configured_ && !busy_; }

  // A check the user asked for: a newer build is downloaded whatever automaticallyDownloadsUpdates says.
  Q_INVOKABLE void checkForUpdates();

  // At a normal quit: replaces the running bundle with the staged one, unless a night's lock is up in
  // any copy of the app.
  void installStagedUpdate();

  // The verified build waiting for the quit, if any, and its bundle.
  [[nodiscard]] std::optional<std::int64_t> stagedBuild() const;
  [[nodiscard]] std::optional<std::string> stagedBundle() const;
  // Where every copy stages, each in a folder of its own.
  static std::string stagingDirectory();
  // Whole seconds.
  static double archiveDeadline(std::int64_t length);

 signals:
  void automaticallyChecksForUpdatesChanged();
  void automaticallyDownloadsUpdatesChanged();
  void canCheckForUpdatesChanged();

 private:
  struct Staged {
    std::int64_t build;
    std::string folder;      // this process's own, under stagingDirectory()
    std::string bundlePath;  // the unpacked Nocten.app in it
  };
  struct Download;

  void scheduleNextCheck();
  void scheduledCheckDue();
  void beginCheck(bool userInitiated);
  void feedArrived(bool userInitiated, UpdateFetcher::Reply reply);
  void download(const UpdateItem& item);
  void archiveArrived(const UpdateItem& item, const std::shared_ptr<Download>& download,
                      UpdateFetcher::Reply reply);
  void unpacked(const UpdateItem& item, const std::string& folder, const std::optional<std::string>& problem);
  bool holdStagingLock(const UpdateItem& item);
  void releaseStagingLockIfIdle();
  void repairBundle();
  void setBusy(bool busy);
  [[nodiscard]] bool lockIsUp() const;
  [[nodiscard]] std::optional<std::string> selfCheck(const std::string& bundle) const;

  Hooks hooks_;
  QUrl feedURL_;
  std::optional<QByteArray> publicKey_;
  bool configured_ = false;
  double interval_ = kDefaultCheckInterval;
  bool automaticChecks_ = false;
  bool automaticDownloads_ = false;
  bool busy_ = false;
  TimerRef timer_;
  std::unique_ptr<UpdateFetcher> fetcher_;
  std::optional<Staged> staged_;
  // Held from the download until the install is over; shared with an unpacking under way.
  std::shared_ptr<FileLock> stagingLock_;
  std::shared_ptr<SerialQueue> unpackQueue_;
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
