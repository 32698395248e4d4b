#include <gtest/gtest.h>

#include <QEasingCurve>
#include <QFontInfo>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "core/Config.h"
#include "core/UserDefaults.h"
#include "guide/GrantelAssistant.h"
#include "onboarding/OnboardingNavigation.h"
#include "tests/views/support/ViewTest.h"
#include "ui/Theme.h"

namespace nocten::test {
namespace {

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}
const QEasingCurve kRevealCurve = bezier(0.2, 0.7, 0.3, 1);

constexpr std::uint16_t kDownArrow = 125;
constexpr std::uint16_t kUpArrow = 126;

QPoint centreOf(const QQuickItem* item) { return sceneRect(item).center().toPoint(); }
double progressOf(const QQuickItem* reveal) { return reveal->property("progress").toDouble(); }
QString textOf(const QQuickItem* item) { return item->property("text").toString(); }
QColor colourOf(const QQuickItem* item) { return item->property("color").value<QColor>(); }

// The stored answers, as the defaults file holds them.
struct Stored {
  std::optional<Value> late, nights, want, keeps, beat;
  bool operator==(const Stored&) const = default;
};
Stored stored() {
  const auto& d = UserDefaults::standard();
  return {d.object("onboardingV2Late"), d.object("onboardingV2Nights"), d.object("onboardingV2Want"),
          d.object("onboardingV2Keeps"), d.object("onboardingV2Beat")};
}
Value strings(std::initializer_list<const char*> list) {
  Value::Array array;
  for (const char* s : list) array.emplace_back(std::string(s));
  return Value(array);
}

// Every navigation of a test, kept until its views have gone (the fixture's views go first).
struct Navigations {
  std::vector<std::unique_ptr<OnboardingNavigation>> kept;
};

class OnboardingBeatsTest : public Navigations, public SteadyViewTest {
 protected:
  QQuickItem* showOnboarding(OnboardingBeat beat, std::unique_ptr<OnboardingModel> model = {}) {
    kept.push_back(std::make_unique<OnboardingNavigation>(
        [this](std::function<void()>) {
          ++demos;
          return demoStarts;
        },
        [this] { ++completions; }, preview, model ? std::move(model) : std::make_unique<OnboardingModel>(),
        beat));
    navigation = kept.back().get();
    return show(QStringLiteral("Nocten/Onboarding/OnboardingView.qml"),
                {{"navigation", QVariant::fromValue<QObject*>(navigation)}}, QSize(900, 620));
  }
  static std::unique_ptr<OnboardingModel> answers(std::optional<int> late, std::optional<double> nights,
                                                  std::optional<int> want, QStringList keeps = {}) {
    auto model = std::make_unique<OnboardingModel>();
    model->setLate(late);
    model->setNightsFactor(nights);
    model->setWant(want);
    model->setKeeps(keeps);
    return model;
  }

  // The beat on show (the last one created), and an object in it.
  QQuickItem* beat() {
    QQuickItem* last = nullptr;
    for (QQuickItem* child : find("stage")->childItems()) {
      if (child->objectName() == QLatin1String("beatHost") && (!last || child->z() > last->z())) last = child;
    }
    return last ? last->property("content").value<QQuickItem*>() : nullptr;
  }
  QQuickItem* inBeat(const QString& name) {
    auto* found = qobject_cast<QQuickItem*>(findObject(beat(), name));
    EXPECT_TRUE(found) << "no " << name.toStdString() << " in the beat on show";
    return found;
  }
  QObject* control() { return beat()->property("control").value<QObject*>(); }

  // Checks that each staged element starts its entrance at its moment (seconds after the beat
  // appeared, in order), and waits until just after the last.
  struct Staged {
    const char* reveal;
    double starts;
  };
  void expectStaged(std::initializer_list<Staged> elements) {
    double now = 0;
    for (const auto& e : elements) {
      SCOPED_TRACE(e.reveal);
      wait(e.starts - 0.02 - now);
      EXPECT_EQ(progressOf(inBeat(e.reveal)), 0);
      wait(0.04);
      EXPECT_GT(progressOf(inBeat(e.reveal)), 0);
      now = e.starts + 0.02;
    }
  }

  void click(const QQuickItem* item) { QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(item)); }
  void click(const QString& name) { click(inBeat(name)); }
  void hover(QPoint at) { QTest::mouseMove(window.get(), at); }

  // The row of the wheel on show with that label.
  QQuickItem* wheelRow(const QString& label) {
    for (QQuickItem* row : inBeat("wheel")->childItems()) {
      if (row->property("label").toString() == label) return row;
    }
    ADD_FAILURE() << "no row " << label.toStdString();
    return nullptr;
  }

  // Each staged element of the beat on show starts to enter at its moment (its delay + 0.7 s after
  // the beat appeared), not before.
  void expectRevealsStart(std::initializer_list<std::pair<const char*, double>> elements) {
    double now = 0;
    for (const auto& [reveal, starts] : elements) {
      SCOPED_TRACE(reveal);
      wait(starts - 0.02 - now);
      EXPECT_EQ(progressOf(inBeat(reveal)), 0);
      wait(0.04);
      EXPECT_GT(progressOf(inBeat(reveal)), 0);
      now = starts + 0.02;
    }
    wait(1.2);
  }
  // The space between two elements stacked one above the other.
  double gap(const QString& upper, const QString& lower) {
    return sceneRect(inBeat(lower)).top() - sceneRect(inBeat(upper)).bottom();
  }
  bool shown(const QString& name) {
    QQuickItem* item = inBeat(name);
    return item && item->isVisible() && effectiveOpacity(item) > 0.99;
  }
  static bool guideActive() { return GrantelAssistant::shared().overlayController() != nullptr; }

  OnboardingNavigation* navigation = nullptr;
  // What the app answers to the demonstration, how often it was asked, and the completions.
  bool demoStarts = true;
  int demos = 0;
  int completions = 0;
  bool preview = false;
};

