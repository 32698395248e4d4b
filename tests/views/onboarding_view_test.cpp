#include <gtest/gtest.h>

#include <QEasingCurve>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "core/UserDefaults.h"
#include "onboarding/DemoBeatControl.h"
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
const QEasingCurve kEvaporateCurve = bezier(0.4, 0, 0.9, 1);
const QEasingCurve kEaseInOut = bezier(0.42, 0, 0.58, 1);

QColor over(const QColor& top, const QColor& bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                          static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                          static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// An animation begins on the frame after the change that starts it.
constexpr double kFrame = 0.016;

QPoint centreOf(const QQuickItem* item) { return sceneRect(item).center().toPoint(); }

double progressOf(const QQuickItem* reveal) { return reveal->property("progress").toDouble(); }

void hoverAt(QWindow* window, QPoint at) { QTest::mouseMove(window, at); }

class OnboardingViewTest : public SteadyViewTest {
 protected:
  QQuickItem* showOnboarding(OnboardingBeat beat, bool preview = false) {
    navigation = std::make_unique<OnboardingNavigation>(
        [this](std::function<void()>) {
          ++demos;
          return true;
        },
        [this] { ++completions; }, preview, std::make_unique<OnboardingModel>(), beat);
    return show(QStringLiteral("Nocten/Onboarding/OnboardingView.qml"),
                {{"navigation", QVariant::fromValue<QObject*>(navigation.get())}}, QSize(900, 620));
  }

  // The hosts of the beats on stage: the one on show last, a leaving one before it.
  QList<QQuickItem*> beatHosts() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QQuickItem*> hosts;
    for (QQuickItem* child : find("stage")->childItems()) {
      if (child->objectName() == QLatin1String("beatHost")) hosts.append(child);
    }
    std::sort(hosts.begin(), hosts.end(), [](auto* a, auto* b) { return a->z() < b->z(); });
    return hosts;
  }

  void click(const QQuickItem* item) { QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(item)); }

  std::unique_ptr<OnboardingNavigation> navigation;
  int demos = 0;
  int completions = 0;
};

TEST_F(OnboardingViewTest, BeginEvaporatesTheBrandBeatOverPointEightFiveSecondsWhileThePromiseStages) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::brand));
  wait(6.0);
  QQuickItem* greeting = find("greeting");
  const double restingTop = sceneRect(greeting).top();
  click(find("begin"));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::promise);
  EXPECT_EQ(UserDefaults::standard().object("onboardingV2Beat"), Value(1));

  auto hosts = beatHosts();
  ASSERT_EQ(hosts.size(), 2);
  QQuickItem* leaving = hosts[0];
  QQuickItem* entering = hosts[1];
  EXPECT_TRUE(leaving->property("leaving").toBool());
  wait(0.016);
  EXPECT_EQ(entering->opacity(), 1);  // there at once

  wait(0.409);  // half way through the 0.85 s
  const double amount = kEvaporateCurve.valueForProgress(0.5);
  QQuickItem* evaporate = leaving->findChild<QQuickItem*>("beatEvaporate");
  ASSERT_TRUE(evaporate);
  EXPECT_NEAR(evaporate->property("amount").toDouble(), amount, 0.02);
  EXPECT_NEAR(effectiveOpacity(greeting), 1 - amount, 0.02);
  EXPECT_NEAR(sceneRect(greeting).top(), restingTop - 26 * amount, 0.5);
  EXPECT_NEAR(evaporate->property("radius").toDouble(), 7 * amount, 0.15);
  grab(QStringLiteral("onboarding-brand-evaporating"));

  wait(0.41);
  EXPECT_EQ(beatHosts().size(), 2);
  wait(0.016);
  ASSERT_EQ(beatHosts().size(), 1);
  EXPECT_EQ(beatHosts()[0], entering);

  // The promise's first line starts 1.0 s after the promise appeared.
  QQuickItem* firstLine = find("firstLineReveal");
  wait(0.99 - 0.866);
  EXPECT_EQ(progressOf(firstLine), 0);
  wait(0.05);
  EXPECT_GT(progressOf(firstLine), 0);
}

