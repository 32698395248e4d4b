#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/linux/LinuxServices.h"

namespace nocten::test {
namespace {

// Runs `answer` on the alert once it is on screen, then returns what runModal() returned.
int runAlert(Alerts& alerts, const Alerts::Alert& alert, std::function<void(QMessageBox&)> answer) {
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
      poll.stop();
      answer(*box);
    }
  });
  poll.start(10);
  return alerts.runModal(alert);
}

TEST(WidgetAlerts, TheWindowedAppsApplicationRunsAlertsWithTheirButtonsInOrder) {
  ASSERT_TRUE(QCoreApplication::instance()->inherits("QApplication")) << "the module made the application";
  auto alerts = linux_platform::makeAlerts();
  const Alerts::Alert alert{Alerts::Style::warning,
                            "Uninstall Nocten?",
                            "This removes Nocten from your Mac.",
                            {"Uninstall", "Cancel"}};
  struct Case {
    const char* name;
    std::function<void(QMessageBox&)> answer;
    int result;
  };
  const Case cases[] = {
      {"Return takes the first button", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 0},
      {"Escape takes Cancel", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 1},
      {"a click on the second", [](QMessageBox& box) { box.buttons().at(1)->click(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString shown;
    int result = runAlert(*alerts, alert, [&](QMessageBox& box) {
      shown = box.text() + "|" + box.informativeText();
      EXPECT_EQ(box.icon(), QMessageBox::Warning);
      const auto buttons = box.buttons();
      ASSERT_EQ(buttons.size(), 2);
      c.answer(box);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(shown, "Uninstall Nocten?|This removes Nocten from your Mac.");
  }
}

TEST(WidgetAlerts, AnAbortEndsTheAlertWithoutAnAnswer) {
  auto alerts = linux_platform::makeAlerts();
  const Alerts::Alert alert{
      Alerts::Style::critical, "Nocten is switched off", "", {"Open Login Items", "Not Now"}};
  const int result = runAlert(*alerts, alert, [&](QMessageBox& box) {
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    alerts->abortModal();
  });
  EXPECT_EQ(result, Alerts::aborted);
  // Without buttons the alert has one "OK".
  const int ok =
      runAlert(*alerts, {Alerts::Style::informational, "Nocten uninstalled", "", {}}, [](QMessageBox& box) {
        EXPECT_EQ(box.buttons().size(), 1);
        QTest::keyClick(&box, Qt::Key_Return);
      });
  EXPECT_EQ(ok, 0);
  alerts->abortModal();  // nothing runs: nothing happens
}

}  // namespace
}  // namespace nocten::test