// How the user turns a bedtime wheel before "Continue".
struct WheelTurn {
  std::vector<std::uint16_t> keys;
  QString clicked;  // a row's label, or nothing
};

TEST_F(OnboardingBeatsTest, TheFourAnswersReachTheModelAndTheDefaultsFile) {
  struct Case {
    WheelTurn latest;
    QString nights;
    WheelTurn want;
    std::vector<QString> keeps;  // chips tapped, in order
    int late;
    double nightsFactor;
    int wanted;
    QStringList picks;
    Value storedPicks;
  };
  const Case cases[] = {
      {{},
       "3–4 nights",
       {},
       {"Work", "Scrolling", "Work"},
       25,
       4.0,
       24,
       {"scrolling"},
       strings({"scrolling"})},
      {{{kDownArrow, kDownArrow}, {}},
       "Most nights",
       {{kUpArrow}, {}},
       {"Games", "Work"},
       27,
       7.0,
       23,
       {"games", "work"},
       strings({"games", "work"})},
      {{{kUpArrow, kUpArrow, kUpArrow}, {}},  // held at the first row
       "1–2 nights",
       {{kDownArrow, kDownArrow}, {}},  // and at the last
       {"Everything", "Movies & shows"},
       23,
       2.0,
       25,
       {"everything", "movies & shows"},
       strings({"everything", "movies & shows"})},
      {{{}, "4 AM or later"},
       "3–4 nights",
       {{}, "10 PM"},
       {"Chatting", "Games", "Chatting", "Chatting"},
       28,
       4.0,
       22,
       {"games", "chatting"},
       strings({"games", "chatting"})},
  };
  auto turn = [&](const WheelTurn& t) {
    for (std::uint16_t key : t.keys) EXPECT_TRUE(fake.application.keyDown(key));
    if (!t.clicked.isEmpty()) click(wheelRow(t.clicked));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.late);
    ASSERT_TRUE(showOnboarding(OnboardingBeat::q1Latest));
    wait(3.9);  // "Continue" is fully shown from 3.8 s
    turn(c.latest);
    click(QStringLiteral("continue"));
    EXPECT_EQ(stored().late, Value(c.late));
    EXPECT_EQ(stored().beat, Value(3));

    wait(3.1);
    click(QStringLiteral("chip ") + c.nights);
    wait(0.5);
    EXPECT_EQ(navigation->beat(), OnboardingBeat::q3Want);
    EXPECT_EQ(stored().nights, Value(c.nightsFactor));

    wait(3.9);
    turn(c.want);
    click(QStringLiteral("continue"));
    EXPECT_EQ(stored().want, Value(c.wanted));

    wait(4.0);
    for (const QString& chip : c.keeps) click(QStringLiteral("chip ") + chip);
    click(QStringLiteral("continue"));
    ASSERT_EQ(navigation->beat(), OnboardingBeat::mirror);

    const OnboardingModel& model = *navigation->model();
    EXPECT_EQ(model.late(), c.late);
    EXPECT_EQ(model.nightsFactor(), c.nightsFactor);
    EXPECT_EQ(model.want(), c.wanted);
    EXPECT_EQ(model.keeps(), c.picks);
    EXPECT_EQ(stored(),
              (Stored{Value(c.late), Value(c.nightsFactor), Value(c.wanted), c.storedPicks, Value(6)}));
  }
}

TEST_F(OnboardingBeatsTest, TheBedtimeWheelsStartAtTheStoredAnswerOrTheirDefault) {
  struct Case {
    OnboardingBeat beat;
    std::optional<int> late, want;
    int selection;
    const char* title;
  };
  const Case cases[] = {
      {OnboardingBeat::q1Latest, std::nullopt, std::nullopt, 25, "What's the latest you go to bed?"},
      {OnboardingBeat::q1Latest, 27, std::nullopt, 27, "What's the latest you go to bed?"},
      {OnboardingBeat::q3Want, 27, std::nullopt, 24, "When do you *want* to be asleep?"},
      {OnboardingBeat::q3Want, 27, 22, 22, "When do you *want* to be asleep?"},
      {OnboardingBeat::q3Want, 27, 26, 26, "When do you *want* to be asleep?"},  // off the list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    ASSERT_TRUE(showOnboarding(c.beat, answers(c.late, 4.0, c.want)));
    wait(3.9);
    QQuickItem* wheel = inBeat("wheel");
    EXPECT_EQ(wheel->property("selection").toInt(), c.selection);
    EXPECT_EQ(textOf(inBeat("question")).toStdString(), c.title);
    int selectedRows = 0;
    for (QQuickItem* row : wheel->childItems()) selectedRows += row->property("selected").toBool() ? 1 : 0;
    EXPECT_EQ(selectedRows, c.selection == 26 ? 0 : 1);
    click(QStringLiteral("continue"));
    EXPECT_EQ(c.beat == OnboardingBeat::q1Latest ? navigation->model()->late() : navigation->model()->want(),
              c.selection);
  }
}

TEST_F(OnboardingBeatsTest, TheWheelQuestionStagesItsQuestionWheelAndSolidContinue) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::q3Want));
  expectStaged({{"questionReveal", 1.0}, {"wheelReveal", 1.9}, {"continueReveal", 2.7}});
  wait(2.0);
  const QRectF question = sceneRect(inBeat("question"));
  const QRectF wheel = sceneRect(inBeat("wheel"));
  const QRectF pill = sceneRect(inBeat("continue"));
  EXPECT_NEAR(wheel.top(), question.bottom() + 30, 0.01);
  EXPECT_NEAR(pill.top(), wheel.bottom() + 36, 0.01);
  EXPECT_NEAR(pill.center().x(), 450, 0.5);
  // Not quiet: solid white with black text.
  expectColor(colourOf(inBeat("continue")->findChild<QQuickItem*>("pillCapsule")), white(1));
  expectColor(colourOf(inBeat("continue")->findChild<QQuickItem*>("pillLabel")), QColor(Qt::black));
  grab(QStringLiteral("onboarding-q3want"));
  ASSERT_TRUE(showOnboarding(OnboardingBeat::q1Latest));
  wait(3.9);
  fake.application.keyDown(kDownArrow);
  wait(0.5);
  grab(QStringLiteral("onboarding-q1latest"));
}