TEST_F(OnboardingViewTest, OnlyTheLaterQuestionsAndTheMirrorShowTheBackButton) {
  for (OnboardingBeat beat : Beats::all) {
    SCOPED_TRACE(Beats::raw(beat));
    ASSERT_TRUE(showOnboarding(beat));
    wait(0.9);
    QQuickItem* back = find("backButton");
    const bool shown = navigation->hasBackTarget();
    EXPECT_EQ(back->isEnabled(), shown);
    EXPECT_EQ(back->isVisible(), shown);
    EXPECT_EQ(back->opacity(), shown ? 1 : 0);
  }
  ASSERT_TRUE(showOnboarding(OnboardingBeat::q3Want));
  wait(0.9);
  QQuickItem* back = find("backButton");
  EXPECT_EQ(sceneRect(back), QRectF(28, 620 - 28 - 34, 34, 34));
  click(back);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q2Nights);
  EXPECT_EQ(UserDefaults::standard().object("onboardingV2Beat"), Value(3));
  click(back);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q1Latest);
  // It fades out within the step's 0.85 s ease in and out, and takes no click meanwhile.
  EXPECT_FALSE(back->isEnabled());
  wait(0.425);
  EXPECT_NEAR(back->opacity(), 1 - kEaseInOut.valueForProgress(0.5), 0.03);
  click(back);
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q1Latest);
  wait(0.43);
  EXPECT_FALSE(back->isVisible());
}

TEST_F(OnboardingViewTest, TheBrandBeatDrawsTheMarkThenGreetsThenOffersBegin) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::brand));
  QQuickItem* mark = find("mark");
  QQuickItem* markReveal = find("markReveal");
  QQuickItem* greetingReveal = find("greetingReveal");
  QQuickItem* beginReveal = find("beginReveal");
  struct Moment {
    double at;  // seconds after the beat appeared
    double mark, greeting, begin, trim;
    const char* image;
  };
  const double drawn = 0.8167;
  const Moment moments[] = {
      {0.9, 0, 0, 0, 0, "onboarding-brand-0.9s"},
      {1.45, kRevealCurve.valueForProgress(0.5), 0, 0,
       drawn * bezier(0.5, 0, 0.2, 1).valueForProgress(0.55 / 2.4), "onboarding-brand-1.45s"},
      {2.0, 1, 0, 0, drawn * bezier(0.5, 0, 0.2, 1).valueForProgress(1.1 / 2.4), "onboarding-brand-2.0s"},
      {3.1, 1, 0, 0, drawn * bezier(0.5, 0, 0.2, 1).valueForProgress(2.2 / 2.4), "onboarding-brand-3.1s"},
      {3.3, 1, kRevealCurve.valueForProgress(0.2 / 1.1), 0, drawn, "onboarding-brand-3.3s"},
      {4.2, 1, 1, 0, drawn, "onboarding-brand-4.2s"},
      {4.9, 1, 1, 0, drawn, "onboarding-brand-4.9s"},
      {6.0, 1, 1, 1, drawn, "onboarding-brand-6.0s"},
  };
  double now = 0;
  for (const auto& m : moments) {
    SCOPED_TRACE(m.at);
    wait(m.at - now);
    now = m.at;
    EXPECT_NEAR(progressOf(markReveal), m.mark, 0.02);
    EXPECT_NEAR(progressOf(greetingReveal), m.greeting, 0.02);
    EXPECT_NEAR(progressOf(beginReveal), m.begin, 0.02);
    EXPECT_NEAR(mark->property("trim").toDouble(), m.trim, 0.01);
    // Hidden elements are drawn transparent and 14 points low.
    EXPECT_NEAR(effectiveOpacity(find("greeting")), m.greeting, 0.02);
    grab(QString::fromLatin1(m.image));
  }

  // Laid out top to bottom, centred, in the 900 × 620 window.
  const QRectF markRect = sceneRect(mark);
  const QRectF greetingRect = sceneRect(find("greeting"));
  const QRectF beginRect = sceneRect(find("begin"));
  EXPECT_EQ(markRect.size(), QSizeF(118, 118));
  EXPECT_NEAR(markRect.center().x(), 450, 0.5);
  EXPECT_NEAR(greetingRect.center().x(), 450, 0.5);
  EXPECT_NEAR(beginRect.center().x(), 450, 0.5);
  EXPECT_NEAR(greetingRect.top(), markRect.bottom() + 44, 0.01);
  EXPECT_NEAR(beginRect.top(), greetingRect.bottom() + 52, 0.01);
  EXPECT_NEAR((markRect.top() + beginRect.bottom()) / 2, 310, 0.5);

  QQuickItem* greeting = find("greeting");
  EXPECT_EQ(greeting->property("text").toString(), "Say hello to your good sleep.");
  const QFont font = greeting->property("font").value<QFont>();
  EXPECT_EQ(font.family().toStdString(), "Inter");
  EXPECT_EQ(font.pixelSize(), 38);
  EXPECT_EQ(font.weight(), QFont::Bold);
  EXPECT_EQ(font.letterSpacing(), -0.5);
  expectColor(greeting->property("color").value<QColor>(), white(1));
  EXPECT_EQ(find("begin")->findChild<QQuickItem*>("pillLabel")->property("text").toString(), "Begin");

  const QImage image = grab(QStringLiteral("onboarding-brand")).convertToFormat(QImage::Format_RGB32);
  expectColor(image.pixelColor(10, 10), Color::noctenBG());
  // The ring: lit on the left of its centre line, dark in its opening at the lower right.
  const QPointF centre = markRect.center();
  const double r = 111.0 / 1.2778 / 2;
  EXPECT_GT(qGray(image.pixel(QPointF(centre.x() - r, centre.y()).toPoint())), 240);
  EXPECT_LT(qGray(image.pixel((centre + QPointF(r * 0.707, r * 0.707)).toPoint())), 20);
  // A quiet pill: white at 8 % over the background inside its outline, white text.
  const QRectF pill = beginRect;
  expectColor(image.pixelColor(QPointF(pill.left() + 14, pill.center().y()).toPoint()),
              over(white(0.08), Color::noctenBG()));
}

