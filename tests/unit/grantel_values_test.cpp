#include <gtest/gtest.h>

#include <unordered_set>

#include "guide/GrantelHostApp.h"
#include "guide/GrantelPanel.h"
#include "tests/support/Fixture.h"

namespace nocten::test {
namespace {

TEST(GrantelPanel, RawValuesTitlesAndDeepLinks) {
  struct Case {
    GrantelPanel panel;
    const char* rawValue;
    const char* title;
  };
  const Case cases[] = {
      {GrantelPanel::accessibility, "Privacy_Accessibility", "Accessibility"},
      {GrantelPanel::screenRecording, "Privacy_ScreenCapture", "Screen Recording"},
      {GrantelPanel::appManagement, "Privacy_AppBundles", "App Management"},
  };
  std::vector<GrantelPanel> inOrder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rawValue);
    inOrder.push_back(c.panel);
    EXPECT_EQ(c.panel.rawValue(), c.rawValue);
    EXPECT_EQ(c.panel.title(), c.title);
    EXPECT_EQ(GrantelPanel::fromRawValue(c.rawValue), c.panel);
    const QUrl url = c.panel.settingsURL();
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(
        url.toString().toStdString(),
        std::string("x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?") + c.rawValue);
  }
  EXPECT_EQ(std::vector<GrantelPanel>(GrantelPanel::allCases().begin(), GrantelPanel::allCases().end()),
            inOrder);
  const std::unordered_set<GrantelPanel> set(inOrder.begin(), inOrder.end());
  EXPECT_EQ(set.size(), 3u);
}

TEST(GrantelPanel, NoPaneForAnyOtherRawValue) {
  for (const char* raw :
       {"", "Privacy_accessibility", "Privacy_Accessibility ", "accessibility", "Accessibility",
        "Privacy_Camera", "x-apple.systempreferences:Privacy_Accessibility"}) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(GrantelPanel::fromRawValue(raw), std::nullopt);
  }
}

class GrantelHostAppTest : public PlatformTest {};

TEST_F(GrantelHostAppTest, NameFallsBackFromDisplayNameToBundleNameToTheFileName) {
  fake.workspace.icon = QUrl(QStringLiteral("file:///icons/nocten.png"));
  struct Case {
    const char* name;
    std::string path;
    Value::Dictionary info;
    std::string displayName;
  };
  const Case cases[] = {
      {"display name",
       "/Applications/Nocten.app",
       {{"CFBundleDisplayName", "Nocten Night"}, {"CFBundleName", "Nocten"}},
       "Nocten Night"},
      {"bundle name", "/Applications/Nocten.app", {{"CFBundleName", "Nocten"}}, "Nocten"},
      {"a display name that is no string",
       "/Applications/Nocten.app",
       {{"CFBundleDisplayName", 7}, {"CFBundleName", "Nocten"}},
       "Nocten"},
      {"an empty display name is used as it is",
       "/Applications/Nocten.app",
       {{"CFBundleDisplayName", ""}, {"CFBundleName", "Nocten"}},
       ""},
      {"neither: the file name without its extension",
       "/Users/me/Apps/Nocten Beta.2.app",
       {},
       "Nocten Beta.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.bundle.path = c.path;
    fake.bundle.info = c.info;
    fake.workspace.iconRequests.clear();
    const GrantelHostApp app = GrantelHostApp::current(fake.bundle);
    EXPECT_EQ(app.displayName, c.displayName);
    EXPECT_EQ(app.bundleURL, QUrl::fromLocalFile(QString::fromStdString(c.path)));
    EXPECT_TRUE(app.bundleURL.isLocalFile());
    EXPECT_EQ(app.icon, fake.workspace.icon);
    EXPECT_EQ(fake.workspace.iconRequests, std::vector<std::string>{c.path});
  }
}

}  // namespace
}  // namespace nocten::test