TEST_F(OnboardingBeatsTest, TheNightsQuestionTakesTheFirstTapAndStepsOnAfterPointFourFiveSeconds) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::q2Nights));
  wait(1.9 - 0.02);
  EXPECT_EQ(progressOf(inBeat("choicesReveal")), 0);
  // Not shown yet: a tap does nothing.
  click(QStringLiteral("chip 1–2 nights"));
  EXPECT_FALSE(control()->property("picked").isValid());
  wait(1.2);
  QQuickItem* first = inBeat("chip 3–4 nights");
  QQuickItem* second = inBeat("chip Most nights");
  EXPECT_EQ(first->width(), 180 + 48);
  EXPECT_NEAR(sceneRect(second).top(), sceneRect(first).bottom() + 10, 0.01);
  EXPECT_NEAR(sceneRect(inBeat("chip 1–2 nights")).top(), sceneRect(inBeat("question")).bottom() + 40, 0.01);

  click(first);
  wait(0.1);
  click(second);
  EXPECT_EQ(control()->property("picked").toDouble(), 4.0);
  EXPECT_TRUE(first->property("selected").toBool());
  EXPECT_FALSE(second->property("selected").toBool());
  wait(0.22);
  grab(QStringLiteral("onboarding-q2nights"));
  wait(0.12);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q2Nights);
  wait(0.02);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q3Want);
  EXPECT_EQ(navigation->model()->nightsFactor(), 4.0);
  EXPECT_EQ(stored().nights, Value(4.0));
  wait(1);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q3Want);
}

TEST_F(OnboardingBeatsTest, ANightsQuestionLeftBeforeItsHandOverStaysUnanswered) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::q2Nights));
  wait(3.1);
  click(QStringLiteral("chip Most nights"));
  wait(0.2);
  click(find("backButton"));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q1Latest);
  wait(2);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q1Latest);
  EXPECT_FALSE(navigation->model()->nightsFactor());
  EXPECT_EQ(stored().nights, Value(-1.0));
  EXPECT_EQ(stored().beat, Value(2));
}

TEST_F(OnboardingBeatsTest, KeepsContinueIsFaintAndDeafUntilAChipIsPicked) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::q4Keeps));
  expectStaged(
      {{"questionReveal", 1.0}, {"hintReveal", 1.7}, {"choicesReveal", 2.2}, {"continueReveal", 2.9}});
  wait(1.2);
  QQuickItem* pill = inBeat("continue");
  EXPECT_EQ(pill->opacity(), 0.25);
  click(pill);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q4Keeps);
  EXPECT_EQ(textOf(inBeat("hint")), "Pick all that apply.");
  EXPECT_NEAR(sceneRect(inBeat("hint")).top(), sceneRect(inBeat("question")).bottom() + 12, 0.01);
  EXPECT_NEAR(sceneRect(inBeat("chip Scrolling")).top(), sceneRect(inBeat("hint")).bottom() + 32, 0.01);
  EXPECT_NEAR(sceneRect(pill).top(), sceneRect(inBeat("chip Everything")).bottom() + 36, 0.01);
  EXPECT_EQ(inBeat("chip Everything")->width(), 200 + 48);
  grab(QStringLiteral("onboarding-q4keeps-none"));

  click(QStringLiteral("chip Games"));
  wait(0.25);
  EXPECT_EQ(pill->opacity(), 1);
  click(QStringLiteral("chip Games"));  // the last one unpicked
  wait(0.25);
  EXPECT_EQ(pill->opacity(), 0.25);
  click(pill);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q4Keeps);
  click(QStringLiteral("chip Scrolling"));
  click(QStringLiteral("chip Everything"));
  wait(0.35);
  EXPECT_TRUE(inBeat("chip Scrolling")->property("selected").toBool());
  EXPECT_TRUE(inBeat("chip Everything")->property("selected").toBool());
  hover(QPoint(10, 10));
  wait(0.3);
  grab(QStringLiteral("onboarding-q4keeps"));
  click(pill);
  EXPECT_EQ(navigation->model()->keeps(), QStringList({"scrolling", "everything"}));
}

TEST_F(OnboardingBeatsTest, TheMirrorCountsUpTheHoursLostThenStatesTheHabit) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::mirror, answers(26, 4.0, 23, {"scrolling", "work"})));
  QQuickItem* hours = inBeat("hours");
  struct Moment {
    double at;
    const char* shown;
  };
  // 12 hours a week: from 2.3 s in 1.8 s, one value every 33 ms.
  const Moment moments[] = {{2.1, "0"},  {2.29, "0"}, {2.3 + 0.33 + 0.01, "5"}, {2.3 + 0.9 + 0.01, "10"},
                            {4.2, "12"}, {7.0, "12"}};
  double now = 0;
  for (const auto& m : moments) {
    wait(m.at - now);
    now = m.at;
    EXPECT_EQ(textOf(hours).toStdString(), m.shown) << m.at;
  }
  // The number row has been on show since 2.1 s, with its unit.
  EXPECT_EQ(progressOf(inBeat("hoursReveal")), 1);
  EXPECT_EQ(textOf(inBeat("sentence")),
            "You're up until about 2 AM, several nights a week. Mostly scrolling.");
  EXPECT_EQ(textOf(inBeat("losing")), "You're losing");
  EXPECT_EQ(textOf(inBeat("unit")), "hours of sleep a week");
  const QFont big = hours->property("font").value<QFont>();
  EXPECT_EQ(big.pixelSize(), 124);
  EXPECT_EQ(big.letterSpacing(), -3);
  EXPECT_NEAR(sceneRect(hours).top(), sceneRect(inBeat("losing")).bottom() + 10, 0.01);
  EXPECT_NEAR(sceneRect(inBeat("unit")).top(), sceneRect(hours).bottom(), 0.01);
  EXPECT_NEAR(sceneRect(inBeat("sentence")).top(), sceneRect(inBeat("unit")).bottom() + 30, 0.01);
  EXPECT_NEAR(sceneRect(inBeat("continue")).top(), sceneRect(inBeat("sentence")).bottom() + 40, 0.01);
  EXPECT_EQ(inBeat("continue")->findChild<QQuickItem*>("pillLabel")->property("text").toString(),
            "I want to sleep better");
  grab(QStringLiteral("onboarding-mirror"));
  click(QStringLiteral("continue"));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::howItWorks);
}