TEST_F(OnboardingViewTest, ThePromiseSaysTwoLinesTheSecondSoftThenOffersContinue) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::promise));
  struct Element {
    const char* reveal;
    double starts;
  };
  const Element elements[] = {{"firstLineReveal", 1.0}, {"secondLineReveal", 2.2}, {"continueReveal", 3.7}};
  double now = 0;
  for (const auto& e : elements) {
    SCOPED_TRACE(e.reveal);
    wait(e.starts - 0.02 - now);
    EXPECT_EQ(progressOf(find(e.reveal)), 0);
    wait(0.04 + 0.55);
    EXPECT_NEAR(progressOf(find(e.reveal)), kRevealCurve.valueForProgress(0.57 / 1.1), 0.03);
    grab(QStringLiteral("onboarding-promise-%1s").arg(e.starts + 0.57));
    wait(0.55);
    EXPECT_EQ(progressOf(find(e.reveal)), 1);
    now = e.starts + 1.12;
  }
  QQuickItem* first = find("firstLine");
  QQuickItem* second = find("secondLine");
  EXPECT_EQ(first->property("text").toString(), "Your Mac locks at your bedtime.");
  EXPECT_EQ(second->property("text").toString(), "No willpower needed.");
  expectColor(first->property("color").value<QColor>(), white(1));
  expectColor(second->property("color").value<QColor>(), white(0.35));
  EXPECT_NEAR(sceneRect(second).top(), sceneRect(first).bottom() + 6, 0.01);
  EXPECT_NEAR(sceneRect(find("continue")).top(), sceneRect(second).bottom() + 56, 0.01);

  const QImage image = grab(QStringLiteral("onboarding-promise")).convertToFormat(QImage::Format_RGB32);
  auto brightest = [&](const QRectF& rect) {
    int best = 0;
    for (int y = static_cast<int>(rect.top()); y < rect.bottom(); ++y)
      for (int x = static_cast<int>(rect.left()); x < rect.right(); ++x)
        best = std::max(best, qGray(image.pixel(x, y)));
    return best;
  };
  EXPECT_GT(brightest(sceneRect(first)), 245);
  EXPECT_NEAR(brightest(sceneRect(second)), 0.35 * 255 + 0.65 * 10, 6);

  click(find("continue"));
  EXPECT_EQ(navigation->beat(), OnboardingBeat::q1Latest);
}

