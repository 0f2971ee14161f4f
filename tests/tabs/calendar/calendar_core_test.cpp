/*
 * Checks the calendar's data functions without a meter or a window: the table and texts built from
 * the months, the way back from a saved file, and the checks made before a write. The months are
 * the common currency: each is a small byte record whose first bytes hold a mask of holidays and
 * whose byte 4 holds the year above 2000. The tests set these records by hand, turn them into
 * tables, pass the tables through the file's text form where saving matters, and compare what
 * loads back. Loading reports a bad file by an exception, whereas the write check returns a text
 * that is empty when nothing is wrong.
 */
#include "calendar_core.h"

#include "berlin_time.h"
#include "codepage.h"
#include "exception.h"
#include "meter_clock.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

namespace {

// Value-initialised, so no day is a holiday until a test toggles one. The year is kept as its
// distance from 2000, 2026 as 26; the cast would wrap silently for a year outside 2000 to 2255.
TCalMonths MonthsOf(int year) {
  TCalMonths months{};
  for (auto& m : months) m[4] = uint8_t(year - 2000);
  return months;
}

// The table as the saved file holds it and back, padding included.
TStringTable ThroughText(const TStringTable& table) {
  // The detour through ANSI bytes makes the Cyrillic month names pass the code page too, as they
  // must in a real file; comparing the tables directly would not show a letter lost there.
  QStringList lines = SplitFileLines(platform::ToAnsi(GridText(table)));
  TStringTable parsed;
  ParseGridText(lines, parsed);
  return parsed;
}

TEST(CalendarCore, ReadIndexesCoverTheTwelveMonthsAhead) {
  // With the PC in May, January to April are already past and take index 1, while May to December
  // take index 0, so the twelve reads run from this May to next April.
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(CalReadYearIndex(m, 5), m < 5 ? 1 : 0) << m;
}

TEST(CalendarCore, TableTextsAndLabels) {
  TCalMonths months = MonthsOf(2026);
  // Months count from 0 here, but column 0 of the table holds the day numbers, so months[0]
  // appears in column 1, as "янв 27".
  months[0][4] = 27;  // January of the next year
  ToggleCalHoliday(months[0], 1);
  ToggleCalHoliday(months[2], 8);
  const TStringTable t = CalendarTable(months);
  ASSERT_EQ(t.ColCount(), 13);
  ASSERT_EQ(t.RowCount(), 32);
  EXPECT_EQ(t.Cell(0, 0), "число");
  EXPECT_EQ(t.Cell(0, 31), "31");
  EXPECT_EQ(t.Cell(1, 0), "янв 27");
  EXPECT_EQ(t.Cell(5, 0), "май 26");
  EXPECT_EQ(t.Cell(12, 0), "дек 26");
  EXPECT_EQ(t.Cell(1, 1), "+");
  // A day that is no holiday is one blank, not an empty cell.
  EXPECT_EQ(t.Cell(1, 2), " ");
  EXPECT_EQ(t.Cell(3, 8), "+");
  // Day d is bit d - 1 of the mask: 8 March sets bit 7, which is 0x80.
  EXPECT_EQ(CalDayMask(months[2]), 1u << 7);
}

TEST(CalendarCore, HintsOnlyOverDaysThatExist) {
  const struct {
    int month, day;
    const char* hint;
  } cases[] = {{8, 31, "31 августа"}, {4, 31, ""},         {2, 29, "29 февраля"},
               {2, 30, ""},           {1, 1, "1 января"}, {11, 31, ""}, {0, 5, ""}};
  // The hint is given no year, so 29 February has one in every case, while 30 February and the
  // month number 0 give an empty text.
  for (const auto& c : cases) EXPECT_EQ(CalDayHint(c.month, c.day), QString::fromUtf8(c.hint)) << c.month << "/" << c.day;
}

// The meter's switch hours are the ones a PC in Berlin skips (28 March 2027, 02:00-03:00) and
// repeats (25 October 2026, 02:00-03:00): they are saved and loaded as the meter's wall clock.
TEST(CalendarCore, SavedTablesLoadBackIdentical) {
  const TBerlinTime berlin;
  TCalendarData data;
  data.Months = MonthsOf(2026);
  // January to March belong to the next year, so the loader has to take the year from each
  // column's heading; one year for the whole table would fail the comparison below.
  for (int m = 0; m < 3; ++m) data.Months[m][4] = 27;
  for (int d : {1, 2, 7}) ToggleCalHoliday(data.Months[0], d);
  ToggleCalHoliday(data.Months[4], 9);
  data.Months[4][5] = 0x55;  // the further byte is not part of the file
  data.Summer = MeterWallClock(QDate(2027, 3, 28), QTime(2, 0, 0));
  data.Winter = MeterWallClock(QDate(2026, 10, 25), QTime(2, 30, 0));
  data.WriteMode = 3;

  TCalendarData loaded;
  const TStringTable seasons = ThroughText(SeasonsTable(data));
  LoadCalendarTables(ThroughText(CalendarTable(data.Months)), &seasons, loaded);
  // The loader leaves zero in the byte the file does not carry, so the expected record is cleared
  // as well before whole records are compared.
  data.Months[4][5] = 0;
  EXPECT_EQ(loaded.Months, data.Months);
  EXPECT_EQ(loaded.Summer, data.Summer);
  EXPECT_EQ(loaded.Winter, data.Winter);
  EXPECT_EQ(loaded.WriteMode, 3);
  // Column 1 holds the values, with summer in row 1 and winter in row 2. The text has no zone or
  // offset, which is why the hour that occurs twice must load back as plain wall clock time.
  EXPECT_EQ(seasons.Cell(1, 1), "28.03.2027 02:00:00");
  EXPECT_EQ(seasons.Cell(1, 2), "25.10.2026 02:30:00");
}

// Season dates fit the meter's year byte: 2000 to 2255, the "forbid" winter date 30.10.2100
// among them.
TEST(CalendarCore, SeasonDatesOfEveryYearByteLoadBack) {
  const struct {
    QDateTime when;
    bool loads;
  } cases[] = {
      {MeterWallClock(QDate(2000, 1, 1), QTime(0, 0)), true},
      {MeterWallClock(QDate(2100, 10, 30), QTime(3, 0)), true},
      {MeterWallClock(QDate(2255, 12, 31), QTime(23, 59, 59)), true},
      {MeterWallClock(QDate(1999, 12, 31), QTime(0, 0)), false},
      {MeterWallClock(QDate(2256, 1, 1), QTime(0, 0)), false},
  };
  // Only the load and its checks stand inside the try: a refused date must still be saved as text
  // without an exception. If a bad date loads, the EXPECT_TRUE on `loads` fails; if a good one
  // throws, the EXPECT_FALSE does.
  for (const auto& c : cases) {
    TCalendarData data;
    data.Months = MonthsOf(2026);
    data.Winter = c.when;
    const TStringTable seasons = ThroughText(SeasonsTable(data));
    TCalendarData loaded;
    try {
      LoadCalendarTables(ThroughText(CalendarTable(data.Months)), &seasons, loaded);
      EXPECT_TRUE(c.loads) << c.when.toString().toStdString();
      EXPECT_EQ(loaded.Winter, c.when);
    } catch (const Exception&) {
      EXPECT_FALSE(c.loads) << c.when.toString().toStdString();
    }
  }
}

TEST(CalendarCore, RefusedFilesChangeNothing) {
  // Years and write mode differ from those in `good` (26 against 27, mode 2), so a load that
  // stored part of its result before failing would show.
  TCalendarData before;
  before.Months = MonthsOf(2026);
  ToggleCalHoliday(before.Months[6], 4);
  before.WriteMode = 2;
  const TStringTable good = CalendarTable(MonthsOf(2027));

  TStringTable shortTable = good;
  // One heading row and 30 days are left, so the row of day 31 is missing.
  shortTable.SetRowCount(31);
  TStringTable badYear = good;
  badYear.SetCell(4, 0, QStringLiteral("апр xx"));
  TStringTable badSeason = SeasonsTable(before);
  // The calendar of this case is valid and only the winter date does not exist, so the months may
  // not be stored until the seasons have been parsed too.
  badSeason.SetCell(1, 2, QStringLiteral("31.02.2026 03:00:00"));

  const struct {
    const char* what;
    const TStringTable* calendar;
    const TStringTable* seasons;
  } cases[] = {{"31 rows", &shortTable, nullptr}, {"year", &badYear, nullptr}, {"season", &good, &badSeason}};
  for (const auto& c : cases) {
    TCalendarData data = before;
    try {
      LoadCalendarTables(*c.calendar, c.seasons, data);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(CalLoadErrorText)) << c.what;
    }
    EXPECT_EQ(data.Months, before.Months) << c.what;
    EXPECT_EQ(data.WriteMode, 2) << c.what;
  }
}