TEST_F(OnboardingBeatsTest, AMirrorLeftBeforeItsCountEndsWritesNoMoreOfIt) {
  struct Case {
    double leftAt;
    const char* shown;
  };
  // 42 hours (4 AM against 10 PM, most nights); by 2.8 s the count stands at 0.495 s of its 1.8.
  const Case cases[] = {{1.5, "0"}, {2.29, "0"}, {2.8, "26"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leftAt);
    ASSERT_TRUE(showOnboarding(OnboardingBeat::mirror, answers(28, 7.0, 22)));
    QObject* mirror = control();
    QQuickItem* hours = inBeat("hours");
    wait(c.leftAt);
    click(find("backButton"));
    ASSERT_EQ(navigation->beat(), OnboardingBeat::q4Keeps);
    QSignalSpy writes(mirror, SIGNAL(shownChanged()));
    wait(0.8);  // the mirror evaporates meanwhile
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(textOf(hours).toStdString(), c.shown);
    wait(3);
  }
}

TEST_F(OnboardingBeatsTest, TheMirrorSaysAlmostThereWhenTheWishIsNoEarlier) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::mirror, answers(24, 7.0, 24)));
  expectStaged(
      {{"almostReveal", 1.0}, {"sentenceReveal", 2.3}, {"staysReveal", 3.7}, {"continueReveal", 5.1}});
  wait(1.2);
  EXPECT_FALSE(findObject(beat(), QStringLiteral("hours")));
  EXPECT_EQ(textOf(inBeat("almost")), "You're almost there.");
  EXPECT_EQ(textOf(inBeat("sentence")), "You get to bed by midnight, and you want to be asleep by midnight.");
  EXPECT_EQ(textOf(inBeat("stays")), "Nocten makes sure it stays that way.");
  EXPECT_NEAR(sceneRect(inBeat("sentence")).top(), sceneRect(inBeat("almost")).bottom() + 14, 0.01);
  EXPECT_NEAR(sceneRect(inBeat("stays")).top(), sceneRect(inBeat("sentence")).bottom() + 10, 0.01);
  EXPECT_NEAR(sceneRect(inBeat("continue")).top(), sceneRect(inBeat("stays")).bottom() + 44, 0.01);
  EXPECT_EQ(inBeat("continue")->findChild<QQuickItem*>("pillLabel")->property("text").toString(),
            "Keep me on track");
  grab(QStringLiteral("onboarding-mirror-ahead"));
  click(QStringLiteral("continue"));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::howItWorks);
}

TEST_F(OnboardingBeatsTest, HowItWorksPlaysItsFourPhasesThenOffersContinue) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::howItWorks, answers(26, 4.0, 22)));
  QQuickItem* phases[] = {inBeat("phase1"), inBeat("phase2"), inBeat("phase3"), inBeat("phase4")};
  struct Moment {
    double at;
    int phase;  // settled on show
    int held;
    const char* image;
  };
  const Moment moments[] = {
      {1.1, 0, 0, "onboarding-howitworks-0"},       {5.0, 1, 0, "onboarding-howitworks-1"},
      {6.4, 2, 3, "onboarding-howitworks-2-keys"},  {10.0, 2, 5, "onboarding-howitworks-2"},
      {12.3, 3, 5, "onboarding-howitworks-3-ring"}, {14.5, 3, 5, "onboarding-howitworks-3"},
      {17.2, 4, 5, "onboarding-howitworks-4"},
  };
  double now = 0;
  for (const auto& m : moments) {
    SCOPED_TRACE(m.at);
    wait(m.at - now);
    now = m.at;
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(phases[n - 1]->opacity(), n == m.phase ? 1 : 0) << n;
    EXPECT_EQ(control()->property("heldCount").toInt(), m.held);
    EXPECT_EQ(progressOf(inBeat("continueReveal")), 0);
    click(QStringLiteral("continue"));
    EXPECT_EQ(navigation->beat(), OnboardingBeat::howItWorks);
    grab(QString::fromLatin1(m.image));
  }
  wait(17.3 - 17.2 + 0.02);
  EXPECT_GT(progressOf(inBeat("continueReveal")), 0);
  wait(1.2);
  EXPECT_EQ(progressOf(inBeat("continueReveal")), 1);
  grab(QStringLiteral("onboarding-howitworks-end"));
  click(QStringLiteral("continue"));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::accessibility);
}

