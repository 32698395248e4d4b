#include "update/SoftwareUpdater.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "core/AppSupport.h"
#include "core/Constants.h"
#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"
#include "update/LogText.h"
#include "update/Unpacker.h"

namespace nocten {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBundleName = "Nocten.app";
constexpr const char* kArchiveName = "archive.tar.gz";
constexpr const char* kStagingLockName = "staging.lock";

// Every line passes through here: whatever the feed or the server put into it stays on one line.
void log(const std::string& line) { DebugLog::shared().append("update: " + printable(line)); }

const Value* infoValue(const Value::Dictionary& info, const char* key) {
  const auto it = info.find(key);
  return it == info.end() ? nullptr : &it->second;
}

std::string infoString(const Value::Dictionary& info, const char* key) {
  const Value* value = infoValue(info, key);
  const auto* text = value ? value->get<std::string>() : nullptr;
  return text ? *text : std::string();
}

std::optional<bool> infoBool(const Value::Dictionary& info, const char* key) {
  const Value* value = infoValue(info, key);
  const bool* flag = value ? value->get<bool>() : nullptr;
  return flag ? std::optional<bool>(*flag) : std::nullopt;
}

std::optional<double> positiveNumber(const Value* value) {
  if (!value) return std::nullopt;
  double number = 0;
  if (const auto* integer = value->get<std::int64_t>()) number = static_cast<double>(*integer);
  if (const auto* real = value->get<double>()) number = *real;
  return number > 0 ? std::optional<double>(number) : std::nullopt;
}

// A build number written as a decimal string ("15").
std::optional<std::int64_t> buildNumber(const std::string& text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

double nowSeconds() { return static_cast<double>(RunLoop::main().now().toMSecsSinceEpoch()) / 1000.0; }

std::string describe(const UpdateItem& item) {
  return item.version + " (build " + std::to_string(item.build) + ")";
}

std::string bundleIdentifier() {
  std::string identifier = infoString(platform().bundle->infoDictionary(), "CFBundleIdentifier");
  return identifier.empty() ? kBundleIdentifier : identifier;
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

// An archive on its way to disk: written to a private file and hashed as it arrives.
struct SoftwareUpdater::Download {
  std::string folder;
  int fd = -1;
  QCryptographicHash digest{QCryptographicHash::Sha256};
  std::int64_t written = 0;

  ~Download() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  bool take(const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    digest.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
    written += static_cast<std::int64_t>(size);
    return true;
  }
};

SoftwareUpdater::SoftwareUpdater(Hooks hooks)
    : hooks_(std::move(hooks)), self_(std::make_shared<SoftwareUpdater*>(this)) {
  const auto& info = platform().bundle->infoDictionary();
  feedURL_ = QUrl(QString::fromStdString(infoString(info, "NoctenUpdateFeedURL")), QUrl::StrictMode);
  publicKey_ = decodePublicKey(infoString(info, "NoctenUpdatePublicKey"));
  configured_ = isHttpsURL(feedURL_) && publicKey_;
  interval_ = positiveNumber(infoValue(info, "NoctenUpdateCheckInterval")).value_or(kDefaultCheckInterval);
  auto& defaults = UserDefaults::standard();
  automaticChecks_ = defaults.typedBool(kAutomaticChecksKey)
                         .value_or(infoBool(info, "NoctenUpdateAutomaticChecks").value_or(false));
  automaticDownloads_ = defaults.typedBool(kAutomaticDownloadsKey)
                            .value_or(infoBool(info, "NoctenUpdateAutomaticInstall").value_or(false));
}

SoftwareUpdater::~SoftwareUpdater() {
  if (timer_) timer_->invalidate();
}

void SoftwareUpdater::start() {
  if (!isHttpsURL(feedURL_)) {
    log("updates are off: the feed address is not HTTPS");
  } else if (!publicKey_) {
    log("updates are off: the bundle holds no usable public key");
  }
  repairBundle();
  scheduleNextCheck();
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool on) {
  UserDefaults::standard().set(kAutomaticChecksKey, on);
  if (on == automaticChecks_) return;
  automaticChecks_ = on;
  emit automaticallyChecksForUpdatesChanged();
  scheduleNextCheck();
}

void SoftwareUpdater::setAutomaticallyDownloadsUpdates(bool on) {
  UserDefaults::standard().set(kAutomaticDownloadsKey, on);
  if (on == automaticDownloads_) return;
  automaticDownloads_ = on;
  emit automaticallyDownloadsUpdatesChanged();
}

void SoftwareUpdater::checkForUpdates() {
  if (canCheckForUpdates()) beginCheck(true);
}

std::optional<std::int64_t> SoftwareUpdater::stagedBuild() const {
  if (!staged_) return std::nullopt;
  return staged_->build;
}

std::optional<std::string> SoftwareUpdater::stagedBundle() const {
  if (!staged_) return std::nullopt;
  return staged_->bundlePath;
}

std::string SoftwareUpdater::stagingDirectory() { return AppSupport::url("Update"); }

double SoftwareUpdater::archiveDeadline(std::int64_t length) {
  return std::ceil(kArchiveAllowance + static_cast<double>(length) / kArchiveMinimumRate);
}

bool SoftwareUpdater::lockIsUp() const { return (hooks_.lockIsUp && hooks_.lockIsUp()) || NightLock::isUp(); }

std::optional<std::string> SoftwareUpdater::selfCheck(const std::string& bundle) const {
  if (hooks_.selfCheck) return hooks_.selfCheck(bundle);
  return BundleInstall::runSelfCheck(bundle, kSelfCheckDeadline);
}

void SoftwareUpdater::setBusy(bool busy) {
  if (busy == busy_) return;
  const bool could = canCheckForUpdates();
  busy_ = busy;
  if (could != canCheckForUpdates()) emit canCheckForUpdatesChanged();
}

void SoftwareUpdater::scheduleNextCheck() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (!automaticChecks_ || !configured_) return;
  // Due at once when never checked; a last check in the future (the clock went back) counts as now.
  double delay = 0;
  if (const auto last = UserDefaults::standard().object(kLastCheckTimeKey)) {
    if (const auto seconds = positiveNumber(&*last)) {
      delay = std::clamp(*seconds + interval_ - nowSeconds(), 0.0, interval_);
    }
  }
  timer_ = RunLoop::main().schedule(delay, false, [weak = std::weak_ptr(self_)] {
    if (auto self = weak.lock()) (*self)->scheduledCheckDue();
  });
}

void SoftwareUpdater::scheduledCheckDue() {
  timer_.reset();
  if (busy_ || lockIsUp()) {
    log(busy_ ? "check skipped: the last one has not finished" : "check skipped during a night's lock");
    // Not now; the next turn comes an interval later.
    timer_ = RunLoop::main().schedule(interval_, false, [weak = std::weak_ptr(self_)] {
      if (auto self = weak.lock()) (*self)->scheduledCheckDue();
    });
    return;
  }
  beginCheck(false);
}

void SoftwareUpdater::beginCheck(bool userInitiated) {
  setBusy(true);
  // Counted at its start, so that a failing feed is asked again only an interval later.
  UserDefaults::standard().set(kLastCheckTimeKey, nowSeconds());
  scheduleNextCheck();
  if (!fetcher_) fetcher_ = hooks_.makeFetcher ? hooks_.makeFetcher() : makeNetworkFetcher();
  fetcher_->get({feedURL_, kMaxFeedBytes, kFeedDeadline, {}},
                [weak = std::weak_ptr(self_), userInitiated](UpdateFetcher::Reply reply) {
                  if (auto self = weak.lock()) (*self)->feedArrived(userInitiated, std::move(reply));
                });
}

void SoftwareUpdater::feedArrived(bool userInitiated, UpdateFetcher::Reply reply) {
  const auto done = [&](const std::string& line) {
    if (!line.empty()) log(line);
    setBusy(false);
  };
  if (!reply.error.empty()) return done("check failed: " + addressForLog(feedURL_) + ": " + reply.error);
  auto parsed = parseUpdateFeed(reply.body, *publicKey_);
  if (const auto* error = std::get_if<std::string>(&parsed)) return done("feed refused: " + *error);
  const UpdateItem item = std::get<UpdateItem>(std::move(parsed));
  if (nowSeconds() >= static_cast<double>(item.expires)) {
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(item.expires, Qt::UTC);
    return done("feed refused: it expired on " + expiry.toString(Qt::ISODate).toStdString());
  }
  // A server may not take the app back to an older feed, and with it an older build.
  auto& defaults = UserDefaults::standard();
  const std::int64_t newestSeen = defaults.typedInteger(kNewestFeedKey).value_or(0);
  if (item.published < newestSeen) return done("feed refused: it is older than one seen before");
  if (item.published > newestSeen) defaults.set(kNewestFeedKey, item.published);

  // The newest of the running build, the one on disk (another copy may have installed one) and the
  // staged one.
  const auto running = buildNumber(infoString(platform().bundle->infoDictionary(), "CFBundleVersion"));
  if (!running) return done("check failed: the running build is unknown");
  std::int64_t newest =
      std::max(*running, BundleInstall::buildOf(platform().bundle->bundlePath()).value_or(0));
  if (staged_) newest = std::max(newest, staged_->build);
  if (item.build <= newest) return done({});
  if (!userInitiated && !automaticDownloads_) return done(describe(item) + " available");
  if (lockIsUp()) return done(describe(item) + " not downloaded during a night's lock");
  if (!holdStagingLock(item)) return done({});
  download(item);
}

bool SoftwareUpdater::holdStagingLock(const UpdateItem& item) {
  if (stagingLock_) return true;
  const std::string folder = stagingDirectory();
  bool busy = false;
  std::optional<FileLock> lock;
  if (AppSupport::ensureDirectory() && (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)) {
    lock = FileLock::tryHold(folder + "/" + kStagingLockName, FileLock::Kind::exclusive, &busy);
  }
  if (!lock) {
    log(describe(item) + (busy ? " not downloaded: another copy of the app is staging an update"
                               : " not downloaded: could not write the staging folder"));
    return false;
  }
  stagingLock_ = std::make_shared<FileLock>(std::move(*lock));
  // What copies that are gone left behind; no other copy stages while the lock is held.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename() != kStagingLockName) removeTree(entry.path().string());
  }
  return true;
}

void SoftwareUpdater::releaseStagingLockIfIdle() {
  if (!staged_) stagingLock_.reset();
}

void SoftwareUpdater::download(const UpdateItem& item) {
  auto target = std::make_shared<Download>();
  std::string pattern = stagingDirectory() + "/stage-XXXXXX";
  // mkdtemp makes the folder with mode 0700: private from the start.
  if (::mkdtemp(pattern.data())) {
    target->folder = pattern;
    target->fd = ::open((pattern + "/" + kArchiveName).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (target->fd < 0) {
    if (!target->folder.empty()) removeTree(target->folder);
    log(describe(item) + " not downloaded: could not write the staging folder");
    releaseStagingLockIfIdle();
    setBusy(false);
    return;
  }
  UpdateFetcher::Request request{
      item.archiveURL, item.length, archiveDeadline(item.length),
      [target](const char* data, std::size_t size) { return target->take(data, size); }};
  fetcher_->get(std::move(request), [weak = std::weak_ptr(self_), item, target](UpdateFetcher::Reply reply) {
    if (auto self = weak.lock()) (*self)->archiveArrived(item, target, std::move(reply));
  });
}

void SoftwareUpdater::archiveArrived(const UpdateItem& item, const std::shared_ptr<Download>& download,
                                     UpdateFetcher::Reply reply) {
  download->close();
  std::string problem;
  if (!reply.error.empty()) {
    problem = " download failed: " + addressForLog(item.archiveURL) + ": " + reply.error;
  } else if (download->written != item.length) {
    problem =
        " refused: " + std::to_string(download->written) + " bytes instead of " + std::to_string(item.length);
  } else if (download->digest.result() != item.sha256) {
    problem = " refused: the archive's digest is not the feed's";
  }
  if (!problem.empty()) {
    removeTree(download->folder);
    log(describe(item) + problem);
    releaseStagingLockIfIdle();
    setBusy(false);
    return;
  }
  // Off the main thread: a large archive takes seconds to unpack. The task holds the staging lock
  // with the updater, so that it is not let go while files are still being written.
  if (!unpackQueue_) unpackQueue_ = RunLoop::main().makeSerialQueue("update.unpack");
  unpackQueue_->async([weak = std::weak_ptr(self_), item, folder = download->folder, lock = stagingLock_,
                       identifier = bundleIdentifier()] {
    const std::string archive = folder + "/" + kArchiveName;
    const std::string unpacked = folder + "/unpacked";
    std::optional<std::string> problem;
    if (::mkdir(unpacked.c_str(), 0700) != 0) {
      problem = "could not write the staging folder";
    } else {
      problem = unpackArchive(archive, unpacked, kBundleName);
    }
    if (!problem)
      problem = BundleInstall::problemWithBundle(unpacked + "/" + kBundleName, identifier, item.build);
    std::error_code ignored;
    fs::remove(archive, ignored);
    RunLoop::main().post([weak, item, folder, problem] {
      if (auto self = weak.lock()) (*self)->unpacked(item, folder, problem);
    });
  });
}

void SoftwareUpdater::unpacked(const UpdateItem& item, const std::string& folder,
                               const std::optional<std::string>& problem) {
  if (problem) {
    removeTree(folder);
    log(describe(item) + " refused: " + *problem);
    releaseStagingLockIfIdle();
  } else {
    if (staged_) removeTree(staged_->folder);
    staged_ = Staged{item.build, folder, folder + "/unpacked/" + kBundleName};
    log(describe(item) + " staged");
  }
  setBusy(false);
}

void SoftwareUpdater::repairBundle() {
  const std::string target = platform().bundle->bundlePath();
  if (!BundleInstall::somethingBeside(target)) return;
  std::optional<FileLock> taken;
  if (!stagingLock_) {
    // An install under way in another copy holds it: what lies beside the app is that install's.
    AppSupport::ensureDirectory();
    ::mkdir(stagingDirectory().c_str(), 0700);
    taken = FileLock::tryHold(stagingDirectory() + "/" + kStagingLockName, FileLock::Kind::exclusive);
    if (!taken) return;
  }
  const auto line = BundleInstall::repair(target, bundleIdentifier(),
                                          [this](const std::string& bundle) { return selfCheck(bundle); });
  if (line) log(*line);
}

void SoftwareUpdater::installStagedUpdate() {
  if (!staged_) {
    repairBundle();
    return;
  }
  if (lockIsUp()) {
    log("not installed during a night's lock");
    return;
  }
  // Held through the swap, so that no night of another copy starts to count on the bundle meanwhile.
  const auto nightLock = NightLock::holdForInstall();
  if (!nightLock) {
    log("not installed during a night's lock");
    return;
  }
  repairBundle();
  const Staged staged = *staged_;
  const auto finish = [&](const std::string& line) {
    staged_.reset();
    removeTree(staged.folder);
    stagingLock_.reset();
    log(line);
  };

  const std::string target = platform().bundle->bundlePath();
  if (fs::path(target).extension() != ".app" || !fs::is_directory(fs::symlink_status(target))) {
    return finish("install skipped: not running from an app bundle");
  }
  // Looked at again right before the swap: what is staged, and what is installed by now.
  if (const auto problem =
          BundleInstall::problemWithBundle(staged.bundlePath, bundleIdentifier(), staged.build)) {
    return finish("install skipped: the staged build " + std::to_string(staged.build) +
                  " is damaged: " + *problem);
  }
  if (const auto installed = BundleInstall::buildOf(target); installed && *installed >= staged.build) {
    return finish("install skipped: build " + std::to_string(*installed) + " is installed already");
  }
  const auto outcome = BundleInstall::install(
      staged.bundlePath, target, staged.build,
      [this](const std::string& bundle) { return selfCheck(bundle); }, hooks_.faultAt);
  // Cut short as a killed process would be: nothing more happens in it.
  if (outcome.kind == BundleInstall::Outcome::Kind::abandoned) return;
  finish(outcome.message);
}

SoftwareUpdaterController::SoftwareUpdaterController(SoftwareUpdater::Hooks hooks)
    : updater_(std::make_unique<SoftwareUpdater>(std::move(hooks))) {
  updater_->start();
}

}  // namespace nocten
