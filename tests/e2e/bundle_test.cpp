#include <gtest/gtest.h>

#include "app/AgentManager.h"
#include "core/Constants.h"
#include "platform/PropertyList.h"
#include "tests/e2e/support/E2E.h"

namespace nocten::e2e {
namespace {

// The identifier is spelt once, in the build; the bundle's property list and the code must agree on it.
TEST(BundleE2E, TheBuiltInfoPlistCarriesTheIdentifierTheCodeUses) {
  const auto info = PropertyList::parse(readFile(NOCTEN_BUNDLE_DIR "/Contents/Info.plist"));
  ASSERT_TRUE(info && info->is<Value::Dictionary>());
  const Value::Dictionary& keys = *info->get<Value::Dictionary>();
  ASSERT_TRUE(keys.contains("CFBundleIdentifier"));
  EXPECT_EQ(keys.at("CFBundleIdentifier"), Value(kBundleIdentifier));
  EXPECT_EQ(keys.at("CFBundleIdentifier"), Value(AgentManager::label));
  EXPECT_EQ(std::string(kBundleIdentifier), "one.tavirel.nocten.mac");
}

}  // namespace
}  // namespace nocten::e2e