TEST_F(OnboardingBeatsTest, APhaseChangeLiftsTheOldPhaseAwayAndTheNewOneIntoPlace) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::howItWorks, answers(26, 4.0, 25)));
  EXPECT_EQ(textOf(inBeat("clock")), "1:00");
  EXPECT_EQ(textOf(inBeat("lockLine")), "At 1 AM, your screen locks.");
  EXPECT_EQ(inBeat("clock")->property("font").value<QFont>().weight(), QFont::ExtraLight);
  QQuickItem* clockPhase = inBeat("phase1");
  QQuickItem* keysPhase = inBeat("phase2");
  // What a phase draws: its content, centred in the scene but for the lift, and blurred.
  auto holder = [](QQuickItem* phase) { return phase->findChild<QQuickItem*>("phaseHolder"); };
  auto lift = [&](QQuickItem* phase) {
    return holder(phase)->y() - (phase->height() - holder(phase)->height()) / 2;
  };
  auto blur = [&](QQuickItem* phase) { return holder(phase)->property("radius").toDouble(); };
  // Waiting below, hidden and blurred.
  EXPECT_EQ(lift(keysPhase), 12);
  EXPECT_EQ(blur(keysPhase), 4.5);
  wait(5.3 + 0.016 + 0.5);  // half way through the 1 s change
  const double p = kRevealCurve.valueForProgress(0.5);
  EXPECT_NEAR(clockPhase->opacity(), 1 - p, 0.02);
  EXPECT_NEAR(lift(clockPhase), -16 * p, 0.3);
  EXPECT_NEAR(blur(clockPhase), 4.5 * p, 0.1);
  EXPECT_NEAR(keysPhase->opacity(), p, 0.02);
  EXPECT_NEAR(lift(keysPhase), 12 * (1 - p), 0.3);
  EXPECT_NEAR(blur(keysPhase), 4.5 * (1 - p), 0.1);
  grab(QStringLiteral("onboarding-howitworks-1to2"));

  // The keys: three held by 6.5 s, each sunk 3 points onto its ledge.
  wait(6.45 - 5.816);
  QQuickItem* up = inBeat("keycap 3");
  QQuickItem* held = inBeat("keycap 1");
  EXPECT_EQ(up->size(), QSizeF(58, 58));
  EXPECT_NEAR(sceneRect(up).left(), sceneRect(inBeat("keycap 2")).right() + 14, 0.01);
  auto part = [](QQuickItem* key, const char* name) { return key->findChild<QQuickItem*>(name); };
  expectColor(colourOf(part(up, "keycapFace")), Color::noctenPanel2());
  expectColor(colourOf(part(up, "keycapLedge")), white(0.07));
  expectColor(colourOf(part(up, "keycapLabel")), white(1));
  expectColor(colourOf(part(held, "keycapFace")), white(1));
  expectColor(colourOf(part(held, "keycapLabel")), QColor(Qt::black));
  EXPECT_EQ(colourOf(part(held, "keycapLedge")).alpha(), 0);
  EXPECT_NEAR(sceneRect(part(held, "keycapFace")).top() - sceneRect(part(up, "keycapFace")).top(), 3, 0.01);

  // The ring fills linearly from 10.8 s to 13.8 s.
  QQuickItem* ring = inBeat("ring");
  wait(12.3 - 6.45);
  EXPECT_NEAR(ring->property("progress").toDouble(), 0.5, 0.02);
  EXPECT_EQ(ring->size(), QSizeF(96, 96));
  wait(1.6);
  EXPECT_EQ(ring->property("progress").toDouble(), 1);
}

TEST_F(OnboardingBeatsTest, AKeycapGrowsWithALongerLabelButNeverShrinks) {
  ASSERT_TRUE(
      showSource("import QtQuick\nimport Nocten.Onboarding\n"
                 "Row { OnbKeycap { objectName: 'short'; label: 'N' }\n"
                 "  OnbKeycap { objectName: 'long'; label: 'Caps Lock' } }",
                 QSize(300, 80)));
  EXPECT_EQ(find("short")->size(), QSizeF(58, 58));
  QQuickItem* wide = find("long");
  EXPECT_GT(wide->width(), 58);
  EXPECT_EQ(wide->height(), 58);
  EXPECT_GE(wide->width(), wide->findChild<QQuickItem*>("keycapLabel")->width());
}

