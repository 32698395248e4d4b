#include <gtest/gtest.h>

#include <QFont>
#include <QQuickItem>
#include <QTest>

#include "core/UserDefaults.h"
#include "tests/support/HeldUpdater.h"
#include "tests/views/support/ViewTest.h"
#include "ui/SettingsView.h"
#include "ui/Theme.h"

namespace nocten::test {
namespace {

struct State {
  int startHour = 23;
  bool axTrusted = true;
  bool enabled = true;
  bool blockingNow = false;
  bool use24Hour = false;
};

class SettingsViewTest : public ViewTest {
 protected:
  SettingsViewTest() {
    fake.bundle.info = {{"CFBundleShortVersionString", "1.0"},
                        {"CFBundleVersion", "15"},
                        {"NoctenUpdateFeedURL", HeldUpdater::kFeed},
                        {"NoctenUpdatePublicKey", HeldUpdater::kPublicKey}};
    held = std::make_unique<HeldUpdater>();
    held->updater->setAutomaticallyChecksForUpdates(true);
    held->updater->setAutomaticallyDownloadsUpdates(true);
  }
  ~SettingsViewTest() override { destroyView(); }

  QQuickItem* showView(const State& state) {
    destroyView();
    SettingsView::Fields fields;
    fields.updater = held->updater.get();
    fields.onUninstall = [this] { ++uninstalls; };
    fields.startHour = state.startHour;
    fields.axTrusted = state.axTrusted;
    fields.enabled = state.enabled;
    fields.blockingNow = state.blockingNow;
    fields.use24Hour = state.use24Hour;
    SettingsView::Actions actions;
    actions.installAgent = [] { return true; };
    actions.presentGuide = [this] { ++guides; };
    actions.dismissGuide = [this] { ++dismissals; };
    view = std::make_unique<SettingsView>(std::move(fields), std::move(actions));
    QQuickItem* root = show(QStringLiteral("Nocten/Ui/SettingsView.qml"),
                            {{"view", QVariant::fromValue<QObject*>(view.get())}}, QSize(460, 660));
    // The switches' and the scroller's animations settle.
    wait(1.5);
    return root;
  }

  QQuickItem* in(const char* container, const char* name) const {
    auto* item = qobject_cast<QQuickItem*>(findObject(find(container), QString::fromLatin1(name)));
    EXPECT_NE(item, nullptr) << name << " in " << container;
    return item;
  }
  static QString text(const QQuickItem* item) { return item->property("text").toString(); }
  static QColor colour(const QQuickItem* item) { return item->property("color").value<QColor>(); }
  static QFont font(const QQuickItem* item) { return item->property("font").value<QFont>(); }
  static bool shown(const QQuickItem* item) { return item->isVisible() && effectiveOpacity(item) > 0; }

  void expectFont(const QQuickItem* item, int size, QFont::Weight weight = QFont::Normal) {
    const QFont f = font(item);
    EXPECT_EQ(f.family().toStdString(), "Inter") << text(item).toStdString();
    EXPECT_EQ(f.pixelSize(), size) << text(item).toStdString();
    EXPECT_EQ(f.weight(), weight) << text(item).toStdString();
  }

