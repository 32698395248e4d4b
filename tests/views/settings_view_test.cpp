#include <gtest/gtest.h>

#include <QQuickItem>

#include "tests/views/support/ViewTest.h"
#include "ui/SettingsView.h"
#include "ui/Theme.h"

namespace nocten::test {
namespace {

class SettingsViewTest : public ViewTest {
 protected:
  ~SettingsViewTest() override { destroyView(); }

  QQuickItem* showView(SettingsView::Fields fields = {}) {
    view = std::make_unique<SettingsView>(std::move(fields), SettingsView::Actions{});
    return show(QStringLiteral("Nocten/Ui/SettingsView.qml"),
                {{"view", QVariant::fromValue<QObject*>(view.get())}}, QSize(460, 660));
  }
  std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsViewTest, Draft) {
  SettingsView::Fields f;
  f.startHour = 23;
  f.axTrusted = false;
  f.enabled = true;
  ASSERT_TRUE(showView(f));
  grab("settings-draft");
}

}  // namespace
}  // namespace nocten::test
