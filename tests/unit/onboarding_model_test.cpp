#include <QJSEngine>
#include <QSignalSpy>
#include <cmath>
#include <filesystem>
#include <limits>

#include "core/UserDefaults.h"
#include "onboarding/NightHour.h"
#include "onboarding/OnbMarkup.h"
#include "onboarding/OnboardingBeat.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingNavigation.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

using test::PlatformTest;

class OnboardingModelTest : public PlatformTest {
 protected:
  static UserDefaults& defaults() { return UserDefaults::standard(); }
  static std::string fileBytes() { return test::readText(UserDefaults::standard().path()); }
};

std::string describe(const std::optional<Value>& value) {
  if (!value) return "absent";
  if (const auto* i = value->get<std::int64_t>()) return "integer " + std::to_string(*i);
  if (const auto* d = value->get<double>()) return "real " + std::to_string(*d);
  if (const auto* s = value->get<std::string>()) return "string \"" + *s + "\"";
  if (const auto* b = value->get<bool>()) return *b ? "true" : "false";
  return "array or dictionary";
}

TEST_F(OnboardingModelTest, FreshDefaultsRestoreTheInitialModel) {
  const auto model = OnboardingModel::restored();
  EXPECT_FALSE(model->late());
  EXPECT_FALSE(model->nightsFactor());
  EXPECT_FALSE(model->want());
  EXPECT_TRUE(model->keeps().isEmpty());
  EXPECT_EQ(model->lockNight(), 24);
  EXPECT_EQ(Beats::resumePoint(), OnboardingBeat::brand);
}

TEST_F(OnboardingModelTest, RestoredTakesAnHourFromOneUpAndNightsAboveZero) {
  const std::int64_t tooLarge = std::int64_t{std::numeric_limits<int>::max()} + 1;
  struct Case {
    std::optional<Value> stored;
    std::optional<int> hour;  // late and want; lockNight falls back to 24
    std::optional<double> nights;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {Value(-1), std::nullopt, std::nullopt},
      {Value(-1.0), std::nullopt, std::nullopt},
      {Value(0), std::nullopt, std::nullopt},
      {Value(1), 1, 1.0},
      {Value(25), 25, 25.0},
      {Value(99), 99, 99.0},  // no upper bound
      {Value(tooLarge), std::nullopt, static_cast<double>(tooLarge)},
      {Value(0.5), std::nullopt, 0.5},
      {Value(25.7), 25, 25.7},
      {Value("26"), 26, 26.0},
      {Value(" 2.5 nights"), 2, 2.5},
      {Value("inf"), std::nullopt, std::nullopt},
      {Value("soon"), std::nullopt, std::nullopt},
      {Value(true), 1, 1.0},
      {Value(false), std::nullopt, std::nullopt},
      {Value(Value::Array{Value(25)}), std::nullopt, std::nullopt},
      {Value(Value::Dictionary{{"late", Value(25)}}), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.stored));
    for (const char* key :
         {"onboardingV2Late", "onboardingV2Nights", "onboardingV2Want", "onboardingV2Lock"}) {
      if (c.stored) {
        defaults().set(key, *c.stored);
      } else {
        defaults().remove(key);
      }
    }
    const auto model = OnboardingModel::restored();
    EXPECT_EQ(model->late(), c.hour);
    EXPECT_EQ(model->want(), c.hour);
    EXPECT_EQ(model->lockNight(), c.hour.value_or(24));
    EXPECT_EQ(model->nightsFactor(), c.nights);
  }
}

TEST_F(OnboardingModelTest, RestoredKeepsOnlyAnArrayOfStrings) {
  struct Case {
    std::optional<Value> stored;
    QStringList keeps;
  };
  const Case cases[] = {
      {std::nullopt, {}},
      {Value(Value::Array{}), {}},
      {Value(Value::Array{Value("games"), Value("work")}), {"games", "work"}},
      {Value(Value::Array{Value("work"), Value("work")}), {"work", "work"}},
      {Value(Value::Array{Value("games"), Value(3)}), {}},
      {Value("games"), {}},
      {Value(5), {}},
      {Value(Value::Dictionary{{"0", Value("games")}}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.stored));
    if (c.stored) {
      defaults().set("onboardingV2Keeps", *c.stored);
    } else {
      defaults().remove("onboardingV2Keeps");
    }
    EXPECT_EQ(OnboardingModel::restored()->keeps(), c.keeps);
  }
}