  void click(const QQuickItem* item) {
    // Laid out and drawn, as a user sees it before clicking.
    grab();
    const QPointF centre = sceneRect(item).center();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
    // The rows of a menu closed before go now, so that names find the open menu's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Scrolls the column so that the item is in view.
  void scrollTo(const QQuickItem* item) {
    auto* scroll = find("settingsScroll");
    const QRectF r = item->mapRectToItem(find("settingsColumn"), QRectF(0, 0, item->width(), item->height()));
    const double limit = scroll->property("contentHeight").toDouble() - 660;
    scroll->setProperty("contentY", std::clamp(r.center().y() + 34 - 330, 0.0, limit));
    QCoreApplication::processEvents();
  }

  std::unique_ptr<HeldUpdater> held;
  std::unique_ptr<SettingsView> view;
  int uninstalls = 0;
  int guides = 0;
  int dismissals = 0;
};

TEST_F(SettingsViewTest, TheColumnAndEveryCardAsLaidOut) {
  ASSERT_TRUE(showView({}));
  grab("settings-enabled-top");

  // The column: 22 pt left and right, 34 at the top, 16 between the children.
  const QRectF header = sceneRect(find("header"));
  EXPECT_EQ(header.topLeft(), QPointF(22, 34));
  const QRectF mark = sceneRect(find("headerMark"));
  EXPECT_EQ(mark.size(), QSizeF(40, 40));
  const QQuickItem* title = find("headerTitle");
  EXPECT_EQ(text(title), "NOCTEN");
  expectFont(title, 34, QFont::DemiBold);
  EXPECT_EQ(font(title).letterSpacing(), 3);
  expectColor(colour(title), Qt::white);
  EXPECT_EQ(sceneRect(title).left(), mark.right() + 14);
  EXPECT_NEAR(sceneRect(title).center().y(), mark.center().y(), 0.5);

  const char* cards[] = {"statusCard",      "scheduleCard", "clockCard",
                         "permissionsCard", "updatesCard",  "aboutCard"};
  const char* titles[] = {"NOCTEN", "SCHEDULE", "CLOCK", "PERMISSIONS", "UPDATES", "ABOUT"};
  double below = header.bottom();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(cards[i]);
    const QRectF card = sceneRect(find(cards[i]));
    EXPECT_EQ(card.left(), 22);
    EXPECT_EQ(card.width(), 460 - 44) << "a card takes the column's width";
    EXPECT_EQ(card.top(), below + 16);
    EXPECT_EQ(text(in(cards[i], "sectionTitle")), titles[i]);
    below = card.bottom();
  }
  const QRectF uninstall = sceneRect(find("uninstallButton"));
  EXPECT_EQ(uninstall.top(), below + 16);
  auto* scroll = find("settingsScroll");
  EXPECT_EQ(scroll->property("contentHeight").toDouble(), uninstall.bottom() + 24);
  EXPECT_GT(uninstall.bottom() + 24, 660) << "the column is taller than the window and scrolls";

  // Status card: the dot, the two texts 2 pt apart and the switch at the trailing edge.
  const QRectF status = sceneRect(find("statusCard"));
  const QQuickItem* dot = find("statusDot");
  EXPECT_EQ(sceneRect(dot).size(), QSizeF(9, 9));
  EXPECT_EQ(sceneRect(dot).left(), status.left() + 18);
  expectColor(colour(dot), Color::systemGreen());
  const QQuickItem* statusTitle = find("statusTitle");
  EXPECT_EQ(text(statusTitle), "Enabled");
  expectFont(statusTitle, 14);
  expectColor(colour(statusTitle), white(0.85));
  EXPECT_EQ(sceneRect(statusTitle).left(), sceneRect(dot).right() + 12);
  const QQuickItem* statusDetail = find("statusDetail");
  EXPECT_EQ(text(statusDetail), "Locks your screen on schedule.");
  expectFont(statusDetail, 11);
  expectColor(colour(statusDetail), white(0.4));
  EXPECT_EQ(sceneRect(statusDetail).top(), sceneRect(statusTitle).bottom() + 2);
  const QRectF toggle = sceneRect(find("enabledSwitch"));
  EXPECT_EQ(toggle.right(), status.right() - 18);
  EXPECT_NEAR(toggle.center().y(), sceneRect(find("statusRow")).center().y(), 0.5);
  EXPECT_EQ(sceneRect(find("statusRow")).top(), sceneRect(in("statusCard", "sectionTitle")).bottom() + 14);
  EXPECT_EQ(status.bottom(), sceneRect(find("statusRow")).bottom() + 18);
  expectColor(colour(in("enabledSwitch", "switchTrack")), Color::systemGreen());
  EXPECT_FALSE(shown(find("statusWarning")));

  // Schedule card: label, the menu at the trailing edge, the summary 14 + 4 pt below.
  const QRectF schedule = sceneRect(find("scheduleCard"));
  const QQuickItem* lockAt = find("lockAtLabel");
  EXPECT_EQ(text(lockAt), "Lock at");
  expectFont(lockAt, 14);
  EXPECT_EQ(sceneRect(lockAt).left(), schedule.left() + 18);
  EXPECT_EQ(sceneRect(find("hourMenu")).right(), schedule.right() - 18);
  EXPECT_EQ(text(in("hourMenu", "pickerLabel")), "11:00 PM");
  const QQuickItem* summary = find("scheduleSummary");
  EXPECT_EQ(text(summary), "Locks 11:00 PM, unlocks 6:00 AM.");
  expectFont(summary, 12);
  expectColor(colour(summary), white(0.4));
  EXPECT_EQ(summary->property("topPadding").toDouble(), 4);
  EXPECT_EQ(sceneRect(summary).top(), sceneRect(find("scheduleRow")).bottom() + 14);
  EXPECT_EQ(schedule.bottom(), sceneRect(summary).bottom() + 18);