TEST_F(OnboardingBeatsTest, TheScienceBeatShowsItsEvidenceOneAfterAnother) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::science));
  expectStaged({{"headlineReveal", 1.0},
                {"authorityReveal", 1.9},
                {"figureReveal 0", 3.1},
                {"figureReveal 1", 4.5},
                {"figureReveal 2", 5.9},
                {"continueReveal", 7.1}});
  wait(1.2);
  EXPECT_EQ(textOf(inBeat("headline")), "Better sleep, better everything.");
  const char* figures[][2] = {{"+55% more energy", "Stanford athletes who slept more"},
                              {"\u221238% risk of depression", "a regular sleep schedule"},
                              {"\u221248% risk of early death", "same bedtime every night"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(textOf(inBeat(QStringLiteral("figure %1").arg(i))), QString::fromUtf8(figures[i][0]));
    EXPECT_EQ(textOf(inBeat(QStringLiteral("qualifier %1").arg(i))), QString::fromUtf8(figures[i][1]));
  }
  // Stacked with their paddings; the figures' leading edges aligned, 30 points apart.
  const QRectF headline = sceneRect(inBeat("headline"));
  const QRectF row = sceneRect(inBeat("authorityRow"));
  const QRectF column = sceneRect(inBeat("figures"));
  EXPECT_NEAR(row.top(), headline.bottom() + 22, 0.01);
  EXPECT_NEAR(column.top(), row.bottom() + 36, 0.01);
  EXPECT_NEAR(sceneRect(inBeat("continue")).top(), column.bottom() + 40, 0.01);
  EXPECT_NEAR(column.center().x(), 450, 0.5);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(sceneRect(inBeat(QStringLiteral("figure %1").arg(i))).left(), column.left());
  EXPECT_NEAR(sceneRect(inBeat("figure 1")).top(), sceneRect(inBeat("qualifier 0")).bottom() + 30, 0.01);
  EXPECT_NEAR(sceneRect(inBeat("qualifier 0")).top(), sceneRect(inBeat("figure 0")).bottom() + 5, 0.01);
  const QFont big = inBeat("figure 0")->property("font").value<QFont>();
  EXPECT_EQ(big.pixelSize(), 40);
  EXPECT_EQ(big.weight(), QFont::Bold);
  EXPECT_NEAR(big.letterSpacing(), -0.8, 0.01);
  expectColor(colourOf(inBeat("qualifier 0")), white(0.45));

  // The wordmarks, 30 points apart, each in its own typeface, set at twice the size and drawn at
  // half (fonts come in whole pixels); 11.5 points stays 11.5.
  struct Mark {
    const char* name;
    const char* family;
    double size;
    QFont::Weight weight;
    double tracking;
  };
  const Mark marks[] = {
      {"UK BIOBANK", "Inter", 11.5, QFont::DemiBold, 1.8},
      {"STANFORD", "DejaVu Serif", 16, QFont::Bold, 0},
      {"SLEEP", "JetBrains Mono", 14, QFont::Bold, 4},
      {"PSYCHOLOGICAL MEDICINE", "Inter", 11.5, QFont::DemiBold, 1.8},
  };
  double right = -1;
  for (const Mark& m : marks) {
    SCOPED_TRACE(m.name);
    QQuickItem* mark = inBeat(QStringLiteral("wordmark ") + QLatin1String(m.name));
    QQuickItem* label = mark->findChild<QQuickItem*>("wordmarkLabel");
    EXPECT_EQ(textOf(label), QLatin1String(m.name));
    const QFont font = label->property("font").value<QFont>();
    EXPECT_EQ(font.family().toStdString(), m.family);
    EXPECT_EQ(QFontInfo(font).pixelSize() * label->scale(), m.size);
    EXPECT_EQ(font.weight(), m.weight);
    EXPECT_NEAR(font.letterSpacing() * label->scale(), m.tracking, 0.01);
    EXPECT_NEAR(sceneRect(mark).width(), sceneRect(label).width(), 0.01);
    EXPECT_EQ(QFontInfo(font).family().toStdString(), m.family);  // installed
    EXPECT_NEAR(sceneRect(mark).center().y(), row.center().y(), 0.5);
    if (right >= 0) {
      EXPECT_NEAR(sceneRect(mark).left(), right + 30, 0.01);
    }
    right = sceneRect(mark).right();
  }
  grab(QStringLiteral("onboarding-science"));
  click(QStringLiteral("continue"));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::schedule);
}

TEST_F(OnboardingBeatsTest, AWordmarkLightsUnderThePointerAndOpensItsStudy) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::science));
  QQuickItem* biobank = inBeat("wordmark UK BIOBANK");
  // Not shown yet: no pointing hand.
  wait(1.0);
  hover(centreOf(biobank));
  wait(0.5);
  EXPECT_TRUE(fake.cursor.stack.empty());
  hover(QPoint(10, 10));
  wait(7.0);
  QQuickItem* label = biobank->findChild<QQuickItem*>("wordmarkLabel");
  QQuickItem* underline = biobank->findChild<QQuickItem*>("wordmarkUnderline");
  expectColor(colourOf(label), white(0.5));
  EXPECT_EQ(colourOf(underline).alpha(), 0);
  hover(centreOf(biobank));
  wait(0.16);
  expectColor(colourOf(label), white(0.9));
  expectColor(colourOf(underline), white(0.5));
  EXPECT_EQ(fake.cursor.stack, std::vector<std::string>({"pointingHand"}));
  grab(QStringLiteral("onboarding-science-hover"));
  hover(QPoint(10, 10));
  wait(0.16);
  expectColor(colourOf(label), white(0.5));
  EXPECT_TRUE(fake.cursor.stack.empty());

  click(biobank);
  click(QStringLiteral("wordmark SLEEP"));
  click(QStringLiteral("wordmark STANFORD"));
  click(QStringLiteral("wordmark PSYCHOLOGICAL MEDICINE"));
  ASSERT_EQ(fake.workspace.opened.size(), 4u);
  EXPECT_EQ(fake.workspace.opened[0], fake.workspace.opened[1]);
  EXPECT_NE(fake.workspace.opened[0], fake.workspace.opened[2]);
  EXPECT_NE(fake.workspace.opened[2], fake.workspace.opened[3]);
  EXPECT_NE(fake.workspace.opened[0], fake.workspace.opened[3]);
  // Left with the pointer on a wordmark: the cursor comes back all the same.
  hover(centreOf(inBeat("wordmark STANFORD")));
  EXPECT_EQ(fake.cursor.stack.size(), 1u);
  navigation->advance(OnboardingBeat::schedule);
  wait(1);
  EXPECT_TRUE(fake.cursor.stack.empty());
  EXPECT_EQ(fake.cursor.unmatchedPops, 0);
}

constexpr const char* kAccessibilityPane =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility";

