#include "update/SoftwareUpdater.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "core/AppSupport.h"
#include "core/Constants.h"
#include "core/DebugLog.h"
#include "core/FileUtil.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"
#include "platform/PropertyList.h"

namespace nocten {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTar = "/bin/tar";

void log(const std::string& line) { DebugLog::shared().append("update: " + line); }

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

// Why an unpacked bundle cannot replace ours, or none when it can.
std::optional<std::string> problemWithBundle(const std::string& bundle, std::int64_t build) {
  std::error_code ec;
  if (fs::symlink_status(bundle, ec).type() != fs::file_type::directory)
    return "no Nocten.app in the archive";
  const auto executable = fs::symlink_status(bundle + "/Contents/MacOS/Nocten", ec);
  if (executable.type() != fs::file_type::regular ||
      (executable.permissions() & fs::perms::owner_exec) == fs::perms::none) {
    return "no executable in the bundle";
  }
  const std::string infoPath = bundle + "/Contents/Info.plist";
  std::optional<Value> parsed;
  if (fs::symlink_status(infoPath, ec).type() == fs::file_type::regular) {
    if (auto bytes = FileUtil::readFile(infoPath, 1024 * 1024)) parsed = PropertyList::parse(*bytes);
  }
  const auto* info = parsed ? parsed->get<Value::Dictionary>() : nullptr;
  if (!info) return "no Info.plist in the bundle";
  std::string expected = infoString(platform().bundle->infoDictionary(), "CFBundleIdentifier");
  if (expected.empty()) expected = kBundleIdentifier;
  if (infoString(*info, "CFBundleIdentifier") != expected) return "another bundle identifier";
  if (buildNumber(infoString(*info, "CFBundleVersion")) != build) return "not the announced build";
  return std::nullopt;
}

}  // namespace

SoftwareUpdater::SoftwareUpdater(Hooks hooks)
    : hooks_(std::move(hooks)), self_(std::make_shared<SoftwareUpdater*>(this)) {
  const auto& info = platform().bundle->infoDictionary();
  feedURL_ = QUrl(QString::fromStdString(infoString(info, "NoctenUpdateFeedURL")), QUrl::StrictMode);
  feedUsable_ = isHttpsURL(feedURL_);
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

void SoftwareUpdater::start() { scheduleNextCheck(); }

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

std::string SoftwareUpdater::stagingDirectory() { return AppSupport::url("Update"); }

bool SoftwareUpdater::lockIsUp() const { return hooks_.lockIsUp && hooks_.lockIsUp(); }

std::error_code SoftwareUpdater::rename(const std::string& from, const std::string& to) const {
  if (hooks_.rename) return hooks_.rename(from, to);
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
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
  if (!automaticChecks_ || !feedUsable_) return;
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
  fetcher_->get(feedURL_, kMaxFeedBytes,
                [weak = std::weak_ptr(self_), userInitiated](UpdateFetcher::Reply reply) {
                  if (auto self = weak.lock()) (*self)->feedArrived(userInitiated, std::move(reply));
                });
}

void SoftwareUpdater::feedArrived(bool userInitiated, UpdateFetcher::Reply reply) {
  if (!reply.error.empty()) {
    log("check failed: " + reply.error);
    setBusy(false);
    return;
  }
  auto parsed = parseUpdateFeed(reply.body);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    log("feed refused: " + *error);
    setBusy(false);
    return;
  }
  const UpdateItem item = std::get<UpdateItem>(std::move(parsed));
  const auto running = buildNumber(infoString(platform().bundle->infoDictionary(), "CFBundleVersion"));
  if (!running) {
    log("check failed: the running build is unknown");
    setBusy(false);
    return;
  }
  const bool wanted = item.build > *running && !(staged_ && staged_->build == item.build);
  if (!wanted) {
    setBusy(false);
    return;
  }
  if (!userInitiated && !automaticDownloads_) {
    log(describe(item) + " available");
    setBusy(false);
    return;
  }
  if (lockIsUp()) {
    log(describe(item) + " not downloaded during a night's lock");
    setBusy(false);
    return;
  }
  fetcher_->get(item.archiveURL, item.length,
                [weak = std::weak_ptr(self_), item](UpdateFetcher::Reply reply) {
                  if (auto self = weak.lock()) (*self)->archiveArrived(item, std::move(reply));
                });
}

