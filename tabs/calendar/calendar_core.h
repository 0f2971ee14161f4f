#pragma once
// The holiday calendar and season dates without widgets: the meter's month records, the texts
// of the grid and of the saved tables, the load of those tables and the checks before a write.
#include "grid_text.h"
#include "meter_clock.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

// One month as the meter keeps it: day mask (32 bits, little-endian; bit d-1 = day d), the year
// minus 2000, and a further byte kept from the read and never written.
using TCalMonth = std::array<uint8_t, 6>;
// Record m-1 for month m.
using TCalMonths = std::array<TCalMonth, 12>;

// Per month: the record is the meter's own, as the last read gave it (its year untouched).
using TCalFromMeter = std::array<bool, 12>;

struct TCalendarData {
  TCalMonths Months{};
  TCalFromMeter FromMeter{};
  // On the meter's wall clock: its switch is often in the hour the PC's zone skips or repeats.
  QDateTime Summer = MeterWallClock(QDate(2000, 1, 1), QTime(0, 0));
  QDateTime Winter = MeterWallClock(QDate(2000, 1, 1), QTime(0, 0));
  int WriteMode = 0;  // 0 leave, 1 automatic, 2 forbid, 3 set the dates
};

// The years of the season dates: the meter keeps the year minus 2000 in one byte (the
// "forbid" winter date is year byte 100, 2100).
constexpr int CalFirstYear = 2000;
constexpr int CalLastYear = 2255;

uint32_t CalDayMask(const TCalMonth& month);
void SetCalDayMask(TCalMonth& month, uint32_t mask);
bool CalHoliday(const TCalMonth& month, int day);
void ToggleCalHoliday(TCalMonth& month, int day);
int CalYear(const TCalMonth& month);  // 2000 + year byte

// Request index of month m in a read from the PC's current month: the months before it belong
// to the next year.
uint8_t CalReadYearIndex(int month, int currentMonth);
// The year index a write reads back with: the record's year against the PC's year, as a byte
// (0..1 for a calendar of the twelve months ahead).
uint8_t CalWriteYearIndex(const TCalMonth& month, int pcYear);

// "мар 26": fixed Russian abbreviations, so files do not depend on the machine's locale.
QString CalMonthAbbrev(int month);
QString CalMonthLabel(const TCalMonth& record, int month);
// "31 августа" over an existing day of the month, empty elsewhere (30 and 31 February, day 31
// of the 30-day months).
QString CalDayHint(int month, int day);

// The date-time text of the seasons table and its parse (on the meter's wall clock); an invalid
// result when unreadable.
QString CalSeasonText(const QDateTime& when);
QDateTime ParseCalSeasonText(const QString& text);

// The saved and printed tables: 13 columns x 32 rows, and 2 x 4.
TStringTable CalendarTable(const TCalMonths& months);
TStringTable SeasonsTable(const TCalendarData& data);

// A loaded file into `data`; nothing changes when it is refused (Exception with the tab's text).
// `seasons` is nullptr when the file holds one table.
void LoadCalendarTables(const TStringTable& calendar, const TStringTable* seasons, TCalendarData& data);
extern const char* const CalLoadErrorText;

// Why the calendar must not be written in the PC's year, or empty: a month outside the twelve
// months ahead (a file or click from another year), or a holiday on a day the month lacks.
// A month the meter itself reported always passes: what was read can be written back.
QString CalWriteProblem(const TCalMonths& months, int pcYear, const TCalFromMeter& fromMeter = {});
// Holidays of all months (bits 0..30).
int CalHolidayCount(const TCalMonths& months);
