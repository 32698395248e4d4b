#include <QSignalSpy>
#include <memory>

#include "core/UserDefaults.h"
#include "guide/GrantelAssistant.h"
#include "onboarding/AccessibilityBeatControl.h"
#include "onboarding/DemoBeatControl.h"
#include "onboarding/HowItWorksBeatControl.h"
#include "onboarding/MirrorBeatControl.h"
#include "onboarding/OnbWordmarkControl.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingNavigation.h"
#include "onboarding/QuestionBeatControl.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

using test::PlatformTest;

class OnboardingBeatsTest : public PlatformTest {};

TEST_F(OnboardingBeatsTest, TheNightsQuestionHandsTheFirstPickOverAfterPointFourFiveSeconds) {
  QuestionBeatControl control;
  QSignalSpy answered(&control, &QuestionBeatControl::answered);
  control.pick(4.0);
  loop.advance(0.1);
  control.pick(7.0);  // a second tap within the delay
  EXPECT_EQ(control.picked(), 4.0);
  loop.advance(0.34);
  EXPECT_EQ(answered.count(), 0);
  loop.advance(0.02);
  ASSERT_EQ(answered.count(), 1);
  EXPECT_EQ(answered.at(0).at(0).toDouble(), 4.0);
  control.pick(2.0);  // and after it
  loop.advance(1);
  EXPECT_EQ(answered.count(), 1);
  EXPECT_EQ(control.picked(), 4.0);
}