void SoftwareUpdater::archiveArrived(const UpdateItem& item, UpdateFetcher::Reply reply) {
  const auto key = decodePublicKey(infoString(platform().bundle->infoDictionary(), "NoctenUpdatePublicKey"));
  if (!reply.error.empty()) {
    log(describe(item) + " download failed: " + reply.error);
  } else if (reply.body.size() != item.length) {
    log(describe(item) + " refused: " + std::to_string(reply.body.size()) + " bytes instead of " +
        std::to_string(item.length));
  } else if (!key) {
    log(describe(item) + " refused: the bundle holds no valid public key");
  } else if (!verifyEd25519(*key, item.signature, reply.body)) {
    log(describe(item) + " refused: the signature does not verify");
  } else {
    stage(item, reply.body);
  }
  setBusy(false);
}

void SoftwareUpdater::stage(const UpdateItem& item, const QByteArray& archive) {
  const std::string folder = stagingDirectory();
  const std::string archivePath = folder + "/update.tar.gz";
  const std::string unpacked = folder + "/unpacked";
  std::error_code ec;
  staged_.reset();
  fs::remove_all(folder, ec);
  const auto fail = [&](const std::string& why) {
    fs::remove_all(folder, ec);
    log(describe(item) + " refused: " + why);
  };
  // Private from the start: created with its final mode.
  if (!AppSupport::ensureDirectory() || ::mkdir(folder.c_str(), 0700) != 0 ||
      ::mkdir(unpacked.c_str(), 0700) != 0 ||
      !FileUtil::writeAtomically(archivePath, archive.toStdString(), 0600)) {
    fail("could not write the staging folder");
    return;
  }
  const int status = platform().processes->run(kTar, {"-x", "-z", "-f", archivePath, "-C", unpacked});
  fs::remove(archivePath, ec);
  if (status != 0) {
    fail("could not unpack the archive (status " + std::to_string(status) + ")");
    return;
  }
  const std::string bundle = unpacked + "/Nocten.app";
  if (const auto problem = problemWithBundle(bundle, item.build)) {
    fail(*problem);
    return;
  }
  staged_ = Staged{item.build, bundle};
  log(describe(item) + " staged");
}

void SoftwareUpdater::installStagedUpdate() {
  if (!staged_) return;
  if (lockIsUp()) {
    log("not installed during a night's lock");
    return;
  }
  const Staged staged = *staged_;
  staged_.reset();
  std::error_code ignored;
  const auto cleanUp = [&] { fs::remove_all(stagingDirectory(), ignored); };

  const fs::path bundle = platform().bundle->bundlePath();
  if (bundle.extension() != ".app" ||
      fs::symlink_status(bundle, ignored).type() != fs::file_type::directory) {
    log("install skipped: not running from an app bundle");
    cleanUp();
    return;
  }
  const std::string name = bundle.filename().string();
  const std::string target = bundle.string();
  const std::string incoming = (bundle.parent_path() / ("." + name + ".incoming")).string();
  const std::string previous = (bundle.parent_path() / ("." + name + ".previous")).string();
  fs::remove_all(incoming, ignored);
  fs::remove_all(previous, ignored);
  const auto fail = [&](const std::string& step, const std::error_code& error) {
    fs::remove_all(incoming, ignored);
    cleanUp();
    log("install failed: " + step + ": " + error.message());
  };

  // Beside the running bundle first, so that the swap is two renames within one folder.
  std::error_code ec = rename(staged.bundlePath, incoming);
  if (ec == std::errc::cross_device_link) {
    ec.clear();
    fs::copy(staged.bundlePath, incoming, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  }
  if (ec) return fail("moving the update beside the app", ec);
  if ((ec = rename(target, previous))) return fail("moving the app aside", ec);
  if ((ec = rename(incoming, target))) {
    // Never leave no app behind.
    const bool restored = !rename(previous, target);
    return fail(
        restored ? "moving the update in" : "moving the update in (the app is left at " + previous + ")", ec);
  }
  fs::remove_all(previous, ec);
  if (ec) log("the previous app is left at " + previous + ": " + ec.message());
  cleanUp();
  log("build " + std::to_string(staged.build) + " installed");
}

SoftwareUpdaterController::SoftwareUpdaterController(SoftwareUpdater::Hooks hooks)
    : updater_(std::make_unique<SoftwareUpdater>(std::move(hooks))) {
  updater_->start();
}

}  // namespace nocten
