#pragma once

#include <QDateTime>
#include <string>
#include <vector>

namespace nocten::Config {

// The user's settings, read from the user defaults at every call; nothing is cached.
// The hours read as 0 and 6 when absent, stored with another type or outside 0–23.
int startHour();
int endHour();
bool blockingEnabled();
bool use24HourClock();
bool systemPrefers24HourClock();
// Makes the clock format the user has seen so far an explicit setting; never overwrites a choice.
void seedClockFormatFromSystem();

// Whole hours of the local clock from the start hour to the end hour, wrapping past midnight.
bool isBlockingNow(const QDateTime& date);

// The lock hours offered to the user, in menu order.
const std::vector<int>& selectableStartHours();
std::vector<int> startHourOptions(int including);

std::string logDirectory();
bool ensureLogDirectory();
std::string stdoutLogPath();
std::string unlockLogPath();

}  // namespace nocten::Config
