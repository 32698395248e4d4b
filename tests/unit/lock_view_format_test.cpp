#include <gtest/gtest.h>

#include <QColor>

#include "lock/LockViewFormat.h"

namespace nocten {
namespace {

std::string str(const QString& s) { return s.toStdString(); }

QColor rgba(int r, int g, int b, double a) {
  QColor color = QColor::fromRgb(r, g, b);
  color.setAlphaF(static_cast<float>(a));
  return color;
}

TEST(BlockerOverlayFormat, StatusMessageAndLine) {
  struct Row {
    bool confirm;
    bool held;
    bool reshuffled;
    const char* message;
    const char* line;
  };
  const Row rows[] = {
      {false, false, false, "Good night. Time to sleep.", "Good night. Time to sleep."},
      {false, true, false, "Keep holding...", "Keep holding..."},
      {true, true, false, "", ""},
      {true, false, false, "", ""},
      {false, false, true, "Good night. Time to sleep.", "Keys reshuffled"},
      {false, true, true, "Keep holding...", "Keys reshuffled"},
  };
  for (const auto& row : rows) {
    const QString message = BlockerOverlay::statusMessage(row.confirm, row.held);
    EXPECT_EQ(str(message), row.message) << row.confirm << row.held;
    EXPECT_EQ(str(BlockerOverlay::statusLine(row.reshuffled, message)), row.line) << row.reshuffled;
  }
}

TEST(BlockerOverlayFormat, GraceCountdownIsMinutesAndTwoDigitSeconds) {
  const std::pair<int, const char*> rows[] = {{300, "5:00"}, {299, "4:59"}, {61, "1:01"}, {60, "1:00"},
                                              {59, "0:59"},  {5, "0:05"},   {0, "0:00"},  {3600, "60:00"}};
  for (const auto& [seconds, text] : rows) EXPECT_EQ(str(BlockerOverlay::graceCountdownText(seconds)), text);
}

TEST(BlockerOverlayFormat, ProgressColourChangesAboveFourAndEightTenths) {
  const QColor white30 = rgba(255, 255, 255, 0.3);
  const QColor white50 = rgba(255, 255, 255, 0.5);
  const QColor red80 = rgba(255, 69, 58, 0.8);
  const std::pair<double, QColor> rows[] = {{0, white30},   {0.4, white30}, {0.4001, white50},
                                            {0.8, white50}, {0.81, red80},  {1, red80}};
  for (const auto& [progress, colour] : rows) {
    EXPECT_EQ(BlockerOverlay::progressColor(progress).rgba(), colour.rgba()) << progress;
  }
}

TEST(BlockerOverlayFormat, ClockInBothFormsWithTheHalfOfTheDay) {
  struct Row {
    QTime time;
    const char* h24;
    const char* h12;
    const char* amPm;
  };
  const Row rows[] = {
      {QTime(0, 0), "00:00", "12:00", "AM"},  {QTime(0, 59), "00:59", "12:59", "AM"},
      {QTime(9, 5), "09:05", "9:05", "AM"},   {QTime(11, 59, 59), "11:59", "11:59", "AM"},
      {QTime(12, 0), "12:00", "12:00", "PM"}, {QTime(13, 7), "13:07", "1:07", "PM"},
      {QTime(21, 5), "21:05", "9:05", "PM"},  {QTime(23, 59), "23:59", "11:59", "PM"},
  };
  for (const auto& row : rows) {
    const QDateTime date(QDate(2026, 3, 5), row.time);
    SCOPED_TRACE(str(row.time.toString()));
    EXPECT_EQ(str(BlockerOverlay::clockText(date, true)), row.h24);
    EXPECT_EQ(str(BlockerOverlay::clockText(date, false)), row.h12);
    EXPECT_EQ(str(BlockerOverlay::amPmText(date)), row.amPm);
  }
}

TEST(BlockerOverlayFormat, ClockShowsTheLocalTimeOfTheProcessTimeZone) {
  const QByteArray previous = qgetenv("TZ");
  qputenv("TZ", "XYZ-2");  // two hours east of UTC, no daylight saving
  const QDateTime utc(QDate(2026, 3, 5), QTime(20, 5), Qt::UTC);
  EXPECT_EQ(str(BlockerOverlay::clockText(utc, true)), "22:05");
  EXPECT_EQ(str(BlockerOverlay::clockText(utc, false)), "10:05");
  EXPECT_EQ(str(BlockerOverlay::amPmText(utc)), "PM");
  if (previous.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", previous);
  }
}

TEST(GraceCountdownFormat, UrgencyTextAndProgressBySecondsLeft) {
  const QColor white60 = rgba(255, 255, 255, 0.6);
  const QColor orange = rgba(255, 159, 10, 1);
  const QColor red = rgba(255, 69, 58, 1);
  struct Row {
    int seconds;
    QColor colour;
    const char* text;
  };
  const Row rows[] = {
      {300, white60, "5:00 remaining"}, {299, white60, "4:59 remaining"}, {61, white60, "1:01 remaining"},
      {60, orange, "1:00 remaining"},   {59, orange, "59s remaining"},    {45, orange, "45s remaining"},
      {31, orange, "31s remaining"},    {30, red, "30s remaining"},       {1, red, "1s remaining"},
      {0, red, "0s remaining"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(GraceCountdown::urgencyColor(row.seconds).rgba(), row.colour.rgba()) << row.seconds;
    EXPECT_EQ(str(GraceCountdown::graceText(row.seconds)), row.text);
  }

  EXPECT_DOUBLE_EQ(GraceCountdown::graceProgress(300, 300), 1);
  EXPECT_DOUBLE_EQ(GraceCountdown::graceProgress(150, 300), 0.5);
  EXPECT_DOUBLE_EQ(GraceCountdown::graceProgress(0, 300), 0);
  EXPECT_DOUBLE_EQ(GraceCountdown::graceProgress(10, 10), 1);
  EXPECT_DOUBLE_EQ(GraceCountdown::graceProgress(5, 10), 0.5);
  // A period without length draws no arc rather than an arc of no number.
  EXPECT_EQ(GraceCountdown::graceProgress(0, 0), 0);
}

}  // namespace
}  // namespace nocten