TEST_F(OnboardingModelTest, SaveWritesEveryKeyWithItsTypeAndRestoresTheSameAnswers) {
  OnboardingModel unanswered;
  unanswered.save();
  EXPECT_EQ(defaults().object("onboardingV2Late"), Value(-1));
  EXPECT_EQ(defaults().object("onboardingV2Nights"), Value(-1.0));
  EXPECT_EQ(defaults().object("onboardingV2Want"), Value(-1));
  EXPECT_EQ(defaults().object("onboardingV2Keeps"), Value(Value::Array{}));
  EXPECT_EQ(defaults().object("onboardingV2Lock"), Value(24));
  EXPECT_FALSE(defaults().object("onboardingV2Beat"));
  auto restored = OnboardingModel::restored();
  EXPECT_FALSE(restored->late());
  EXPECT_FALSE(restored->nightsFactor());
  EXPECT_FALSE(restored->want());
  EXPECT_TRUE(restored->keeps().isEmpty());
  EXPECT_EQ(restored->lockNight(), 24);

  OnboardingModel answered;
  answered.setLate(27);
  answered.setNightsFactor(4.0);
  answered.setWant(23);
  answered.setKeeps({"movies & shows", "scrolling"});
  answered.setLockNight(22);
  answered.save();
  EXPECT_EQ(defaults().object("onboardingV2Nights"), Value(4.0));
  restored = OnboardingModel::restored();
  EXPECT_EQ(restored->late(), 27);
  EXPECT_EQ(restored->nightsFactor(), 4.0);
  EXPECT_EQ(restored->want(), 23);
  EXPECT_EQ(restored->keeps(), QStringList({"movies & shows", "scrolling"}));
  EXPECT_EQ(restored->lockNight(), 22);

  // Saving again over answers clears what has become unanswered.
  answered.setLate(std::nullopt);
  answered.setKeeps({});
  answered.save();
  restored = OnboardingModel::restored();
  EXPECT_FALSE(restored->late());
  EXPECT_TRUE(restored->keeps().isEmpty());
  EXPECT_EQ(restored->want(), 23);
}

TEST_F(OnboardingModelTest, ResumePointIsTheLastCheckpointTheStoredBeatReached) {
  struct Case {
    std::optional<Value> stored;
    OnboardingBeat resume;
  };
  std::vector<Case> cases{
      {std::nullopt, OnboardingBeat::brand},   {Value(-3), OnboardingBeat::brand},
      {Value(13), OnboardingBeat::finale},     {Value(15), OnboardingBeat::brand},
      {Value(40), OnboardingBeat::brand},      {Value(9.5), OnboardingBeat::accessibility},
      {Value("12"), OnboardingBeat::schedule}, {Value(Value::Array{Value(12)}), OnboardingBeat::brand}};
  for (int stored = 0; stored <= 7; ++stored) cases.push_back({Value(stored), OnboardingBeat::brand});
  for (int stored = 8; stored <= 11; ++stored)
    cases.push_back({Value(stored), OnboardingBeat::accessibility});
  cases.push_back({Value(12), OnboardingBeat::schedule});
  cases.push_back({Value(14), OnboardingBeat::finale});
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.stored));
    if (c.stored) {
      defaults().set("onboardingV2Beat", *c.stored);
    } else {
      defaults().remove("onboardingV2Beat");
    }
    EXPECT_EQ(Beats::resumePoint(), c.resume);
  }
}

TEST_F(OnboardingModelTest, BeatsKeepTheirStoredRawValues) {
  const std::pair<OnboardingBeat, int> expected[] = {
      {OnboardingBeat::brand, 0},     {OnboardingBeat::promise, 1},    {OnboardingBeat::q1Latest, 2},
      {OnboardingBeat::q2Nights, 3},  {OnboardingBeat::q3Want, 4},     {OnboardingBeat::q4Keeps, 5},
      {OnboardingBeat::mirror, 6},    {OnboardingBeat::howItWorks, 7}, {OnboardingBeat::accessibility, 8},
      {OnboardingBeat::demo, 9},      {OnboardingBeat::debrief, 10},   {OnboardingBeat::science, 11},
      {OnboardingBeat::schedule, 12}, {OnboardingBeat::finale, 14},
  };
  ASSERT_EQ(std::size(expected), Beats::all.size());
  for (std::size_t i = 0; i < Beats::all.size(); ++i) {
    EXPECT_EQ(Beats::all[i], expected[i].first);
    EXPECT_EQ(Beats::raw(expected[i].first), expected[i].second);
    EXPECT_EQ(Beats::fromRaw(expected[i].second), expected[i].first);
  }
  for (long long raw : {-1LL, 13LL, 15LL, 1LL << 40}) EXPECT_FALSE(Beats::fromRaw(raw)) << raw;
}

