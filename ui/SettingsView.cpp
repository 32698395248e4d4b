#include "ui/SettingsView.h"

#include <QVariantMap>

#include "core/Config.h"
#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"
#include "update/SoftwareUpdater.h"

namespace nocten {

namespace {

// The window keeps working when the preferences cannot be written; the debug log says so.
void write(const std::string& key, const Value& value) {
  auto& defaults = UserDefaults::standard();
  if (!defaults.set(key, value))
    DebugLog::shared().append("settings: could not write " + key + " to " + defaults.path());
}

QString infoString(const char* key, const char* fallback) {
  const Value::Dictionary& info = platform().bundle->infoDictionary();
  const auto found = info.find(key);
  if (found != info.end()) {
    if (const auto* text = found->second.get<std::string>()) return QString::fromStdString(*text);
  }
  return QString::fromLatin1(fallback);
}

}  // namespace

SettingsView::SettingsView(Fields fields, Actions actions)
    : fields_(std::move(fields)),
      actions_(std::move(actions)),
      updater_(fields_.updater),
      startHour_(fields_.startHour),
      axTrusted_(fields_.axTrusted),
      enabled_(fields_.enabled),
      blockingNow_(fields_.blockingNow),
      use24Hour_(fields_.use24Hour),
      autoUpdates_(fields_.autoUpdates),
      canCheckForUpdates_(fields_.canCheckForUpdates) {}

SettingsView::~SettingsView() { QObject::disconnect(canCheckReceiver_); }

QString SettingsView::hourLabel(int hour) {
  // Also sane for an hour outside 0-23 that the store may hold.
  const int dial = ((hour % 12) + 12) % 12;
  return QStringLiteral("%1:00 %2")
      .arg(dial == 0 ? 12 : dial)
      .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QVariantList SettingsView::hourOptions() const {
  QVariantList options;
  for (int hour : Config::startHourOptions(startHour_)) {
    options.append(QVariantMap{{QStringLiteral("hour"), hour}, {QStringLiteral("label"), hourLabel(hour)}});
  }
  return options;
}

QString SettingsView::scheduleSummary() const {
  // The unlock time is fixed text, whatever end hour is stored.
  return QStringLiteral("Locks ") + hourLabel(startHour_) + QStringLiteral(", unlocks ") +
         QString::number(6) + QStringLiteral(":00 ") + QStringLiteral("AM") + QStringLiteral(".");
}

QString SettingsView::appVersion() const {
  return infoString("CFBundleShortVersionString", "1.0") + QStringLiteral(" (build ") +
         infoString("CFBundleVersion", "?") + QStringLiteral(")");
}

template <typename Change>
void SettingsView::changeLockedNow(Change change) {
  const bool before = lockedNow();
  change();
  if (lockedNow() != before) emit lockedNowChanged();
}

void SettingsView::setStartHour(int hour) {
  if (hour == startHour_) return;
  startHour_ = hour;
  emit startHourChanged();
  commitHours();
}

void SettingsView::setEnabledBinding(bool on) {
  if (!on && lockedNow()) return;
  if (on != enabled_) {
    changeLockedNow([&] { enabled_ = on; });
    emit enabledChanged();
  }
  write("blockingEnabled", on);
  DebugLog::shared().append(std::string("nocten ") + (on ? "enabled" : "disabled") + " by user");
}

void SettingsView::commitHours() {
  if (lockedNow()) {
    // Snaps back; the change this makes comes here once more and ends, as nothing changes then.
    setStartHour(Config::startHour());
    return;
  }
  write("blockStartHour", startHour_);
  write("blockEndHour", 6);
  if (UserDefaults::standard().boolForKey("onboardingComplete")) {
    const bool installed = actions_.installAgent && actions_.installAgent();
    if (!installed && actions_.beginLoginItemsRecovery) actions_.beginLoginItemsRecovery();
  }
  DebugLog::shared().append("schedule updated → lock " + hourLabel(startHour_).toStdString());
}

void SettingsView::setClockBinding(bool use24Hour) {
  if (use24Hour != use24Hour_) {
    use24Hour_ = use24Hour;
    emit use24HourChanged();
  }
  write("use24HourClock", use24Hour);
}

void SettingsView::setAutoUpdatesBinding(bool on) {
  setAutoUpdates(on);
  if (updater_) {
    updater_->setAutomaticallyChecksForUpdates(on);
    updater_->setAutomaticallyDownloadsUpdates(on);
  }
  DebugLog::shared().append(std::string("automatic updates ") + (on ? "on" : "off") + " by user");
}

void SettingsView::setAutoUpdates(bool on) {
  if (on == autoUpdates_) return;
  autoUpdates_ = on;
  emit autoUpdatesChanged();
}

void SettingsView::setCanCheckForUpdates(bool can) {
  if (can == canCheckForUpdates_) return;
  canCheckForUpdates_ = can;
  emit canCheckForUpdatesChanged();
}

void SettingsView::appear() {
  // The download flag counts only when the check flag is on.
  setAutoUpdates(updater_ && updater_->automaticallyChecksForUpdates() &&
                 updater_->automaticallyDownloadsUpdates());
  if (updater_ && !canCheckReceiver_) {
    canCheckReceiver_ = QObject::connect(updater_, &SoftwareUpdater::canCheckForUpdatesChanged, this,
                                         [this] { receiveCanCheck(); });
  }
  receiveCanCheck();
  if (!axTimer_.running()) {
    QPointer<SettingsView> weak(this);
    axTimer_.start(fields_.axTimerInterval, [weak] {
      if (weak) weak->tick();
    });
  }
}

void SettingsView::disappear() {
  axTimer_.stop();
  QObject::disconnect(canCheckReceiver_);
  canCheckReceiver_ = {};
  if (actions_.dismissGuide) actions_.dismissGuide();
}

void SettingsView::receiveCanCheck() { setCanCheckForUpdates(updater_ && updater_->canCheckForUpdates()); }

void SettingsView::tick() {
  const bool trusted = platform().accessibility->isProcessTrusted();
  if (trusted && !axTrusted_) {
    if (actions_.dismissGuide) actions_.dismissGuide();
    platform().application->activate(true);
  }
  if (trusted != axTrusted_) {
    axTrusted_ = trusted;
    emit axTrustedChanged();
  }
  const bool blocking = Config::isBlockingNow(RunLoop::main().now());
  if (blocking != blockingNow_) {
    changeLockedNow([&] { blockingNow_ = blocking; });
    emit blockingNowChanged();
  }
}

void SettingsView::openSettings() {
  if (actions_.presentGuide) actions_.presentGuide();
}

void SettingsView::checkForUpdates() {
  // The button is disabled while the updater cannot begin a check; a click that arrives anyway does
  // nothing.
  if (!canCheckForUpdates_ || !updater_) return;
  updater_->checkForUpdates();
}

void SettingsView::uninstall() {
  if (fields_.onUninstall) fields_.onUninstall();
}

void SettingsView::testNow() {
  if (fields_.onTestNow) fields_.onTestNow();
}

void SettingsView::previewOnboarding() {
  if (fields_.onPreviewOnboarding) fields_.onPreviewOnboarding();
}

}  // namespace nocten