TEST(CalendarCore, SeasonsTableOfAnotherShapeIsIgnoredAndUnknownModeIsZero) {
  TCalendarData data;
  // A table of another shape does not make the load fail: the months are still taken, as the year
  // byte 26 shows.
  TStringTable other(3, 4);
  LoadCalendarTables(CalendarTable(MonthsOf(2026)), &other, data);
  EXPECT_EQ(data.Months[0][4], 26);

  TCalendarData source;
  source.WriteMode = 3;
  TStringTable seasons = SeasonsTable(source);
  // Row 3 holds the write mode. An unknown number is replaced by 0, unlike a bad date, which
  // refuses the whole file.
  seasons.SetCell(1, 3, QStringLiteral("7"));
  LoadCalendarTables(CalendarTable(MonthsOf(2026)), &seasons, data);
  EXPECT_EQ(data.WriteMode, 0);
}

TEST(CalendarCore, WriteRefusesOtherYearsAndDaysThatDoNotExist) {
  // A 2026 calendar in which one month gets another year and, unless `day` is 0, one holiday.
  const auto with = [](int month, int year, int day) {
    TCalMonths months = MonthsOf(2026);
    months[month - 1][4] = uint8_t(year - 2000);
    if (day) ToggleCalHoliday(months[month - 1], day);
    return months;
  };
  const auto meters = [](int month) {
    TCalFromMeter read{};
    read[month - 1] = true;
    return read;
  };
  // The exemption for what the meter reported goes month by month: the last two cases have the
  // same 31 April and differ only in whether April or May is marked as read.
  const struct {
    TCalMonths months;
    TCalFromMeter fromMeter;
    bool refused;
  } cases[] = {
      {with(1, 2027, 1), {}, false},   // the next year's January
      {with(3, 2024, 0), {}, true},    // a month from a file of another year
      {with(6, 2030, 0), {}, true},    // a click four years ahead
      {with(2, 2027, 29), {}, true},   // 29 February of a common year
      {with(2, 2028, 29), {}, true},   // a leap year, but two years ahead
      {with(2, 2026, 28), {}, false},
      {with(4, 2026, 31), {}, true},
      // What the meter reported always goes back: a January of last year, a record never set
      // (year byte 0), a holiday on 31 April.
      {with(1, 2025, 0), meters(1), false},
      {with(5, 2000, 0), meters(5), false},
      {with(4, 2026, 31), meters(4), false},
      {with(4, 2026, 31), meters(5), true},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(!CalWriteProblem(cases[i].months, 2026, cases[i].fromMeter).isEmpty(), cases[i].refused) << i;
  // The text names the full date, so the user can find the day; year byte 27 appears as 2027.
  EXPECT_TRUE(CalWriteProblem(with(2, 2027, 29), 2026).contains(QStringLiteral("29 февраля 2027")));
}

TEST(CalendarCore, HolidayCountUsesDaysOneToThirtyOne) {
  TCalMonths months = MonthsOf(2026);
  // All 32 bits are set, but bit 31 stands for no day, so January counts 31; with 31 December the
  // sum is 32, not 33.
  SetCalDayMask(months[0], 0xFFFFFFFFu);
  ToggleCalHoliday(months[11], 31);
  EXPECT_EQ(CalHolidayCount(months), 32);
}

}  // namespace