TEST_F(OnboardingModelTest, WeeklyHoursNeedAllThreeFiguresAndAnEarlierWish) {
  struct Case {
    std::optional<int> late, want;
    std::optional<double> nights;
    std::optional<int> hours;
  };
  const Case cases[] = {
      {26, 23, 4.0, 12},
      {25, 24, 2.0, 2},
      {23, 22, 4.0, 4},
      {28, 22, 7.0, 42},
      {25, 24, 2.5, 3},  // halves away from zero
      {25, 24, 1.0, 2},  // never less than 2
      {24, 24, 4.0, std::nullopt},
      {23, 25, 4.0, std::nullopt},
      {std::nullopt, 24, 4.0, std::nullopt},
      {26, std::nullopt, 4.0, std::nullopt},
      {26, 23, std::nullopt, std::nullopt},
      {99, 1, 1e300, std::numeric_limits<int>::max()},
  };
  for (const auto& c : cases) {
    OnboardingModel model;
    model.setLate(c.late);
    model.setWant(c.want);
    model.setNightsFactor(c.nights);
    EXPECT_EQ(model.weeklyHours(), c.hours)
        << c.late.value_or(-1) << " " << c.want.value_or(-1) << " " << c.nights.value_or(-1);
  }
}

TEST_F(OnboardingModelTest, MirrorLineRepeatsTheAnswers) {
  struct Case {
    std::optional<int> late;
    std::optional<double> nights;
    QStringList keeps;
    const char* line;
  };
  const Case cases[] = {
      {25,
       4.0,
       {"scrolling", "work"},
       "You're up until about 1 AM, several nights a week. Mostly scrolling."},
      {24, 7.0, {"everything"}, "You're up until about midnight, most nights."},
      {28, 2.0, {"games"}, "You're up until about 4 AM, some nights. Mostly games."},
      {23, 3.99, {"work", "everything"}, "You're up until about 11 PM, some nights."},
      {48, 9.0, {}, "You're up until about midnight, most nights."},
      {std::nullopt, 4.0, {"work"}, "You're up too late, too often."},
      {25, std::nullopt, {"work"}, "You're up too late, too often."},
  };
  for (const auto& c : cases) {
    OnboardingModel model;
    model.setLate(c.late);
    model.setNightsFactor(c.nights);
    model.setKeeps(c.keeps);
    EXPECT_EQ(model.mirrorLine().toStdString(), c.line);
  }
}

TEST_F(OnboardingModelTest, AnEqualValueNotifiesNobody) {
  OnboardingModel model;
  QSignalSpy late(&model, &OnboardingModel::lateChanged);
  QSignalSpy keeps(&model, &OnboardingModel::keepsChanged);
  QSignalSpy lock(&model, &OnboardingModel::lockNightChanged);
  QSignalSpy derived(&model, &OnboardingModel::derivedChanged);
  model.setLate(std::nullopt);
  model.setKeeps({});
  model.setLockNight(24);
  EXPECT_EQ(late.count() + keeps.count() + lock.count() + derived.count(), 0);
  model.setLate(25);
  model.setLate(25);
  model.setKeeps({"work"});
  model.setLockNight(23);
  EXPECT_EQ(late.count(), 1);
  EXPECT_EQ(keeps.count(), 1);
  EXPECT_EQ(lock.count(), 1);
  EXPECT_EQ(derived.count(), 2);
}

