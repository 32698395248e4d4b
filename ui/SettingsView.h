#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>

#include "core/RunLoop.h"

namespace nocten {

class SoftwareUpdater;

// The state and behaviour of the settings window; SettingsView.qml draws it and forwards the user's
// actions here. Every setter writes through to the user defaults at once.
class SettingsView final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int startHour READ startHour WRITE setStartHour NOTIFY startHourChanged)
  Q_PROPERTY(bool axTrusted READ axTrusted NOTIFY axTrustedChanged)
  Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
  Q_PROPERTY(bool blockingNow READ blockingNow NOTIFY blockingNowChanged)
  Q_PROPERTY(bool use24Hour READ use24Hour NOTIFY use24HourChanged)
  Q_PROPERTY(bool autoUpdates READ autoUpdates NOTIFY autoUpdatesChanged)
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
  Q_PROPERTY(bool lockedNow READ lockedNow NOTIFY lockedNowChanged)
  Q_PROPERTY(QVariantList hourOptions READ hourOptions NOTIFY startHourChanged)
  Q_PROPERTY(QString scheduleSummary READ scheduleSummary NOTIFY startHourChanged)
  Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

 public:
  static constexpr double kAxTimerInterval = 2.0;

  // What the app delegate hands over, read when it builds the view.
  struct Fields {
    // The software updater that the updates card drives; none leaves the card idle.
    SoftwareUpdater* updater = nullptr;
    std::function<void()> onTestNow;
    std::function<void()> onPreviewOnboarding;
    std::function<void()> onUninstall;
    int startHour = 0;
    bool axTrusted = false;
    bool enabled = true;
    bool blockingNow = false;
    bool use24Hour = false;
    bool autoUpdates = true;
    bool canCheckForUpdates = false;
    double axTimerInterval = kAxTimerInterval;
  };

  // Calls into the layers above, handed down by the app delegate; an empty one does nothing.
  struct Actions {
    // Installs the LaunchAgent; true when it is loaded afterwards.
    std::function<bool()> installAgent;
    // Asks the user to switch the app back on in Login Items; empty when the application's
    // delegate is not the app delegate.
    std::function<void()> beginLoginItemsRecovery;
    // The permission guide for the Accessibility list, and its end.
    std::function<void()> presentGuide;
    std::function<void()> dismissGuide;
  };

  SettingsView(Fields fields, Actions actions);
  ~SettingsView() override;

  [[nodiscard]] int startHour() const { return startHour_; }
  [[nodiscard]] bool axTrusted() const { return axTrusted_; }
  [[nodiscard]] bool enabled() const { return enabled_; }
  [[nodiscard]] bool blockingNow() const { return blockingNow_; }
  [[nodiscard]] bool use24Hour() const { return use24Hour_; }
  [[nodiscard]] bool autoUpdates() const { return autoUpdates_; }
  [[nodiscard]] bool canCheckForUpdates() const { return canCheckForUpdates_; }
  // Blocking is switched on and the current hour lies inside the blocking hours.
  [[nodiscard]] bool lockedNow() const { return enabled_ && blockingNow_; }
  // The hour menu's options: {hour, label} in menu order.
  [[nodiscard]] QVariantList hourOptions() const;
  [[nodiscard]] QString scheduleSummary() const;
  [[nodiscard]] QString appVersion() const;

  // Always the 12-hour form: 0 is "12:00 AM", 23 "11:00 PM".
  Q_INVOKABLE static QString hourLabel(int hour);

  // The hour menu's selection; a change runs commitHours().
  void setStartHour(int hour);
  // The setters of the three bindings.
  Q_INVOKABLE void setEnabledBinding(bool on);
  Q_INVOKABLE void setClockBinding(bool use24Hour);
  Q_INVOKABLE void setAutoUpdatesBinding(bool on);
  void commitHours();

  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();
  // The 2 s tick while the view is on screen.
  void tick();

  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void uninstall();
  // Handed over, but no control invokes them.
  void testNow();
  void previewOnboarding();

 signals:
  void startHourChanged();
  void axTrustedChanged();
  void enabledChanged();
  void blockingNowChanged();
  void use24HourChanged();
  void autoUpdatesChanged();
  void canCheckForUpdatesChanged();
  void lockedNowChanged();

 private:
  void receiveCanCheck();
  template <typename Change>
  void changeLockedNow(Change change);
  void setAutoUpdates(bool on);
  void setCanCheckForUpdates(bool can);

  Fields fields_;
  Actions actions_;
  QPointer<SoftwareUpdater> updater_;
  int startHour_;
  bool axTrusted_;
  bool enabled_;
  bool blockingNow_;
  bool use24Hour_;
  bool autoUpdates_;
  bool canCheckForUpdates_;
  OwnedTimer axTimer_;
  QMetaObject::Connection canCheckReceiver_;
};

}  // namespace nocten