  // Clock card.
  EXPECT_EQ(text(find("formatLabel")), "Format");
  EXPECT_EQ(text(in("clockMenu", "pickerLabel")), "12-hour");
  EXPECT_EQ(sceneRect(find("clockMenu")).right(), sceneRect(find("clockCard")).right() - 18);

  // Permissions card, granted.
  expectColor(colour(find("permissionDot")), Color::systemGreen());
  EXPECT_EQ(text(find("permissionTitle")), "Accessibility");
  EXPECT_EQ(text(find("permissionDetail")), "Granted. Nocten can lock the screen.");
  EXPECT_EQ(sceneRect(find("permissionTitle")).left(), sceneRect(find("permissionDot")).right() + 10);
  EXPECT_FALSE(shown(find("openSettingsButton")));

  // Updates card: texts and switch, then the bordered button across the card.
  const QRectF updates = sceneRect(find("updatesCard"));
  EXPECT_EQ(text(find("updatesTitle")), "Install updates automatically");
  EXPECT_EQ(text(find("updatesDetail")), "Nocten updates itself overnight. Nothing to click.");
  EXPECT_EQ(sceneRect(find("autoUpdatesSwitch")).right(), updates.right() - 18);
  const QQuickItem* check = find("checkForUpdatesButton");
  const QQuickItem* checkLabel = in("checkForUpdatesButton", "actionButtonLabel");
  EXPECT_EQ(text(checkLabel), QString::fromUtf8("Check for Updates\u2026"));
  expectFont(checkLabel, 12, QFont::Medium);
  expectColor(colour(checkLabel), Qt::white);
  EXPECT_EQ(sceneRect(check).left(), updates.left() + 18);
  EXPECT_EQ(sceneRect(check).width(), updates.width() - 36);
  EXPECT_EQ(check->height(), checkLabel->height() + 16);
  EXPECT_EQ(sceneRect(check).top(), sceneRect(find("updatesRow")).bottom() + 14);
  EXPECT_DOUBLE_EQ(effectiveOpacity(check), 1.0);

  // About card.
  EXPECT_EQ(sceneRect(find("aboutMark")).size(), QSizeF(26, 26));
  const QQuickItem* version = find("aboutVersion");
  EXPECT_EQ(text(version), "Nocten 1.0 (build 15)");
  expectFont(version, 13, QFont::Medium);
  expectColor(colour(version), white(0.85));
  EXPECT_EQ(sceneRect(version).left(), sceneRect(find("aboutMark")).right() + 12);
  EXPECT_EQ(text(find("aboutMaker")), "by Tavirel");

  // The uninstall button: red text centred across the column, 4 + 10 pt above it and 10 below.
  const QQuickItem* uninstallLabel = find("uninstallLabel");
  EXPECT_EQ(text(uninstallLabel), "Uninstall Nocten");
  expectFont(uninstallLabel, 12, QFont::Medium);
  const QColor red = Color::noctenRed();
  expectColor(colour(uninstallLabel), QColor::fromRgbF(red.redF(), red.greenF(), red.blueF(), 0.9f));
  EXPECT_EQ(uninstall.width(), 416);
  EXPECT_NEAR(sceneRect(uninstallLabel).center().x(), uninstall.center().x(), 0.5);
  EXPECT_EQ(sceneRect(uninstallLabel).top(), uninstall.top() + 14);
  EXPECT_EQ(uninstall.bottom(), sceneRect(uninstallLabel).bottom() + 10);