TEST_F(OnboardingViewTest, FromThePermissionTheForwardPathLeadsToTheFinaleWhichCompletes) {
  ASSERT_TRUE(showOnboarding(OnboardingBeat::accessibility));
  // Each beat's way on, and when it is shown in full.
  const std::pair<const char*, double> steps[] = {{"continue", 4.9}, {"test", 4.5}, {"understood", 4.9},
                                                  {"continue", 8.3}, {"set", 3.9},  {"sleepWell", 7.3}};
  std::vector<int> stored;
  for (const auto& [pill, shownBy] : steps) {
    SCOPED_TRACE(pill);
    wait(shownBy);
    ASSERT_EQ(beatHosts().size(), 1);
    click(find(pill));
    // The debrief follows the demonstration's start a moment later.
    if (std::string_view(pill) == "test") wait(DemoBeatControl::kDebriefDelay + 0.05);
    stored.push_back(
        static_cast<int>(*UserDefaults::standard().object("onboardingV2Beat")->get<std::int64_t>()));
  }
  EXPECT_EQ(demos, 1);
  EXPECT_EQ(stored, std::vector<int>({9, 10, 11, 12, 14, 14}));
  EXPECT_EQ(completions, 1);
}

class OnboardingBlocksTest : public SteadyViewTest {};

TEST_F(OnboardingBlocksTest, ARevealHeldBackWaitsForItsReleaseThenEntersAtOnce) {
  QQuickItem* root = showSource(
      "import QtQuick\nimport Nocten.Onboarding\n"
      "Item { property bool go: false\n"
      "  OnbReveal { objectName: 'reveal'; delay: 0.2; released: parent.go\n"
      "    Rectangle { objectName: 'box'; width: 40; height: 20; color: 'white' } } }",
      QSize(100, 100));
  ASSERT_TRUE(root);
  QQuickItem* reveal = find("reveal");
  QQuickItem* box = find("box");
  wait(10);
  EXPECT_EQ(progressOf(reveal), 0);
  EXPECT_FALSE(reveal->property("on").toBool());
  EXPECT_EQ(effectiveOpacity(box), 0);
  EXPECT_EQ(sceneRect(box).top(), 14);
  EXPECT_EQ(find("revealBody")->property("radius").toDouble(), 4);
  EXPECT_EQ(reveal->height(), 20);  // laid out all along

  root->setProperty("go", true);
  EXPECT_TRUE(reveal->property("on").toBool());
  wait(kFrame + 0.55);
  const double p = kRevealCurve.valueForProgress(0.5);
  EXPECT_NEAR(progressOf(reveal), p, 0.03);
  EXPECT_NEAR(sceneRect(box).top(), 14 * (1 - p), 0.5);
  EXPECT_NEAR(find("revealBody")->property("radius").toDouble(), 4 * (1 - p), 0.1);
  wait(0.56);
  EXPECT_EQ(progressOf(reveal), 1);
  EXPECT_EQ(effectiveOpacity(box), 1);
  EXPECT_EQ(sceneRect(box).top(), 0);
  root->setProperty("go", false);
  wait(1);
  EXPECT_EQ(progressOf(reveal), 1);
}