TEST_F(OnboardingBeatsTest, TheAccessibilityBeatWaitsForTheTrustBeforeItLetsTheUserContinue) {
  fake.accessibility.trusted = false;
  ASSERT_TRUE(showOnboarding(OnboardingBeat::accessibility));
  expectRevealsStart(
      {{"headlineReveal", 1.0}, {"subtitleReveal", 1.9}, {"rowReveal", 2.9}, {"continueReveal", 3.7}});
  EXPECT_EQ(textOf(inBeat("headline")), "Let's test Nocten.");
  EXPECT_EQ(textOf(inBeat("subtitle")), "It needs one permission to hold the lock.");
  EXPECT_EQ(textOf(inBeat("rowTitle")), "Accessibility");
  EXPECT_EQ(textOf(inBeat("grantLabel")), "Grant");
  EXPECT_NEAR(gap("headline", "subtitle"), 12, 0.01);
  EXPECT_NEAR(gap("subtitle", "permissionRow"), 40, 0.01);
  EXPECT_NEAR(gap("permissionRow", "continue"), 40, 0.01);
  QQuickItem* row = inBeat("permissionRow");
  EXPECT_EQ(row->width(), 400);
  EXPECT_EQ(row->property("radius").toDouble(), 18);
  expectColor(colourOf(row), Color::noctenPanel());
  EXPECT_TRUE(shown("handIcon") || effectiveOpacity(inBeat("handIcon")) > 0.5);
  EXPECT_FALSE(inBeat("checkIcon")->isVisible());
  EXPECT_TRUE(shown("grant"));
  EXPECT_FALSE(inBeat("grantedCheck")->isVisible());
  EXPECT_NEAR(effectiveOpacity(inBeat("continue")), 0.25, 0.01);
  grab(QStringLiteral("onboarding-accessibility"));
  click(QStringLiteral("continue"));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::accessibility) << "Continue is deaf until the grant";

  click(QStringLiteral("grant"));
  ASSERT_EQ(fake.workspace.opened, std::vector<std::string>{kAccessibilityPane});
  EXPECT_TRUE(guideActive());
  click(QStringLiteral("grant"));
  EXPECT_TRUE(guideActive()) << "a second press replaces the guide";

  // The grant is seen within a second: the guide ends and the app comes to the front, once.
  const int activations = fake.application.activations;
  fake.accessibility.trusted = true;
  double waited = 0;
  while (!inBeat("permissionRow") ||
         !beat()->property("control").value<QObject*>()->property("granted").toBool()) {
    ASSERT_LE(waited, 1.0);
    wait(0.05);
    waited += 0.05;
  }
  EXPECT_FALSE(guideActive());
  EXPECT_EQ(fake.application.activations, activations + 1);
  const double amount = beat()->property("grantedAmount").toDouble();
  EXPECT_LT(amount, 1) << "the row turns green over 0.2 s";
  wait(0.25);
  EXPECT_EQ(beat()->property("grantedAmount").toDouble(), 1);
  EXPECT_TRUE(shown("checkIcon"));
  EXPECT_TRUE(shown("grantedCheck"));
  EXPECT_FALSE(inBeat("grant")->isVisible());
  EXPECT_NEAR(effectiveOpacity(inBeat("continue")), 1, 0.01);
  grab(QStringLiteral("onboarding-accessibility-granted"));
  wait(3);
  EXPECT_EQ(fake.application.activations, activations + 1) << "only the first tick that sees the grant";

  // Withdrawn: back to "Grant" at the next tick, and no guide of its own accord.
  fake.accessibility.trusted = false;
  wait(1.3);
  EXPECT_TRUE(shown("grant"));
  EXPECT_NEAR(effectiveOpacity(inBeat("continue")), 0.25, 0.01);
  EXPECT_FALSE(guideActive());
  EXPECT_EQ(fake.workspace.opened.size(), 2u) << "only the two presses opened the settings";

  fake.accessibility.trusted = true;
  wait(1.3);
  click(QStringLiteral("continue"));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::demo);
  EXPECT_EQ(stored().beat, Value(9));
}

TEST_F(OnboardingBeatsTest, AnAppTrustedAlreadyFindsTheRowGreenAndStartsNoGuide) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::accessibility));
  wait(5.0);
  EXPECT_TRUE(shown("checkIcon"));
  EXPECT_TRUE(shown("grantedCheck"));
  EXPECT_FALSE(inBeat("grant")->isVisible());
  EXPECT_NEAR(effectiveOpacity(inBeat("continue")), 1, 0.01);
  EXPECT_TRUE(fake.workspace.opened.empty());
  EXPECT_FALSE(guideActive());
}

TEST_F(OnboardingBeatsTest, ClosingTheOnboardingOnTheAccessibilityBeatEndsTheGuide) {
  fake.accessibility.trusted = false;
  ASSERT_TRUE(showOnboarding(OnboardingBeat::accessibility));
  wait(5.0);
  click(QStringLiteral("grant"));
  ASSERT_TRUE(guideActive());
  // The window's view goes.
  ASSERT_TRUE(showSource("import QtQuick\nItem {}", QSize(900, 620)));
  EXPECT_FALSE(guideActive());
}

TEST_F(OnboardingBeatsTest, TestNoctenStartsTheDemonstrationOnceAndTheDebriefFollowsUnderneath) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::demo));
  expectRevealsStart({{"headlineReveal", 1.0}, {"subtitleReveal", 2.1}, {"testReveal", 3.3}});
  EXPECT_EQ(textOf(inBeat("headline")), "Ready to try?");
  EXPECT_EQ(textOf(inBeat("subtitle")), "Your screen will lock.\nTo snooze, hold the keys for 5 seconds.");
  EXPECT_GT(inBeat("subtitle")->height(), 1.8 * 17) << "two lines";
  EXPECT_NEAR(gap("headline", "subtitle"), 14, 0.01);
  EXPECT_NEAR(gap("subtitle", "test"), 48, 0.01);
  expectColor(colourOf(inBeat("test")->findChild<QQuickItem*>("pillCapsule")), white(1));
  grab(QStringLiteral("onboarding-demo"));

  click(QStringLiteral("test"));
  click(QStringLiteral("test"));
  EXPECT_EQ(demos, 1);
  wait(1.15);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::demo);
  wait(0.1);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::debrief);

  ASSERT_TRUE(showOnboarding(OnboardingBeat::debrief));
  expectRevealsStart({{"headlineReveal", 1.0}, {"subtitleReveal", 2.3}, {"understoodReveal", 3.7}});
  EXPECT_EQ(textOf(inBeat("headline")), "Well done!");
  EXPECT_EQ(textOf(inBeat("subtitle")), "Nocten locks your Mac at your selected time, every night.");
  EXPECT_NEAR(gap("headline", "subtitle"), 14, 0.01);
  EXPECT_NEAR(gap("subtitle", "understood"), 48, 0.01);
  grab(QStringLiteral("onboarding-debrief"));
  click(QStringLiteral("understood"));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::science);
}