TEST_F(OnboardingModelTest, NightHourLabelsRunOnAClockPastMidnight) {
  const std::pair<long long, const char*> cases[] = {
      {22, "10 PM"}, {23, "11 PM"}, {24, "12 AM"}, {25, "1 AM"},  {28, "4 AM"},
      {12, "12 PM"}, {36, "12 PM"}, {0, "12 AM"},  {-1, "11 PM"}, {-25, "11 PM"},
  };
  for (const auto& [hour, label] : cases) EXPECT_EQ(nightHourLabel(hour).toStdString(), label) << hour;
  EXPECT_EQ(nightHourPhrase(24).toStdString(), "midnight");
  EXPECT_EQ(nightHourPhrase(0).toStdString(), "midnight");
  EXPECT_EQ(nightHourPhrase(25).toStdString(), "1 AM");
}

TEST_F(OnboardingModelTest, HeadlineMarkdownBecomesStyledText) {
  const std::pair<const char*, const char*> cases[] = {
      {"When do you *want* to be asleep?", "When do you <i>want</i> to be asleep?"},
      {"What's the latest you go to bed?", "What's the latest you go to bed?"},
      {"a **bold** and ~~gone~~ word", "a <b>bold</b> and <s>gone</s> word"},
      {"_both_ ***at once***", "<i>both</i> <b><i>at once</i></b>"},
      {"x < y & \"z\"", "x &lt; y &amp; &quot;z&quot;"},
      {"one\n\ntwo", "one<br>two"},
      {"a *lone asterisk", "a *lone asterisk"},
      {"", ""},
  };
  for (const auto& [markdown, styled] : cases)
    EXPECT_EQ(styledFromMarkdown(markdown).toStdString(), styled) << markdown;
}

class OnboardingNavigationTest : public OnboardingModelTest {
 protected:
  std::unique_ptr<OnboardingNavigation> make(OnboardingBeat beat, bool preview = false,
                                             std::unique_ptr<OnboardingModel> model = nullptr) {
    return std::make_unique<OnboardingNavigation>(
        [this](std::function<void()> onEnd) {
          demoEnd = std::move(onEnd);
          return demoStarts;
        },
        [this] { ++completions; }, preview, model ? std::move(model) : std::make_unique<OnboardingModel>(),
        beat);
  }

  bool demoStarts = true;
  std::function<void()> demoEnd;
  int completions = 0;
};

TEST_F(OnboardingNavigationTest, OnlyTheLaterQuestionsAndTheMirrorLeadBack) {
  for (OnboardingBeat beat : Beats::all) {
    std::optional<OnboardingBeat> expected;
    switch (beat) {
      case OnboardingBeat::q2Nights:
        expected = OnboardingBeat::q1Latest;
        break;
      case OnboardingBeat::q3Want:
        expected = OnboardingBeat::q2Nights;
        break;
      case OnboardingBeat::q4Keeps:
        expected = OnboardingBeat::q3Want;
        break;
      case OnboardingBeat::mirror:
        expected = OnboardingBeat::q4Keeps;
        break;
      default:
        break;
    }
    auto navigation = make(beat);
    EXPECT_EQ(navigation->backTarget(), expected) << Beats::raw(beat);
    EXPECT_EQ(navigation->hasBackTarget(), expected.has_value());
  }
}

TEST_F(OnboardingNavigationTest, EveryStepSavesTheModelAndTheTargetBeat) {
  auto model = std::make_unique<OnboardingModel>();
  model->setLate(26);
  auto navigation = make(OnboardingBeat::q2Nights, false, std::move(model));
  QSignalSpy changed(navigation.get(), &OnboardingNavigation::beatChanged);

  navigation->goBack();
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q1Latest);
  EXPECT_EQ(defaults().object("onboardingV2Beat"), Value(2));
  EXPECT_EQ(defaults().object("onboardingV2Late"), Value(26));
  EXPECT_EQ(changed.count(), 1);

  // A step to the beat on show writes nothing.
  const std::string before = fileBytes();
  navigation->advance(OnboardingBeat::q1Latest);
  navigation->advanceTo(Beats::raw(OnboardingBeat::q1Latest));
  navigation->advanceTo(13);
  navigation->goBack();  // q1Latest has no back target
  EXPECT_EQ(fileBytes(), before);
  EXPECT_EQ(changed.count(), 1);

  navigation->advanceTo(Beats::raw(OnboardingBeat::schedule));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::schedule);
  EXPECT_EQ(defaults().object("onboardingV2Beat"), Value(12));
  EXPECT_EQ(Beats::resumePoint(), OnboardingBeat::schedule);
}

