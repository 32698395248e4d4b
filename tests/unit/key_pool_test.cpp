#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "lock/BypassController.h"
#include "lock/KeyPool.h"
#include "platform/linux/LinuxServices.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

using linux_platform::XkbRuleNames;

class KeyPoolTest : public test::PlatformTest {
 protected:
  void useLayout(const XkbRuleNames& names) {
    fake.context.keyboardLayout = linux_platform::makeKeyboardLayout(names);
  }

  // The letter labels of a freshly built controller, by key code.
  static std::map<std::uint16_t, std::string> poolLabels() {
    BypassController controller;
    std::map<std::uint16_t, std::string> labels;
    for (const auto* pool : {&controller.leftKeys(), &controller.rightKeys()}) {
      for (const auto& key : *pool) {
        if (!key.isModifier) labels[key.keyCode] = key.label;
      }
    }
    return labels;
  }

  static std::map<std::uint16_t, std::string> tableLabels() {
    std::map<std::uint16_t, std::string> labels;
    for (const auto& [code, label] : LEFT_LETTERS) labels[code] = label;
    for (const auto& [code, label] : RIGHT_LETTERS) labels[code] = label;
    return labels;
  }
};

TEST_F(KeyPoolTest, TablesInOrder) {
  std::string modifiers;
  for (const auto& key : LEFT_MODIFIERS) modifiers += key.label + "=" + std::to_string(key.keyCode) + " ";
  for (const auto& key : RIGHT_MODIFIERS) modifiers += key.label + "=" + std::to_string(key.keyCode) + " ";
  EXPECT_EQ(modifiers, "L.Shift=56 L.Ctrl=59 L.Option=58 L.Cmd=55 R.Shift=60 R.Option=61 R.Cmd=54 ");
  for (const auto& key : LEFT_MODIFIERS) EXPECT_TRUE(key.isModifier);
  for (const auto& key : RIGHT_MODIFIERS) EXPECT_TRUE(key.isModifier);

  std::string letters;
  for (const auto& [code, label] : LEFT_LETTERS) letters += std::string(label) + std::to_string(code) + " ";
  letters += "| ";
  for (const auto& [code, label] : RIGHT_LETTERS) letters += std::string(label) + std::to_string(code) + " ";
  EXPECT_EQ(
      letters,
      "A0 S1 D2 F3 G5 Q12 W13 E14 R15 T17 Z6 X7 C8 V9 B11 | H4 J38 K40 L37 U32 I34 O31 P35 N45 M46 Y16 ");
}

TEST_F(KeyPoolTest, LabelIsOneCapitalLetterOrDigitOfWhatTheKeyTypes) {
  struct Case {
    std::optional<std::string> typed;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {"a", "A"},
      {"Q", "Q"},
      {"7", "7"},
      {"é", "É"},
      {"e\xcc\x81", "E\xcc\x81"},  // e and a combining acute: one character
      {"ф", "Ф"},
      {"ß", std::nullopt},  // upper-cases to SS
      {"'", std::nullopt},
      {",", std::nullopt},
      {";", std::nullopt},
      {" ", std::nullopt},
      {"ab", std::nullopt},
      {"", std::nullopt},
      {"\xff", std::nullopt},  // not UTF-8
      {std::nullopt, std::nullopt},
  };
  fake.keyboardLayout.hasLayout = true;
  for (const Case& c : cases) {
    fake.keyboardLayout.map.clear();
    if (c.typed) fake.keyboardLayout.map[0] = *c.typed;
    EXPECT_EQ(labelForKeyCode(0), c.label) << c.typed.value_or("(nothing)");
  }
  fake.keyboardLayout.hasLayout = false;
  fake.keyboardLayout.map[0] = "a";
  EXPECT_EQ(labelForKeyCode(0), std::nullopt);
  fake.context.keyboardLayout.reset();
  EXPECT_EQ(labelForKeyCode(0), std::nullopt);
}

TEST_F(KeyPoolTest, WithoutALayoutEveryLetterKeepsItsTableLabel) {
  EXPECT_EQ(poolLabels(), tableLabels());
  useLayout({.layout = "no-such-layout"});
  EXPECT_EQ(poolLabels(), tableLabels());
}

TEST_F(KeyPoolTest, UsLayoutGivesTheTableLabels) {
  useLayout({.layout = "us"});
  EXPECT_EQ(poolLabels(), tableLabels());
}