TEST_F(OnboardingBlocksTest, ADisabledPillIsFaintStillAndDeafUntilEnabled) {
  QQuickItem* root = showSource(
      "import QtQuick\nimport Nocten.Onboarding\n"
      "Item { property int clicks: 0\n"
      "  OnbPill { objectName: 'solid'; x: 20; y: 20; title: 'Continue'; enabled: false; onClicked: "
      "parent.clicks++ }\n"
      "  OnbPill { objectName: 'quiet'; x: 20; y: 100; title: 'Begin'; quiet: true } }",
      QSize(300, 180));
  ASSERT_TRUE(root);
  QQuickItem* pill = find("solid");
  QQuickItem* face = pill->childItems().at(0);
  auto child = [](QQuickItem* p, const char* name) { return p->findChild<QQuickItem*>(name); };
  EXPECT_EQ(pill->opacity(), 0.25);
  hoverAt(window.get(), centreOf(pill));
  wait(0.3);
  EXPECT_EQ(face->scale(), 1);
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(pill));
  EXPECT_EQ(root->property("clicks").toInt(), 0);

  pill->setEnabled(true);
  wait(kFrame + 0.1);
  EXPECT_NEAR(pill->opacity(), 0.25 + 0.75 * kEaseInOut.valueForProgress(0.5), 0.03);
  wait(0.15);
  EXPECT_EQ(pill->opacity(), 1);
  hoverAt(window.get(), centreOf(pill) + QPoint(1, 0));
  wait(0.26);
  EXPECT_NEAR(face->scale(), 1.035, 1e-6);
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(pill));
  EXPECT_EQ(root->property("clicks").toInt(), 1);

  // Solid: black semibold text on white; quiet: white medium text on white 8 % in a hairline.
  const QFont solidFont = child(pill, "pillLabel")->property("font").value<QFont>();
  EXPECT_EQ(solidFont.pixelSize(), 15);
  EXPECT_EQ(solidFont.weight(), QFont::DemiBold);
  expectColor(child(pill, "pillLabel")->property("color").value<QColor>(), QColor(Qt::black));
  expectColor(child(pill, "pillCapsule")->property("color").value<QColor>(), white(1));
  QQuickItem* quiet = find("quiet");
  EXPECT_EQ(child(quiet, "pillLabel")->property("font").value<QFont>().weight(), QFont::Medium);
  expectColor(child(quiet, "pillLabel")->property("color").value<QColor>(), white(1));
  expectColor(child(quiet, "pillCapsule")->property("color").value<QColor>(), white(0.08));
  QObject* border = child(quiet, "pillCapsule")->property("border").value<QObject*>();
  expectColor(border->property("color").value<QColor>(), Color::noctenLine());
  EXPECT_EQ(quiet->width(), child(quiet, "pillLabel")->width() + 68);
  EXPECT_EQ(quiet->height(), child(quiet, "pillLabel")->height() + 30);
  grab(QStringLiteral("onboarding-pills"));
}

TEST_F(OnboardingBlocksTest, AChipLightsUnderThePointerUnlessSelected) {
  QQuickItem* root = showSource(
      "import QtQuick\nimport Nocten.Onboarding\n"
      "Item { OnbChip { objectName: 'chip'; x: 40; y: 30; label: '3–4 nights'; labelWidth: 180 } }",
      QSize(340, 120));
  ASSERT_TRUE(root);
  QQuickItem* chip = find("chip");
  QQuickItem* label = find("chipLabel");
  QQuickItem* capsule = find("chipCapsule");
  auto borderColour = [&] {
    return capsule->property("border").value<QObject*>()->property("color").value<QColor>();
  };
  EXPECT_EQ(chip->width(), 180 + 48);
  expectColor(label->property("color").value<QColor>(), white(0.5));
  expectColor(capsule->property("color").value<QColor>(), Color::noctenPanel());
  expectColor(borderColour(), white(0.1));
  hoverAt(window.get(), centreOf(chip));
  wait(0.21);
  expectColor(label->property("color").value<QColor>(), white(1));
  expectColor(borderColour(), white(0.3));
  grab(QStringLiteral("onboarding-chip-hover"));

  chip->setProperty("selected", true);
  wait(kFrame + 0.3);
  expectColor(label->property("color").value<QColor>(), QColor(Qt::black));
  expectColor(capsule->property("color").value<QColor>(), white(1));
  EXPECT_EQ(borderColour().alpha(), 0);
  EXPECT_NEAR(capsule->parentItem()->scale(), 1.05, 1e-6);
  hoverAt(window.get(), QPoint(5, 5));
  wait(0.21);
  expectColor(label->property("color").value<QColor>(), QColor(Qt::black));
  grab(QStringLiteral("onboarding-chip-selected"));
}