TEST_F(OnboardingNavigationTest, EachAnswerIsSavedWithTheStepItTakes) {
  struct Case {
    OnboardingBeat from;
    std::function<void(OnboardingNavigation&)> answer;
    OnboardingBeat to;
    const char* key;
    Value stored;
  };
  const Case cases[] = {
      {OnboardingBeat::q1Latest, [](auto& n) { n.answerLatest(27); }, OnboardingBeat::q2Nights,
       "onboardingV2Late", Value(27)},
      {OnboardingBeat::q2Nights, [](auto& n) { n.answerNights(7.0); }, OnboardingBeat::q3Want,
       "onboardingV2Nights", Value(7.0)},
      {OnboardingBeat::q3Want, [](auto& n) { n.answerWant(22); }, OnboardingBeat::q4Keeps, "onboardingV2Want",
       Value(22)},
      {OnboardingBeat::q4Keeps,
       [](auto& n) {
         n.answerKeeps({"games", "work"});
       },
       OnboardingBeat::mirror, "onboardingV2Keeps", Value(Value::Array{Value("games"), Value("work")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto navigation = make(c.from);
    c.answer(*navigation);
    EXPECT_EQ(navigation->beat(), c.to);
    EXPECT_EQ(defaults().object(c.key), c.stored);
    EXPECT_EQ(defaults().object("onboardingV2Beat"), Value(Beats::raw(c.to)));
  }
}

TEST_F(OnboardingNavigationTest, APreviewWritesNothingWhateverTheUserDoes) {
  for (bool fileExists : {false, true}) {
    SCOPED_TRACE(fileExists);
    if (fileExists) defaults().set("onboardingV2Beat", 9);
    const std::string before = fileBytes();
    auto navigation = make(OnboardingBeat::brand, true);
    navigation->advance(OnboardingBeat::q1Latest);
    navigation->answerLatest(23);
    navigation->answerNights(2.0);
    navigation->goBack();
    navigation->answerNights(4.0);
    navigation->answerWant(22);
    navigation->answerKeeps({"work"});
    navigation->advance(OnboardingBeat::finale);
    EXPECT_EQ(navigation->beat(), OnboardingBeat::finale);
    EXPECT_EQ(navigation->model()->late(), 23);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(std::filesystem::exists(defaults().path()), fileExists);
  }
}

TEST_F(OnboardingNavigationTest, WheelsStartAtTheStoredAnswerOrTheirDefault) {
  struct Case {
    std::optional<int> late, want;
    int latest, wished, lock;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 25, 24, 24},
      {27, 22, 27, 22, 22},
      {23, 21, 23, 21, 22},
      {26, 25, 26, 25, 25},
      {28, 27, 28, 27, 26},
  };
  for (const auto& c : cases) {
    auto model = std::make_unique<OnboardingModel>();
    model->setLate(c.late);
    model->setWant(c.want);
    auto navigation = make(OnboardingBeat::q1Latest, false, std::move(model));
    EXPECT_EQ(navigation->initialLatest(), c.latest);
    EXPECT_EQ(navigation->initialWant(), c.wished);
    EXPECT_EQ(navigation->initialLock(), c.lock);
  }
}

TEST_F(OnboardingNavigationTest, TheDemonstrationAndTheCompletionReachTheAppShell) {
  QJSEngine engine;
  engine.globalObject().setProperty(QStringLiteral("ended"), false);
  const QJSValue onEnd = engine.evaluate(QStringLiteral("(function () { ended = true; })"));
  auto navigation = make(OnboardingBeat::demo);
  EXPECT_TRUE(navigation->runDemo(onEnd));
  ASSERT_TRUE(demoEnd);
  EXPECT_FALSE(engine.globalObject().property(QStringLiteral("ended")).toBool());
  demoEnd();
  EXPECT_TRUE(engine.globalObject().property(QStringLiteral("ended")).toBool());

  demoStarts = false;
  EXPECT_FALSE(navigation->runDemo(QJSValue()));
  demoEnd();  // an end action without a function does nothing

  OnboardingNavigation withoutShell({}, {}, false, nullptr, OnboardingBeat::demo);
  EXPECT_FALSE(withoutShell.runDemo(onEnd));
  withoutShell.complete();
  EXPECT_EQ(completions, 0);
  navigation->complete();
  EXPECT_EQ(completions, 1);
}

}  // namespace
}  // namespace nocten