TEST_F(OnboardingBeatsTest, ADemonstrationThatCannotStartLeadsBackToThePermissionAtOnce) {
  demoStarts = false;
  ASSERT_TRUE(showOnboarding(OnboardingBeat::demo));
  wait(4.5);
  click(QStringLiteral("test"));
  EXPECT_EQ(demos, 1);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::accessibility);
  EXPECT_EQ(stored().beat, Value(8));
  EXPECT_FALSE(navigation->hasBackTarget());
}

TEST_F(OnboardingBeatsTest, TheScheduleStartsAtTheWishAndSetMyNoctenWritesTheLockHour) {
  struct Case {
    std::optional<int> want;
    std::vector<std::uint16_t> keys;
    const char* startsAt;
    int lockNight;
    bool preview;
    int startHour;  // what "blockStartHour" holds afterwards
    int endHour;
  };
  const Case cases[] = {
      {25, {}, "1 AM", 25, false, 1, 6},
      {std::nullopt, {}, "Midnight", 24, false, 0, 6},
      {22, {kDownArrow, kDownArrow}, "10 PM", 24, false, 0, 6},
      {28, {kUpArrow}, "2 AM", 25, false, 1, 6},  // a wish past the wheel starts at its last hour
      {23, {}, "11 PM", 23, true, 20, 7},         // a preview writes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startsAt);
    preview = c.preview;
    auto& defaults = UserDefaults::standard();
    defaults.set("blockStartHour", 20);
    defaults.set("blockEndHour", 7);
    ASSERT_TRUE(showOnboarding(OnboardingBeat::schedule, answers(std::nullopt, std::nullopt, c.want)));
    if (&c == &cases[0]) {
      expectRevealsStart(
          {{"headlineReveal", 1.0}, {"wheelReveal", 1.9}, {"setReveal", 2.7}, {"whisperReveal", 3.5}});
      EXPECT_EQ(textOf(inBeat("headline")), "When should your Mac lock?");
      EXPECT_EQ(textOf(inBeat("whisper")), "You can change this anytime.");
      EXPECT_NEAR(gap("headline", "wheel"), 30, 0.01);
      EXPECT_NEAR(gap("wheel", "set"), 36, 0.01);
      EXPECT_NEAR(gap("set", "whisper"), 16, 0.01);
      QStringList labels;
      for (QQuickItem* row : inBeat("wheel")->childItems()) {
        if (row->property("label").isValid()) labels << row->property("label").toString();
      }
      EXPECT_EQ(labels, QStringList({"10 PM", "11 PM", "Midnight", "1 AM", "2 AM"}));
      grab(QStringLiteral("onboarding-schedule"));
    } else {
      wait(4.0);
    }
    EXPECT_TRUE(wheelRow(QString::fromLatin1(c.startsAt))->property("selected").toBool());
    for (std::uint16_t key : c.keys) EXPECT_TRUE(fake.application.keyDown(key));
    wait(0.5);
    click(QStringLiteral("set"));
    EXPECT_EQ(navigation->model()->lockNight(), c.lockNight);
    EXPECT_EQ(navigation->beat(), OnboardingBeat::finale);
    EXPECT_EQ(Config::startHour(), c.startHour);
    EXPECT_EQ(Config::endHour(), c.endHour);
    EXPECT_EQ(stored().beat, c.preview ? std::optional<Value>() : std::optional<Value>(Value(14)));
    defaults.remove("onboardingV2Beat");
  }
}

TEST_F(OnboardingBeatsTest, TheFinaleNamesTheLockHourAndCompletesOnlyOnSleepWell) {
  const std::pair<int, const char*> cases[] = {{25, "1 AM"}, {24, "midnight"}, {22, "10 PM"}, {26, "2 AM"}};
  for (const auto& [lockNight, hour] : cases) {
    SCOPED_TRACE(hour);
    auto model = std::make_unique<OnboardingModel>();
    model->setLockNight(lockNight);
    ASSERT_TRUE(showOnboarding(OnboardingBeat::finale, std::move(model)));
    if (lockNight == 25) {
      expectRevealsStart({{"headlineReveal", 1.0},
                          {"lockLineReveal", 2.2},
                          {"everyNightReveal", 3.4},
                          {"goneReveal", 4.6},
                          {"sleepWellReveal", 6.1}});
      EXPECT_EQ(textOf(inBeat("headline")), QString::fromUtf8("Setting up your nocten\u2026"));
      EXPECT_EQ(textOf(inBeat("everyNight")), "Every night, automatically");
      EXPECT_EQ(textOf(inBeat("gone")), "Gone by morning");
      EXPECT_NEAR(gap("headline", "lockLine"), 40, 0.01);
      EXPECT_NEAR(gap("lockLine", "everyNight"), 16, 0.01);
      EXPECT_NEAR(gap("everyNight", "gone"), 16, 0.01);
      EXPECT_NEAR(gap("gone", "sleepWell"), 48, 0.01);
      for (const char* line : {"lockLine", "everyNight", "gone"})
        EXPECT_NEAR(sceneRect(inBeat(line)).center().x(), 450, 0.5) << line;
      expectColor(colourOf(inBeat("everyNight")), white(0.5));
      expectColor(colourOf(inBeat("lockHour")), white(1));
      EXPECT_EQ(inBeat("lockHour")->property("font").value<QFont>().weight(), QFont::DemiBold);
      grab(QStringLiteral("onboarding-finale"));
    } else {
      wait(8.0);
    }
    QStringList parts;
    for (QQuickItem* part : inBeat("lockLine")->childItems()) parts << textOf(part);
    EXPECT_EQ(parts.join(QString()), QStringLiteral("Locks at %1, tonight").arg(QString::fromLatin1(hour)));
  }
  wait(30);
  EXPECT_EQ(completions, 0) << "nothing completes by itself";
  click(QStringLiteral("sleepWell"));
  EXPECT_EQ(completions, 1);
}

}  // namespace
}  // namespace nocten::test