TEST_F(OnboardingBeatsTest, ANightsQuestionLeftBeforeTheHandOverHandsNothingOver) {
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<QuestionBeatControl>&)> leave;
  };
  const Case cases[] = {
      {"left", [](auto& control) { control->leave(); }},
      {"destroyed", [](auto& control) { control.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto control = std::make_unique<QuestionBeatControl>();
    int answers = 0;
    QObject::connect(control.get(), &QuestionBeatControl::answered, [&answers] { ++answers; });
    control->pick(2.0);
    loop.advance(0.3);
    c.leave(control);
    loop.advance(1);
    EXPECT_EQ(answers, 0);
  }
}

TEST_F(OnboardingBeatsTest, KeepsListTheLabelsInTheOrderTheyWereLastPicked) {
  struct Case {
    std::vector<QString> taps;
    QStringList picks;
  };
  const Case cases[] = {
      {{"work", "scrolling", "work"}, {"scrolling"}},
      {{"games", "work"}, {"games", "work"}},
      {{"work", "everything", "chatting"}, {"work", "everything", "chatting"}},
      {{"games", "games"}, {}},
      {{"movies & shows", "work", "movies & shows", "movies & shows"}, {"work", "movies & shows"}},
  };
  for (const Case& c : cases) {
    KeepsBeatControl control;
    for (const QString& tap : c.taps) control.toggle(tap);
    EXPECT_EQ(control.picks(), c.picks) << c.taps.size() << " taps";
  }
}

class MirrorCountTest : public PlatformTest {
 protected:
  // The answers, and a control on them.
  std::unique_ptr<MirrorBeatControl> mirror(std::optional<int> late, std::optional<double> nights,
                                            std::optional<int> want) {
    model.setLate(late);
    model.setNightsFactor(nights);
    model.setWant(want);
    auto control = std::make_unique<MirrorBeatControl>();
    control->setModel(&model);
    return control;
  }
  OnboardingModel model;
};

TEST_F(MirrorCountTest, TheBodyAndTheCountFollowTheAnswers) {
  struct Case {
    std::optional<int> late;
    std::optional<double> nights;
    std::optional<int> want;
    bool ahead;
    int target;
    const char* aheadLine;
  };
  const Case cases[] = {
      {23, 4.0, 22, false, 4, ""},
      {28, 7.0, 22, false, 42, ""},
      {26, 4.0, 23, false, 12, ""},
      {25, 2.0, 24, false, 2, ""},
      {25, 4.0, std::nullopt, false, 10, ""},  // the wish missing
      {std::nullopt, 4.0, 22, false, 10, ""},  // the latest bedtime missing
      {26, std::nullopt, 23, false, 10, ""},   // the nights missing
      {24, 7.0, 24, true, 10, "You get to bed by midnight, and you want to be asleep by midnight."},
      {23, 4.0, 25, true, 10, "You get to bed by 11 PM, and you want to be asleep by 1 AM."},
      {25, std::nullopt, 25, true, 10, "You get to bed by 1 AM, and you want to be asleep by 1 AM."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.late.value_or(-1) << " " << c.nights.value_or(-1) << " "
                                    << c.want.value_or(-1));
    auto control = mirror(c.late, c.nights, c.want);
    EXPECT_EQ(control->ahead(), c.ahead);
    EXPECT_EQ(control->aheadLine().toStdString(), c.aheadLine);
    if (c.ahead) continue;
    control->startCount();
    EXPECT_EQ(control->target(), c.target);
    loop.advance(2.3 + 1.8 + 0.1);
    EXPECT_EQ(control->shown(), c.target);
  }
}

TEST_F(MirrorCountTest, TheCountEasesOutFromZeroAfterItsWaitAndEndsExactlyOnTheTarget) {
  auto control = mirror(28, 7.0, 22);
  std::vector<int> values;
  QObject::connect(control.get(), &MirrorBeatControl::shownChanged,
                   [&] { values.push_back(control->shown()); });
  control->startCount();
  // A frame every 33 ms from 2.3 s after the body appeared: 1 − (1 − t / 1.8)³ of 42, rounded.
  struct Moment {
    double at;  // seconds after the body appeared
    int shown;
  };
  const Moment moments[] = {
      {2.29, 0},         {2.3, 0},          {2.3 + 0.33, 19},  // 42 × (1 − (1 − 0.33 / 1.8)³) = 19.13
      {2.3 + 0.891, 37},                                       // 36.59
      {2.3 + 1.782, 42},                                       // 41.99996
      {2.3 + 1.8, 42},   {2.3 + 1.815, 42},                    // the frame past the end, the last
  };
  double now = 0;
  for (const auto& m : moments) {
    loop.advance(m.at - now + 1e-9);
    now = m.at + 1e-9;
    EXPECT_EQ(control->shown(), m.shown) << m.at;
  }
  EXPECT_EQ(values.back(), 42);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(loop.pendingCount(), 0u);
  // The curve itself.
  EXPECT_EQ(MirrorBeatControl::countAt(0, 42), 0);
  EXPECT_EQ(MirrorBeatControl::countAt(0.9, 42), 37);  // 42 × 0.875 = 36.75
  EXPECT_EQ(MirrorBeatControl::countAt(1.8, 42), 42);
  EXPECT_EQ(MirrorBeatControl::countAt(5, 42), 42);
}

TEST_F(MirrorCountTest, TheSmallestTargetCountsZeroOneTwo) {
  auto control = mirror(25, 2.0, 24);
  std::vector<int> values{control->shown()};
  QObject::connect(control.get(), &MirrorBeatControl::shownChanged,
                   [&] { values.push_back(control->shown()); });
  control->startCount();
  loop.advance(5);
  EXPECT_EQ(values, std::vector<int>({0, 1, 2}));
}

TEST_F(MirrorCountTest, ACancelledCountWritesNothingMore) {
  struct Case {
    double leftAt;  // seconds after the body appeared
    int shown;      // what it then keeps showing
  };
  const Case cases[] = {
      {1.0, 0},
      {2.29, 0},
      {2.3 + 0.5, MirrorBeatControl::countAt(0.033 * 15, 42)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leftAt);
    auto control = mirror(28, 7.0, 22);
    control->startCount();
    loop.advance(c.leftAt);
    control->cancelCount();
    const int shown = control->shown();
    EXPECT_EQ(shown, c.shown);
    QSignalSpy writes(control.get(), &MirrorBeatControl::shownChanged);
    loop.advance(5);
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(control->shown(), shown);
    EXPECT_EQ(loop.pendingCount(), 0u);
  }
  // Destroyed in the middle of its count: nothing is left to run.
  auto control = mirror(28, 7.0, 22);
  control->startCount();
  loop.advance(3);
  control.reset();
  EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(OnboardingBeatsTest, TheSceneClockAndCaptionShowTheWishedBedtime) {
  struct Case {
    std::optional<int> want;
    const char* clock;
    const char* caption;
  };
  const Case cases[] = {
      {22, "10:00", "At 10 PM, your screen locks."},
      {23, "11:00", "At 11 PM, your screen locks."},
      {24, "12:00", "At midnight, your screen locks."},
      {25, "1:00", "At 1 AM, your screen locks."},
      {std::nullopt, "12:00", "At midnight, your screen locks."},
      {36, "12:00", "At 12 PM, your screen locks."},
      {-1, "11:00", "At 11 PM, your screen locks."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HowItWorksBeatControl::clockText(c.want).toStdString(), c.clock) << c.want.value_or(-99);
    EXPECT_EQ(HowItWorksBeatControl::lockLine(c.want).toStdString(), c.caption) << c.want.value_or(-99);
  }
}

struct State {
  int phase;
  int held;
  double ring;
  bool canContinue;
  bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* os) {
  *os << "phase " << s.phase << ", held " << s.held << ", ring " << s.ring << ", continue " << s.canContinue;
}

State stateOf(const HowItWorksBeatControl& c) {
  return {c.phase(), c.heldCount(), c.ringProgress(), c.canContinue()};
}

class HowItWorksSceneTest : public PlatformTest {};

TEST_F(HowItWorksSceneTest, ThePhasesComeAtTheirMomentsFromTheStart) {
  HowItWorksBeatControl control;
  control.start();
  struct Moment {
    double at;
    State state;
  };
  const Moment moments[] = {
      {0.0, {0, 0, 0, false}},  {1.19, {0, 0, 0, false}}, {1.2, {1, 0, 0, false}},  {5.29, {1, 0, 0, false}},
      {5.3, {2, 0, 0, false}},  {5.9, {2, 1, 0, false}},  {6.0, {2, 1, 0, false}},  {6.1, {2, 2, 0, false}},
      {6.5, {2, 4, 0, false}},  {6.69, {2, 4, 0, false}}, {6.7, {2, 5, 0, false}},  {10.29, {2, 5, 0, false}},
      {10.3, {3, 5, 0, false}}, {10.8, {3, 5, 1, false}}, {15.3, {4, 5, 1, false}}, {17.29, {4, 5, 1, false}},
      {17.3, {4, 5, 1, true}},  {60, {4, 5, 1, true}},
  };
  double now = 0;
  for (const auto& m : moments) {
    loop.advance(m.at - now + 1e-9);
    now = m.at + 1e-9;
    EXPECT_EQ(stateOf(control), m.state) << m.at;
  }
  EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(HowItWorksSceneTest, ALateWakeUpCatchesUpWithoutShiftingTheLaterMoments) {
  HowItWorksBeatControl control;
  control.start();
  // The loop stalls from 5.0 s to 6.35 s: the steps due meanwhile run at once, in order.
  loop.advance(5.0);
  std::vector<int> held;
  QObject::connect(&control, &HowItWorksBeatControl::heldCountChanged,
                   [&] { held.push_back(control.heldCount()); });
  loop.advance(1.35);
  EXPECT_EQ(stateOf(control), (State{2, 3, 0, false}));
  EXPECT_EQ(held, std::vector<int>({1, 2, 3}));
  loop.advance(0.15);
  EXPECT_EQ(control.heldCount(), 4);
  loop.advance(17.3 - 6.5 - 0.01);
  EXPECT_FALSE(control.canContinue());
  loop.advance(0.02);
  EXPECT_TRUE(control.canContinue());
}

TEST_F(HowItWorksSceneTest, AStoppedSceneLeavesItsStateAsItWas) {
  for (double stoppedAt : {0.5, 6.2, 12.0}) {
    SCOPED_TRACE(stoppedAt);
    auto control = std::make_unique<HowItWorksBeatControl>();
    control->start();
    loop.advance(stoppedAt);
    const State before = stateOf(*control);
    control->cancel();
    control->start();  // a scene plays once per appearance
    loop.advance(30);
    EXPECT_EQ(stateOf(*control), before);
    EXPECT_EQ(loop.pendingCount(), 0u);
  }
  // A new appearance is a new scene, from the start.
  auto control = std::make_unique<HowItWorksBeatControl>();
  control->start();
  loop.advance(8);
  control.reset();
  EXPECT_EQ(loop.pendingCount(), 0u);
  control = std::make_unique<HowItWorksBeatControl>();
  EXPECT_EQ(stateOf(*control), (State{0, 0, 0, false}));
  control->start();
  loop.advance(1.2);
  EXPECT_EQ(control->phase(), 1);
}

TEST_F(OnboardingBeatsTest, EveryCursorPushIsMatchedByOnePop) {
  struct Case {
    const char* name;
    std::vector<bool> pointerOver;  // the pointer's presence, change by change
    std::size_t pushedAtTheEnd;
  };
  const Case cases[] = {
      {"enter, leave", {true, false}, 0},
      {"enter twice, leave twice", {true, true, false, false}, 0},
      {"leave first", {false, true, false}, 0},
      {"in and out three times", {true, false, true, false, true, false}, 0},
      {"still over it", {true, false, true}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.cursor.stack = {"arrow of another view"};
    {
      OnbWordmarkControl wordmark;
      for (bool over : c.pointerOver) wordmark.setHovering(over);
      EXPECT_EQ(fake.cursor.stack.size(), 1 + c.pushedAtTheEnd);
      if (c.pushedAtTheEnd) {
        EXPECT_EQ(fake.cursor.stack.back(), "pointingHand");
      }
    }
    // Gone, also while the pointer was over it: the stack is as it was.
    EXPECT_EQ(fake.cursor.stack, std::vector<std::string>({"arrow of another view"}));
    EXPECT_EQ(fake.cursor.unmatchedPops, 0);
  }
}

TEST_F(OnboardingBeatsTest, AWordmarkOpensOnlyAValidAbsoluteAddress) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://doi.org/10.1093/sleep/zsad253", true},
      {"http://example.org/a?b=c#d", true},
      {"", false},
      {"not an address", false},
      {"relative/path", false},
      {"https://exa mple.org/", false},
  };
  for (const Case& c : cases) {
    fake.workspace.opened.clear();
    OnbWordmarkControl wordmark;
    wordmark.setUrl(QString::fromUtf8(c.url));
    wordmark.open();
    EXPECT_EQ(fake.workspace.opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{})
        << c.url;
  }
}

TEST_F(OnboardingBeatsTest, ThePermissionPollRunsOnlyWhileTheBeatIsShownAndContinueEndsAShownGuide) {
  fake.accessibility.trusted = false;
  AccessibilityBeatControl control;
  QSignalSpy go(&control, &AccessibilityBeatControl::go);
  control.appear();
  control.appear();  // one poll, however often the view appears
  control.grant();
  ASSERT_NE(GrantelAssistant::shared().overlayController(), nullptr);
  fake.accessibility.trusted = true;
  loop.advance(AccessibilityBeatControl::kPollInterval);
  EXPECT_TRUE(control.granted());
  EXPECT_EQ(GrantelAssistant::shared().overlayController(), nullptr);

  // Continue ends the guide whatever state it is in, then steps on.
  control.grant();
  control.proceed();
  EXPECT_EQ(GrantelAssistant::shared().overlayController(), nullptr);
  EXPECT_EQ(go.count(), 1);

  control.disappear();
  fake.accessibility.trusted = false;
  loop.advance(10);
  EXPECT_TRUE(control.granted()) << "no poll after the beat has gone";
}

TEST_F(OnboardingBeatsTest, ARefusedDemonstrationLeavesTheBeatReadyAndAStartedOneIsAskedForOnce) {
  for (const bool starts : {false, true}) {
    SCOPED_TRACE(starts);
    int asked = 0;
    std::function<void()> endAction;
    OnboardingNavigation navigation(
        [&](std::function<void()> onEnd) {
          ++asked;
          endAction = std::move(onEnd);
          return starts;
        },
        nullptr, false, std::make_unique<OnboardingModel>(), OnboardingBeat::demo);
    DemoBeatControl control;
    control.setNavigation(&navigation);
    control.start();
    control.start();
    EXPECT_EQ(asked, starts ? 1 : 2) << "a refused start may be asked again";
    EXPECT_EQ(control.started(), starts);
    EXPECT_EQ(navigation.beat(), starts ? OnboardingBeat::demo : OnboardingBeat::accessibility);
    // The demonstration's end is not awaited: its end action changes nothing.
    ASSERT_TRUE(endAction);
    endAction();
    loop.advance(DemoBeatControl::kDebriefDelay);
    EXPECT_EQ(navigation.beat(), starts ? OnboardingBeat::debrief : OnboardingBeat::accessibility);
  }
}

TEST_F(OnboardingBeatsTest, SettingTheLockHourTheModelHoldsAlreadyStillWritesTheBlockingHours) {
  auto model = std::make_unique<OnboardingModel>();
  OnboardingModel* answers = model.get();
  OnboardingNavigation navigation(nullptr, nullptr, false, std::move(model), OnboardingBeat::schedule);
  QSignalSpy changed(answers, &OnboardingModel::lockNightChanged);
  navigation.commitLock(answers->lockNight());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(UserDefaults::standard().object("blockStartHour"), Value(0));
  EXPECT_EQ(UserDefaults::standard().object("blockEndHour"), Value(6));
  EXPECT_EQ(UserDefaults::standard().object("onboardingV2Lock"), Value(24));
  EXPECT_EQ(navigation.beat(), OnboardingBeat::finale);
}

}  // namespace
}  // namespace nocten