TEST_F(OnboardingBlocksTest, AHeadlineSetsTheWordBetweenAsterisksInItalics) {
  QQuickItem* root = showSource(
      "import QtQuick\nimport Nocten.Onboarding\n"
      "Column { OnbH1 { id: marked; objectName: 'marked'; text: 'When do you *want* to be asleep?' }\n"
      "  OnbH1 { objectName: 'plain'; text: 'When do you want to be asleep?' }\n"
      "  Text { objectName: 'asterisks'; text: 'When do you *want* to be asleep?'; font: marked.font; color: "
      "'white' } }",
      QSize(756, 180));
  ASSERT_TRUE(root);
  const QImage image =
      grab(QStringLiteral("onboarding-headline-italics")).convertToFormat(QImage::Format_RGB32);
  const double marked = find("marked")->property("contentWidth").toDouble();
  const double plain = find("plain")->property("contentWidth").toDouble();
  const double asterisks = find("asterisks")->property("contentWidth").toDouble();
  // No asterisks are drawn: the line is about as wide as without them.
  EXPECT_NEAR(marked, plain, 4);
  EXPECT_GT(asterisks, plain + 20);
  // The rows of the two lines differ where "want" is slanted.
  const QRectF a = sceneRect(find("marked"));
  const QRectF b = sceneRect(find("plain"));
  int differing = 0;
  for (int y = 0; y < static_cast<int>(a.height()); ++y) {
    for (int x = 0; x < static_cast<int>(std::min(a.width(), b.width())); ++x) {
      const int p = qGray(image.pixel(static_cast<int>(a.left()) + x, static_cast<int>(a.top()) + y));
      const int q = qGray(image.pixel(static_cast<int>(b.left()) + x, static_cast<int>(b.top()) + y));
      if (std::abs(p - q) > 128) ++differing;
    }
  }
  EXPECT_GT(differing, 100);
}

class OnboardingWheelTest : public SteadyViewTest {
 protected:
  QQuickItem* showWheel(int selection = 25) {
    return showSource(
        QStringLiteral("import QtQuick\nimport Nocten.Onboarding\n"
                       "Item { property alias on: loader.active\n"
                       "  Loader { id: loader; anchors.centerIn: parent\n"
                       "    sourceComponent: OnbWheel { objectName: 'wheel'; selection: %1\n"
                       "      options: [{label: '11 PM', value: 23}, {label: 'Midnight', value: 24},\n"
                       "        {label: '1 AM', value: 25}, {label: '2 AM', value: 26},\n"
                       "        {label: '3 AM', value: 27}, {label: '4 AM or later', value: 28}] } } }")
            .arg(selection)
            .toUtf8(),
        QSize(500, 360));
  }
  int selection() { return find("wheel")->property("selection").toInt(); }
  QList<QQuickItem*> rows() {
    QList<QQuickItem*> result;
    for (QQuickItem* child : find("wheel")->childItems()) {
      if (child->property("near").isValid()) result.append(child);
    }
    return result;
  }
  FakeApplication& app() { return fake.application; }
};

TEST_F(OnboardingWheelTest, ABurstOfScrollingStepsOneRowPerPointTwelveSeconds) {
  QQuickItem* root = showWheel(23);
  ASSERT_TRUE(root);
  ASSERT_EQ(app().scrollMonitors.size(), 1u);
  ASSERT_EQ(app().keyDownMonitors.size(), 1u);
  // A swipe down: an event every 7 ms for 0.5 s, each well above the threshold.
  int consumed = 0;
  for (int i = 0; i < 72; ++i) {
    consumed += app().scroll(-6) ? 1 : 0;
    loop.advance(0.007);
  }
  EXPECT_EQ(consumed, 72);
  // Steps at 0, 0.126, 0.252 and 0.378 s: more than 0.12 s apart.
  EXPECT_EQ(selection(), 27);
  // Upwards steps back; the end of the list holds.
  loop.advance(0.2);
  app().scroll(4);
  EXPECT_EQ(selection(), 26);
  for (int i = 0; i < 10; ++i) {
    loop.advance(0.2);
    app().scroll(-30);
  }
  EXPECT_EQ(selection(), 28);
}

TEST_F(OnboardingWheelTest, SmallDeltasChangeNothingAndAreStillConsumed) {
  ASSERT_TRUE(showWheel());
  for (double dy : {2.0, -2.0, 1.5, -0.5, 0.0}) {
    loop.advance(1);
    EXPECT_TRUE(app().scroll(dy)) << dy;
    EXPECT_EQ(selection(), 25) << dy;
  }
  loop.advance(1);
  app().scroll(-2.01);
  EXPECT_EQ(selection(), 26);
}