  // What the window shows: the background, a card's panel and its hairline.
  const QImage image = grab();
  expectColor(image.pixelColor(5, 5), Color::noctenBG());
  expectColor(image.pixelColor(static_cast<int>(status.center().x()), static_cast<int>(status.bottom()) - 6),
              Color::noctenPanel());
}

TEST_F(SettingsViewTest, TheFootOfTheColumnScrollsIntoView) {
  ASSERT_TRUE(showView({}));
  auto* scroll = find("settingsScroll");
  const double limit = scroll->property("contentHeight").toDouble() - 660;
  // A wheel turn over the window scrolls the column, never beyond its ends.
  for (int turn = 0; turn < 20; ++turn) {
    QWheelEvent wheel(QPointF(230, 330), QPointF(230, 330), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
  }
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(scroll->property("contentY").toDouble(), limit);
  wait(0.1);
  EXPECT_GT(find("scrollIndicator")->opacity(), 0.9) << "the scroller shows while the column moves";
  grab("settings-enabled-bottom");
  EXPECT_NEAR(sceneRect(find("uninstallButton")).bottom(), 660 - 24, 0.5);
  wait(1.5);
  EXPECT_EQ(find("scrollIndicator")->opacity(), 0) << "and fades once it stops";
}

TEST_F(SettingsViewTest, LockedNowDisablesTheSwitchAndTheHourMenuAndShowsBothWarnings) {
  ASSERT_TRUE(showView({.axTrusted = false, .enabled = true, .blockingNow = true}));
  grab("settings-locked-now-top");
  for (const char* warning : {"statusWarning", "scheduleWarning"}) {
    const QQuickItem* item = find(warning);
    EXPECT_TRUE(shown(item)) << warning;
    expectFont(item, 11);
    const QColor red = Color::noctenRed();
    expectColor(colour(item), QColor::fromRgbF(red.redF(), red.greenF(), red.blueF(), 0.9f));
    EXPECT_EQ(item->property("topPadding").toDouble(), 2);
  }
  EXPECT_EQ(text(find("statusWarning")), "Can't turn Nocten off during blocking hours.");
  EXPECT_EQ(text(find("scheduleWarning")), "Can't change the schedule during blocking hours.");
  EXPECT_EQ(sceneRect(find("statusWarning")).top(), sceneRect(find("statusRow")).bottom() + 14);
  EXPECT_EQ(sceneRect(find("scheduleWarning")).top(), sceneRect(find("scheduleSummary")).bottom() + 14);
  EXPECT_EQ(sceneRect(find("statusCard")).bottom(), sceneRect(find("statusWarning")).bottom() + 18);
  EXPECT_FALSE(find("uninstallButton")->isVisible());

  // The switch and the menu are inert; clicks change nothing.
  EXPECT_FALSE(find("enabledSwitch")->isEnabled());
  EXPECT_FALSE(find("hourMenu")->isEnabled());
  const std::string before = readText(UserDefaults::standard().path());
  click(find("enabledSwitch"));
  click(find("hourMenu"));
  EXPECT_FALSE(find("menuPopup")->isVisible());
  EXPECT_TRUE(view->enabled());
  EXPECT_EQ(readText(UserDefaults::standard().path()), before);

  // What stays working: the clock menu, the update switch and button, "Open Settings".
  EXPECT_TRUE(find("clockMenu")->isEnabled());
  click(find("openSettingsButton"));
  EXPECT_EQ(guides, 1);
  scrollTo(find("checkForUpdatesButton"));
  click(find("checkForUpdatesButton"));
  EXPECT_EQ(held->checksStarted(), 1);
  click(find("autoUpdatesSwitch"));
  EXPECT_FALSE(view->autoUpdates());
  EXPECT_FALSE(held->updater->automaticallyChecksForUpdates());
  wait(0.5);
  grab("settings-locked-now-bottom");
}

TEST_F(SettingsViewTest, SwitchedOffInsideTheHoursEverythingWorks) {
  ASSERT_TRUE(showView({.enabled = false, .blockingNow = true}));
  grab("settings-disabled");
  EXPECT_EQ(text(find("statusTitle")), "Disabled");
  EXPECT_EQ(text(find("statusDetail")), "Nocten won't lock your screen.");
  expectColor(colour(find("statusDot")), white(0.3));
  EXPECT_FALSE(shown(find("statusWarning")));
  EXPECT_FALSE(shown(find("scheduleWarning")));
  EXPECT_TRUE(find("uninstallButton")->isVisible());
  EXPECT_TRUE(find("enabledSwitch")->isEnabled());
  EXPECT_NE(colour(in("enabledSwitch", "switchTrack")), Color::systemGreen());

  // Switching on is accepted at once and the view becomes locked now.
  click(find("enabledSwitch"));
  EXPECT_TRUE(view->enabled());
  EXPECT_EQ(UserDefaults::standard().typedBool("blockingEnabled"), true);
  EXPECT_TRUE(shown(find("statusWarning")));
  EXPECT_FALSE(find("uninstallButton")->isVisible());
}

TEST_F(SettingsViewTest, WithoutAccessibilityTheRowIsRedAndOffersTheSettings) {
  ASSERT_TRUE(showView({.axTrusted = false}));
  grab("settings-no-accessibility");
  expectColor(colour(find("permissionDot")), Color::noctenRed());
  EXPECT_EQ(text(find("permissionDetail")), "Required. Nocten can't lock the screen.");
  const QQuickItem* button = find("openSettingsButton");
  EXPECT_TRUE(shown(button));
  EXPECT_EQ(text(button), "Open Settings");
  expectFont(button, 12, QFont::Medium);
  expectColor(colour(button), Color::noctenRed());
  EXPECT_EQ(sceneRect(button).right(), sceneRect(find("permissionsCard")).right() - 18);
  click(button);
  EXPECT_EQ(guides, 1);

  // Granted while open: the next tick turns the row green, the button goes and so does the guide.
  fake.accessibility.trusted = true;
  wait(2.1);
  expectColor(colour(find("permissionDot")), Color::systemGreen());
  EXPECT_FALSE(shown(find("openSettingsButton")));
  EXPECT_EQ(dismissals, 1);

  // The window goes: the view disappears, dismisses the guide and ticks no more.
  window->hide();
  QCoreApplication::processEvents();
  EXPECT_EQ(dismissals, 2);
  fake.accessibility.trusted = false;
  wait(4);
  EXPECT_TRUE(view->axTrusted());
}

TEST_F(SettingsViewTest, WhileTheUpdaterCannotCheckTheButtonIsFadedAndInert) {
  held->beginCheck();
  held->updater->setAutomaticallyDownloadsUpdates(false);
  ASSERT_TRUE(showView({}));
  EXPECT_FALSE(view->autoUpdates()) << "one flag off shows the switch off";
  EXPECT_EQ(text(find("updatesDetail")), "Updates arrive only when you check by hand.");
  const QQuickItem* check = find("checkForUpdatesButton");
  EXPECT_DOUBLE_EQ(check->opacity(), 0.4);
  scrollTo(check);
  click(check);
  EXPECT_EQ(held->checksStarted(), 1) << "only the check that was running";
  grab("settings-cannot-check");
  held->finishChecks();
  EXPECT_DOUBLE_EQ(check->opacity(), 1.0);
  click(check);
  EXPECT_EQ(held->checksStarted(), 2);
  scrollTo(find("uninstallButton"));
  click(find("uninstallLabel"));
  EXPECT_EQ(uninstalls, 1);
}

TEST_F(SettingsViewTest, TheHourMenuListsTheOptionsEveningFirstAndCommitsTheChoice) {
  UserDefaults::standard().set("onboardingComplete", false);
  ASSERT_TRUE(showView({.startHour = 15}));
  EXPECT_EQ(text(in("hourMenu", "pickerLabel")), "3:00 PM");
  click(find("hourMenu"));
  QQuickItem* popup = find("menuPopup");
  ASSERT_TRUE(popup->isVisible());
  grab("settings-hour-menu-open");
  const QStringList expected{"3:00 PM",  "8:00 PM",  "9:00 PM", "10:00 PM",
                             "11:00 PM", "12:00 AM", "1:00 AM", "2:00 AM"};
  QStringList labels;
  for (int i = 0; i < expected.size(); ++i) {
    auto* row = qobject_cast<QQuickItem*>(findObject(popup, QStringLiteral("menuItem%1").arg(i)));
    ASSERT_NE(row, nullptr);
    labels << text(qobject_cast<QQuickItem*>(findObject(row, QStringLiteral("menuItemLabel"))));
  }
  EXPECT_EQ(labels, expected);
  // The chosen option lies over the button.
  auto* chosen = qobject_cast<QQuickItem*>(findObject(popup, QStringLiteral("menuItem0")));
  EXPECT_NEAR(sceneRect(chosen).center().y(), sceneRect(find("hourMenu")).center().y(), 1);

  click(qobject_cast<QQuickItem*>(findObject(popup, QStringLiteral("menuItem4"))));
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(view->startHour(), 23);
  EXPECT_EQ(UserDefaults::standard().typedInteger("blockStartHour"), 23);
  EXPECT_EQ(UserDefaults::standard().typedInteger("blockEndHour"), 6);
  EXPECT_EQ(text(find("scheduleSummary")), "Locks 11:00 PM, unlocks 6:00 AM.");
  // 15 is no longer the choice, so it leaves the list.
  EXPECT_EQ(view->hourOptions().size(), 7);

  // A click outside closes the menu and changes nothing.
  click(find("hourMenu"));
  ASSERT_TRUE(popup->isVisible());
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(40, 640));
  QCoreApplication::processEvents();
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(view->startHour(), 23);

  // The clock menu writes its setting and only that.
  click(find("clockMenu"));
  grab("settings-clock-menu-open");
  click(qobject_cast<QQuickItem*>(findObject(popup, QStringLiteral("menuItem0"))));
  EXPECT_EQ(UserDefaults::standard().typedBool("use24HourClock"), true);
  EXPECT_EQ(text(in("clockMenu", "pickerLabel")), "24-hour");
  EXPECT_EQ(text(find("scheduleSummary")), "Locks 11:00 PM, unlocks 6:00 AM.");
}

}  // namespace
}  // namespace nocten::test