TEST_F(KeyPoolTest, LayoutsRelabelTheirLetterPositions) {
  struct Case {
    XkbRuleNames names;
    std::map<std::uint16_t, std::string> labels;
  };
  const Case cases[] = {
      // AZERTY; the M position types a comma there and keeps its label.
      {{.layout = "fr"}, {{0, "Q"}, {12, "A"}, {13, "Z"}, {6, "W"}, {46, "M"}, {1, "S"}}},
      {{.layout = "de"}, {{6, "Y"}, {16, "Z"}, {0, "A"}}},
      {{.layout = "ru"}, {{0, "Ф"}, {1, "Ы"}, {12, "Й"}, {46, "Ь"}, {16, "Н"}, {38, "О"}}},
      // Dvorak types an apostrophe, a comma and a full stop on the Q, W and E positions.
      {{.layout = "us", .variant = "dvorak"},
       {{12, "Q"}, {13, "W"}, {14, "E"}, {0, "A"}, {1, "O"}, {45, "B"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.layout + " " + c.names.variant);
    useLayout(c.names);
    const auto labels = poolLabels();
    for (const auto& [code, label] : c.labels) EXPECT_EQ(labels.at(code), label) << code;
  }
}

TEST_F(KeyPoolTest, CyrillicLayoutLabelsEveryLetterWithACyrillicCapital) {
  useLayout({.layout = "ru"});
  for (const auto& [code, label] : poolLabels()) {
    // Cyrillic capitals are two UTF-8 bytes in U+0400..U+042F.
    ASSERT_EQ(label.size(), 2u) << code;
    EXPECT_EQ(static_cast<unsigned char>(label[0]), 0xd0) << code;
  }
}

TEST_F(KeyPoolTest, LayoutServiceTypesNothingForDeadKeysAndUnknownCodes) {
  auto de = linux_platform::makeKeyboardLayout({.layout = "de"});
  EXPECT_EQ(de->characters(24), std::nullopt);  // dead acute beside the digits
  EXPECT_EQ(de->characters(0), "a");
  EXPECT_EQ(de->characters(0xFFFF), std::nullopt);
  auto us = linux_platform::makeKeyboardLayout({.layout = "us"});
  EXPECT_EQ(us->characters(24), "=");
}

TEST_F(KeyPoolTest, ModifiersCarryTheNamesLinuxKeyboardsPrint) {
  struct Case {
    XkbRuleNames names;
    std::string rightAlt;
  };
  const Case cases[] = {
      {XkbRuleNames{.layout = "us"}, "R.Alt"},
      // Right Alt is the third-level shift on most layouts beyond US English.
      {XkbRuleNames{.layout = "de"}, "AltGr"},
      {XkbRuleNames{.layout = "fr"}, "AltGr"},
      {XkbRuleNames{.layout = "no-such-layout"}, "R.Alt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.layout);
    useLayout(c.names);
    BypassController controller;
    std::string modifiers;
    for (const auto* pool : {&controller.leftKeys(), &controller.rightKeys()}) {
      for (const auto& key : *pool) {
        if (key.isModifier) modifiers += key.label + "=" + std::to_string(key.keyCode) + " ";
      }
    }
    EXPECT_EQ(modifiers,
              "L.Shift=56 L.Ctrl=59 L.Alt=58 L.Super=55 R.Shift=60 " + c.rightAlt + "=61 R.Super=54 ");
    for (const auto& key : controller.requiredKeys()) {
      if (key.isModifier) {
        EXPECT_NE(modifiers.find(key.label + "="), std::string::npos) << key.label;
      }
    }
  }
  auto us = linux_platform::makeKeyboardLayout({.layout = "us"});
  EXPECT_EQ(us->modifierName(62), "R.Ctrl");
  EXPECT_EQ(us->modifierName(0), std::nullopt) << "a letter is no modifier";
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(KeyPoolTest, WithoutADisplayTheXkbEnvironmentNamesTheLayout) {
  ScopedEnv display("DISPLAY", nullptr);
  {
    ScopedEnv layout("XKB_DEFAULT_LAYOUT", "de");
    auto service = linux_platform::makeKeyboardLayout();
    EXPECT_EQ(service->characters(6), "y");
  }
  ScopedEnv layout("XKB_DEFAULT_LAYOUT", nullptr);
  auto service = linux_platform::makeKeyboardLayout();
  EXPECT_EQ(service->characters(0), std::nullopt);
}

}  // namespace
}  // namespace nocten