TEST_F(OnboardingWheelTest, ArrowKeysStepWithoutPauseAndOtherKeysPassOn) {
  ASSERT_TRUE(showWheel(24));
  struct Press {
    std::uint16_t key;
    bool consumed;
    int selection;
  };
  const Press presses[] = {
      {126, true, 23}, {126, true, 23},  // up on the first row holds
      {125, true, 24}, {125, true, 25}, {125, true, 26},
      {125, true, 27}, {125, true, 28}, {125, true, 28},  // down on the last row holds
      {36, false, 28},                                    // Return
      {49, false, 28},                                    // Space
  };
  for (const auto& p : presses) {
    EXPECT_EQ(app().keyDown(p.key), p.consumed) << p.key;
    EXPECT_EQ(selection(), p.selection) << p.key;
  }
}

TEST_F(OnboardingWheelTest, RowsShrinkAndFadeAwayFromTheSelectionAndAClickSpinsToOne) {
  ASSERT_TRUE(showWheel(25));
  wait(0.5);
  const auto list = rows();
  ASSERT_EQ(list.size(), 6);
  struct Look {
    double height, scale, alpha;
  };
  auto look = [](QQuickItem* row) {
    QQuickItem* label = row->findChild<QQuickItem*>("wheelLabel");
    return Look{row->height(), label->scale(), label->property("color").value<QColor>().alphaF()};
  };
  const Look expected[] = {{36, 0.46, 0.22}, {36, 0.6, 0.35},  {58, 1, 1},
                           {36, 0.6, 0.35},  {36, 0.46, 0.22}, {36, 0.46, 0.22}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Look actual = look(list[i]);
    EXPECT_NEAR(actual.height, expected[i].height, 1e-6);
    EXPECT_NEAR(actual.scale, expected[i].scale, 1e-6);
    EXPECT_NEAR(actual.alpha, expected[i].alpha, 0.005);
  }
  const QFont font = list[2]->findChild<QQuickItem*>("wheelLabel")->property("font").value<QFont>();
  EXPECT_EQ(font.pixelSize(), 42);
  EXPECT_EQ(font.weight(), QFont::Bold);
  EXPECT_NEAR(sceneRect(list[3]).top(), sceneRect(list[2]).bottom() + 2, 1e-6);
  grab(QStringLiteral("onboarding-wheel"));

  // Hovering brightens the others to 55 %.
  hoverAt(window.get(), centreOf(list[4]));
  wait(0.16);
  EXPECT_NEAR(look(list[4]).alpha, 0.55, 0.005);
  grab(QStringLiteral("onboarding-wheel-hover"));

  QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(list[4]));
  EXPECT_EQ(selection(), 27);
  wait(0.2);
  EXPECT_NEAR(look(list[4]).height, 36 + 22 * kRevealCurve.valueForProgress(0.5), 0.5);
  wait(0.21);
  EXPECT_NEAR(look(list[4]).height, 58, 1e-6);
  EXPECT_NEAR(look(list[2]).scale, 0.46, 1e-6);
}

TEST_F(OnboardingWheelTest, ASelectionOffTheListMarksNoRowAndStepsFromTheFirst) {
  ASSERT_TRUE(showWheel(22));
  wait(0.5);
  const auto list = rows();
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(list[i]->property("selected").toBool()) << i;
    EXPECT_EQ(list[i]->property("near").toBool(), i == 1) << i;
  }
  app().keyDown(125);
  EXPECT_EQ(selection(), 24);
}

TEST_F(OnboardingWheelTest, LeavingRemovesBothMonitorsSoScrollingWorksElsewhereAgain) {
  QQuickItem* root = showWheel();
  ASSERT_TRUE(root);
  EXPECT_EQ(app().scrollMonitors.size(), 1u);
  EXPECT_TRUE(app().scroll(-10));
  EXPECT_TRUE(app().keyDown(125));
  root->setProperty("on", false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(app().scrollMonitors.empty());
  EXPECT_TRUE(app().keyDownMonitors.empty());
  EXPECT_FALSE(app().scroll(-10));
  EXPECT_FALSE(app().keyDown(125));
  root->setProperty("on", true);
  QCoreApplication::processEvents();
  EXPECT_EQ(app().scrollMonitors.size(), 1u);
  EXPECT_EQ(app().keyDownMonitors.size(), 1u);
}

}  // namespace
}  // namespace nocten::test
