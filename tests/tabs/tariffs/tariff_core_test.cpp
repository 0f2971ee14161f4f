// The tariff schedule without widgets: mask texts, what a meter holds, the checks of a write in
// their order, and the text tables of saved files read back.
#include "berlin_time.h"
#include "exception.h"
#include "fake_meter.h"
#include "meter_clock.h"
#include "qstring_print.h"
#include "tariff_core.h"
#include "tariff_exchange.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// ---- mask texts

TEST(TariffMaskText, MasksToText) {
  // Bit n of the mask stands for the letter n places after A, so 0x05 (bits 0 and 2) reads AC and
  // 0x80 (bit 7) reads H. A mask without bits is written as a dash, so the text is not empty.
  const std::pair<int, const char*> cases[] = {
      {0, "-"}, {1, "A"}, {0x05, "AC"}, {0x80, "H"}, {0xFF, "ABCDEFGH"}, {0x0A, "BD"},
  };
  // The masks are kept as int so that a failure prints a number; as uint8_t the stream would print
  // a character.
  for (auto [mask, text] : cases) EXPECT_EQ(TariffMaskToText8(uint8_t(mask)), text) << mask;
}

TEST(TariffMaskText, TextToMasks) {
  // The order of the letters does not matter, and a dash ends the reading: AB-C gives 3 because C
  // is not looked at, and -XYZ passes with 0 although X would be refused before the dash.
  const std::pair<const char*, int> cases[] = {
      {"", 0}, {"-", 0}, {"A", 1}, {"AC", 5}, {"CA", 5}, {"H", 0x80}, {"AB-C", 3}, {"B-", 2}, {"-XYZ", 0},
  };
  for (auto [text, mask] : cases) EXPECT_EQ(TextToTariffMask8(QString::fromUtf8(text)), mask) << text;
}

TEST(TariffMaskText, OtherCharactersAreRefused) {
  // Blanks are refused too, and cells parsed from a saved file carry blanks around their text, so
  // the loader has to trim a cell before it calls this function. The Cyrillic letter looks the
  // same as the Latin A but is another character.
  for (const char* text : {"ABI", "a", "AC ", " A", "1", "А" /* Cyrillic */, "A/B"})
    EXPECT_THROW(TextToTariffMask8(QString::fromUtf8(text)), Exception) << text;
}

// ---- what a meter holds

TEST(TariffCapsTest, ArbitrarySeasonsAndSeasonCountByKindAndVersion) {
  // The rows stand on both sides of each border. Kind 1 has arbitrary seasons from 325 to 499,
  // seven seasons from 500 to 599, and plain months outside these ranges. Kind 2 gains arbitrary
  // seasons at 115, and at 550 it has them together with seven seasons, so the two properties must
  // not be taken as exclusive.
  struct Case {
    int kind, version;
    bool arbitrary;
    int seasons;
  } cases[] = {
      {1, 324, false, 12}, {1, 325, true, 12}, {1, 499, true, 12},  {0, 400, true, 12},  {1, 500, false, 7},
      {1, 599, false, 7},  {1, 600, false, 12}, {2, 114, false, 12}, {2, 115, true, 12},  {3, 600, true, 12},
      {2, 550, true, 7},   {4, 400, false, 12}, {5, 400, false, 12}, {100, 400, false, 12},
  };
  for (const Case& c : cases) {
    const TTariffCaps caps = TariffCaps(c.kind, c.version);
    EXPECT_EQ(caps.Arbitrary, c.arbitrary) << c.kind << " " << c.version;
    EXPECT_EQ(caps.SeasonCount, c.seasons) << c.kind << " " << c.version;
    // Short goes with the seven-season range and says nothing about arbitrary seasons: kind 2 at
    // version 550 has both.
    EXPECT_EQ(caps.Short, c.seasons == 7) << c.kind << " " << c.version;
  }
}

// ---- the checks of a write

// Tariff A everywhere, both day types, every season; season 1 on every day.
TTariffData PassingSchedule() {
  // The base for the write checks: it passes with all options on and within the limits of version
  // 550, so a single changed byte is enough to show which check reacts.
  TTariffData d;
  d.Init(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  for (int s = 0; s < 2; ++s) {
    // The byte 1 has two meanings here: in the zones it is the mask of tariff A, in the calendar
    // it is the number of season 1. Both schedules are filled, so a test can change either of
    // them.
    std::memset(d.FWorkdayZones[s], 1, sizeof d.FWorkdayZones[s]);
    std::memset(d.FWeekendZones[s], 1, sizeof d.FWeekendZones[s]);
    std::memset(d.FSeasonCalendar[s], 1, sizeof d.FSeasonCalendar[s]);
  }
  return d;
}

// Seasons are counted from 0 in the data and from 1 in the messages: index 2 is shown as season 3.
QString SeasonName(int season) { return QStringLiteral("Сезон %1").arg(season + 1); }

// One change to the passing schedule and the fault it must give. Page and season keep their
// defaults where the fault points to no place on the tab; a given season is an index from 0.
struct CheckCase {
  const char* name;
  TTariffOptions options;
  // The loop joins it with kind 1, so 400 means arbitrary seasons without the seven-season limits,
  // and 550 brings those limits in.
  int version;
  std::function<void(TTariffData&)> change;
  const char* message;  // empty: passes
  int page = tpNone;
  int season = -1;
};

TEST(TariffChecks, EachCheckWithAScheduleThatFailsOnlyIt) {
  const TTariffOptions none;
  // The second flag forbids overlap, the third asks for equal day types and the fourth for equal
  // seasons. Each set turns on one rule, so a failing case cannot be caught by another option.
  const TTariffOptions overlap{false, true, false, false};
  const TTariffOptions days{false, false, true, false};
  const TTariffOptions seasons{false, false, false, true};
  const TTariffOptions all{false, true, true, true};
  // The calendar cases depend on real dates: [7][30] is 31 August and counts, while [3][30] would
  // be 31 April and is passed over. Zone cases depend on the season count: mask 16 is refused at
  // index 1 but ignored at index 7, which lies beyond the seven seasons of version 550.
  const CheckCase cases[] = {
      {"all pass, all options, v550", all, 550, [](TTariffData&) {}, ""},
      {"two tariffs", overlap, 400, [](TTariffData& d) { d.FWorkdayZones[0][2][10] = 3; },
       "Обнаружено перекрытие тарифов для сезона: Сезон 3"},
      {"no tariff", overlap, 400, [](TTariffData& d) { d.FWeekendZones[0][11][47] = 0; },
       "Обнаружено перекрытие тарифов для сезона: Сезон 12"},
      {"two tariffs without the option", none, 400, [](TTariffData& d) { d.FWorkdayZones[0][2][10] = 3; }, ""},
      {"day types differ", days, 400, [](TTariffData& d) { d.FWeekendZones[0][4][0] = 2; },
       "Тарифное расписание для рабочих и выходных дней не совпадает"},
      {"a season differs", seasons, 400,
       [](TTariffData& d) {
         // Both day types get the same change, so the season differs from the others while its
         // working days and days off still agree.
         d.FWorkdayZones[0][4][5] = 2;
         d.FWeekendZones[0][4][5] = 2;
       },
       "Тарифное расписание не совпадает для всех сезонов"},
      {"both overlap and days: overlap first", all, 400, [](TTariffData& d) { d.FWorkdayZones[0][0][0] = 3; },
       "Обнаружено перекрытие тарифов для сезона: Сезон 1"},
      {"season 8 on August 31", none, 550, [](TTariffData& d) { d.FSeasonCalendar[0][7][30] = 8; },
       "Для данного счетчика номер тарифного сезона в календаре не может превышать 7 !", tpSeasons},
      {"season 8 on April 31, no day", none, 550, [](TTariffData& d) { d.FSeasonCalendar[0][3][30] = 8; }, ""},
      {"season 8 at version 600", none, 600, [](TTariffData& d) { d.FSeasonCalendar[0][7][30] = 8; }, ""},
      {"31 season changes", none, 550,
       [](TTariffData& d) {
         // January alternates 2, 1, 2 and so on up to the 31st, which is 2 again. That makes 30
         // changes inside the month, and the step to season 1 on 1 February is the 31st.
         for (int day = 0; day < 31; ++day) d.FSeasonCalendar[0][0][day] = uint8_t(day % 2 ? 1 : 2);
       },
       "Для данного счетчика слишком много переключений тарифных сезонов !", tpSeasons},
      {"tariff E in season 2", none, 550, [](TTariffData& d) { d.FWeekendZones[0][1][3] = 16; },
       "Для данного счетчика в тарифной зоне можно устанавливать\nтолько один из тарифов от A до D !", tpZones, 1},
      {"tariff E in season 8", none, 550, [](TTariffData& d) { d.FWeekendZones[0][7][3] = 16; }, ""},
      {"no tariff in season 7", none, 550, [](TTariffData& d) { d.FWorkdayZones[0][6][0] = 0; },
       "Для данного счетчика в тарифной зоне можно устанавливать\nтолько один из тарифов от A до D !", tpZones, 6},
      {"65 zone entries", none, 550,
       [](TTariffData& d) {
         // Season 1: 48 entries (days equal); season 2: 1 + 16 entries on days off.
         for (int h = 0; h < 48; ++h) d.FWorkdayZones[0][0][h] = d.FWeekendZones[0][0][h] = uint8_t(h % 2 ? 1 : 2);
         // The days off alternate C and A in the first 16 half hours and stay at A after that,
         // which makes 16 entries; the unchanged working days add 1. With the 48 of season 1 the
         // running total reaches 65 at index 1, the season the fault names.
         for (int h = 0; h < 16; ++h) d.FWeekendZones[0][1][h] = uint8_t(h % 2 ? 1 : 4);
       },
       "Для данного счетчика слишком сложное тарифное расписание !", tpZones, 1},
      {"reserve data never meets the meter's limits", none, 550,
       [](TTariffData& d) { d.FWorkdayZones[1][0][0] = 16; }, ""},
  };
  for (const CheckCase& c : cases) {
    // Built anew for each case, as the changes would otherwise add up and an earlier fault would
    // hide the one expected.
    TTariffData d = PassingSchedule();
    c.change(d);
    const TTariffFault f = CheckTariffWrite(d, 0, c.options, TariffCaps(1, c.version), SeasonName);
    EXPECT_EQ(f.Message, QString::fromUtf8(c.message)) << c.name;
    EXPECT_EQ(f.Page, c.page) << c.name;
    EXPECT_EQ(f.Season, c.season) << c.name;
  }
}

// The two groups of checks look at different schedules: the options follow the schedule passed in,
// the meter's limits stay with schedule 0. Both halves pass 1 as the current schedule and break
// schedule 0.
TEST(TariffChecks, MeterLimitsLookAtTheMainScheduleWhenTheReserveIsCurrent) {
  TTariffData d = PassingSchedule();
  d.FSeasonCalendar[0][7][30] = 8;
  // The options are all off, so the fault can come only from the limits of version 550.
  EXPECT_TRUE(CheckTariffWrite(d, 1, {}, TariffCaps(1, 550), SeasonName).Failed());
  // The options check the current schedule only.
  d = PassingSchedule();
  d.FWorkdayZones[0][0][0] = 3;
  // Mask 3 in the main schedule is an overlap, but the option looks at schedule 1, which still
  // holds A throughout.
  EXPECT_FALSE(CheckTariffWrite(d, 1, {false, true, false, false}, TariffCaps(1, 400), SeasonName).Failed());
}

TEST(TariffChecks, SeasonChangesAndZoneEntries) {
  TTariffData d = PassingSchedule();
  EXPECT_EQ(CountSeasonChanges(d), 0);
  SetCalendarMonths(d, 0);
  // Twelve months, each with its own season, have eleven borders. The step from December back to
  // January is not counted.
  EXPECT_EQ(CountSeasonChanges(d), 11);
  // Places that are no days do not count.
  d.FSeasonCalendar[0][1][29] = 9;
  // Indexes 29 and 30 of February are the 30th and 31st. Were they counted, season 9 would add a
  // change on its way in.
  d.FSeasonCalendar[0][1][30] = 9;
  EXPECT_EQ(CountSeasonChanges(d), 11);

  d = PassingSchedule();
  // With equal day types a season is walked once, and a constant day is one entry, so seven
  // seasons give 7.
  EXPECT_EQ(CountZoneEntries(d, 7), 7);
  d.FWorkdayZones[0][0][20] = 2;  // season 1: A B A on working days, A on days off
  // Half hour 20 splits the working day into A, B, A, which is 3 entries. The day types now
  // differ, so the days off are counted as well and add 1.
  EXPECT_EQ(CountZoneEntries(d, 1), 3 + 1);
  d.FWeekendZones[0][0][20] = 2;  // equal again: one walk
  EXPECT_EQ(CountZoneEntries(d, 1), 3);
}

// Month and day are indexes from 0. There is no year to go by, so February has 29 days: index 28
// gives a hint, index 29 gives an empty text, as does 31 November.
TEST(TariffCalendar, DayHints) {
  EXPECT_EQ(TariffDayHint(7, 30), "31 августа");
  EXPECT_EQ(TariffDayHint(0, 4), "5 января");
  EXPECT_EQ(TariffDayHint(1, 28), "29 февраля");
  EXPECT_EQ(TariffDayHint(1, 29), "");
  EXPECT_EQ(TariffDayHint(10, 30), "");
}

// ---- editing rules

TEST(TariffEditing, ClickWithAndWithoutOverlap) {
  TTariffData d;
  d.Init(QDateTime::currentDateTime());
  d.FWorkdayZones[0][0][5] = 0x05;  // AC
  // The tariff is an index from 0, so 1 is B. With overlap forbidden the click replaces the whole
  // mask, and both A and C go.
  ClickZone(d, 0, 0, tdWorkday, 5, 1, {false, true, false, false});
  EXPECT_EQ(TariffMaskToText8(d.FWorkdayZones[0][0][5]), "B");
  d.FWorkdayZones[0][0][5] = 0x05;
  // Without the option a click flips one bit: 0x05 with B added is 0x07. The next click, on A,
  // takes its bit out again and leaves 0x06.
  ClickZone(d, 0, 0, tdWorkday, 5, 1, {});
  EXPECT_EQ(TariffMaskToText8(d.FWorkdayZones[0][0][5]), "ABC");
  ClickZone(d, 0, 0, tdWorkday, 5, 0, {});
  EXPECT_EQ(TariffMaskToText8(d.FWorkdayZones[0][0][5]), "BC");
  EXPECT_EQ(d.FWeekendZones[0][0][5], 0);
}

TEST(TariffEditing, ForbidOverlapKeepsTheLowestTariffAndFillsA) {
  TTariffData d;
  d.Init(QDateTime::currentDateTime());
  // Three kinds of half hour are tried: two tariffs (0x06, of which the lower B stays), a single
  // one (0x80, kept although it is not A) and none (index 47 of the last season, which becomes A).
  d.FWorkdayZones[0][3][0] = 0x06;
  d.FWeekendZones[0][3][1] = 0x80;
  ForbidOverlap(d, 0);
  EXPECT_EQ(d.FWorkdayZones[0][3][0], 0x02);
  EXPECT_EQ(d.FWeekendZones[0][3][1], 0x80);
  EXPECT_EQ(d.FWeekendZones[0][11][47], 0x01);
  EXPECT_EQ(d.FWorkdayZones[1][0][0], 0);  // the other schedule is left alone
  // The option is worked out from the data: with exactly one tariff in every half hour the
  // schedule counts as free of overlap.
  EXPECT_TRUE(OptionsFromData(d, 0).DisableOverlap);
}

// ---- text tables and loading

std::vector<TStringTable> ThroughText(const std::vector<TStringTable>& tables) {
  // Sends tables the way a saved file goes: one text for all of them, cut into lines and parsed
  // again. The parser gets the same list for each table and goes on where the last one ended, so
  // the order must match the order of writing: zones, calendar, date. Three tables come out even
  // if fewer went in.
  QString text;
  for (const TStringTable& t : tables) text += GridText(t);
  QStringList lines = text.split(QStringLiteral("\r\n"));
  std::vector<TStringTable> out(3);
  for (TStringTable& t : out) ParseGridText(lines, t);
  return out;
}

// A schedule whose bytes vary with half hour, season, day type and schedule, so that swapped
// columns, day types or schedules show up in a comparison.
TTariffData Sample() {
  TTariffData d;
  d.Init(QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
  for (int s = 0; s < 2; ++s)
    for (int season = 0; season < 12; ++season)
      for (int h = 0; h < 48; ++h) {
        // The values run over the whole byte, including masks of several tariffs and of none. Half
        // hour 1 of season 1 in the main schedule is 7 on working days (ABC) and 13 on days off
        // (ACD).
        d.FWorkdayZones[s][season][h] = uint8_t((h * 7 + season + s) & 0xFF);
        d.FWeekendZones[s][season][h] = uint8_t((h * 13 + season * 3 + s) & 0xFF);
      }
  for (int m = 0; m < 12; ++m)
    for (int day = 0; day < 31; ++day) {
      // The remainder gives 0 to 12, so the table also carries season 0, written S0. Places that
      // are no days are filled as well and must survive a save and a load.
      d.FSeasonCalendar[0][m][day] = uint8_t((2 * m + day + 5) % 13);
      d.FSeasonCalendar[1][m][day] = uint8_t((m + day) % 13);
    }
  return d;
}

// Compares one schedule byte for byte, with the calendar places that are no days. The reserve date
// is left out, because a load of the main schedule does not take it.
bool SameSchedule(const TTariffData& a, const TTariffData& b, int s) {
  return std::memcmp(a.FWorkdayZones[s], b.FWorkdayZones[s], sizeof a.FWorkdayZones[s]) == 0 &&
         std::memcmp(a.FWeekendZones[s], b.FWeekendZones[s], sizeof a.FWeekendZones[s]) == 0 &&
         std::memcmp(a.FSeasonCalendar[s], b.FSeasonCalendar[s], sizeof a.FSeasonCalendar[s]) == 0;
}

TEST(TariffTables, ZoneAndCalendarTableTexts) {
  const TTariffData d = Sample();
  const TStringTable z = TariffZoneTable(d, 0, TariffMaskToText8);
  // Cells are addressed by column, then row. Column 0 and row 0 hold the headings, so season and
  // half hour are each one less than their cell: row 20 is half hour 19, which starts at 09:30.
  EXPECT_EQ(z.ColCount(), 13);
  EXPECT_EQ(z.RowCount(), 49);
  EXPECT_EQ(z.Cell(0, 0), "Время");
  EXPECT_EQ(z.Cell(12, 0), "S12");
  EXPECT_EQ(z.Cell(0, 1), "00:00-00:30");
  EXPECT_EQ(z.Cell(0, 20), "09:30-10:00");
  EXPECT_EQ(z.Cell(0, 48), "23:30-00:00");
  EXPECT_EQ(z.Cell(1, 1), "-/-");
  EXPECT_EQ(z.Cell(1, 2), "ABC/ACD");  // 7 / 13
  const TStringTable c = TariffCalendarTable(d, 1);
  EXPECT_EQ(c.ColCount(), 13);
  EXPECT_EQ(c.RowCount(), 32);
  EXPECT_EQ(c.Row(0).join(QLatin1Char(',')), "День/месяц,янв,фев,мар,апр,май,июн,июл,авг,сен,окт,ноя,дек");
  EXPECT_EQ(c.Cell(0, 31), "31");
  EXPECT_EQ(c.Cell(1, 1), "S0");
  EXPECT_EQ(c.Cell(12, 31), "S2");  // (11 + 30) % 13
  const TStringTable t = TariffDateTable(d.FReserveDate);
  EXPECT_EQ(t.Row(0).join(QLatin1Char('|')), "Переход на резервное расписание:|04-03-26");
}

// Cells come back with the blanks that framed them; a saved schedule must load as it was.
TEST(TariffTables, SavedTablesLoadBackIdentical) {
  const TTariffData saved = Sample();
  for (int s : {0, 1}) {
    const auto tables = ThroughText({TariffZoneTable(saved, s, TariffMaskToText8), TariffCalendarTable(saved, s),
                                     TariffDateTable(saved.FReserveDate)});
    TTariffData loaded;
    // The date differs from the saved one, which shows below whether the load took it over.
    loaded.Init(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    int refreshed = 0;
    EXPECT_EQ(LoadTariffTables(loaded, s, tables, TextToTariffMask8, [&] { ++refreshed; }), TTariffLoadNotice::None);
    // The refresh runs once for a whole load, not once for each table.
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(SameSchedule(saved, loaded, s)) << s;
    // The date table counts for the reserve schedule only.
    EXPECT_EQ(loaded.FReserveDate, s == 1 ? MeterWallClock(QDate(2026, 3, 4), QTime(0, 0))
                                          : QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
  }
}

// A PC in Santiago has no midnight on 6 September 2026: a reserve schedule starting that day
// loads from its file and goes to the meter as that date.
TEST(TariffTables, AReserveDateOnADayWithoutMidnightLoadsAndIsWritten) {
  // The zone has to hold for the load and for the write, so the object lives to the end of the
  // test.
  const TZoneTime santiago("America/Santiago");
  TTariffData saved = Sample();
  saved.FReserveDate = MeterWallClock(QDate(2026, 9, 6), QTime(0, 0));
  const auto tables = ThroughText({TariffZoneTable(saved, 1, TariffMaskToText8), TariffCalendarTable(saved, 1),
                                   TariffDateTable(saved.FReserveDate)});
  EXPECT_EQ(TrimText(tables[2].Cell(1, 0)), "06-09-26");
  TTariffData loaded;
  loaded.Init(QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
  ASSERT_EQ(LoadTariffTables(loaded, 1, tables, TextToTariffMask8, nullptr), TTariffLoadNotice::None);
  TFakeMeter meter;
  WriteTariffSchedule(meter, loaded, 1, TariffCaps(1, 400), true, nullptr);
  ASSERT_FALSE(meter.writes.empty());
  // The bytes are second, minute, hour, day, month and year after 2000: 0x1a is 26. The date is
  // the first write of a reserve schedule, hence index 0.
  EXPECT_EQ(meter.writes[0].data, QByteArray("\x00\x00\x00\x06\x09\x1a", 6));
}

// A meter's calendar holds place-holders on days that do not exist (255 on 30 February) and
// any season byte; what the tab saved from it loads back as it was.
TEST(TariffTables, EverySeasonByteLoadsBack) {
  TTariffData saved = Sample();
  // Month and day are indexes from 0. The list joins days that do not exist with real days that
  // hold seasons above 12, and the largest byte, 255.
  const struct {
    int month, day, season;
  } places[] = {{1, 29, 255}, {1, 30, 255}, {3, 30, 255}, {0, 0, 13}, {6, 14, 100}, {11, 30, 12}};
  for (int s : {0, 1})
    for (const auto& p : places) saved.FSeasonCalendar[s][p.month][p.day] = uint8_t(p.season);
  for (int s : {0, 1}) {
    const auto tables = ThroughText({TariffZoneTable(saved, s, TariffMaskToText8), TariffCalendarTable(saved, s),
                                     TariffDateTable(saved.FReserveDate)});
    EXPECT_EQ(TrimText(tables[1].Cell(2, 30)), "S255");
    TTariffData loaded;
    loaded.Init(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    EXPECT_EQ(LoadTariffTables(loaded, s, tables, TextToTariffMask8, nullptr), TTariffLoadNotice::None);
    EXPECT_TRUE(SameSchedule(saved, loaded, s)) << s;
  }
}

// What a damaged file must leave behind. A failure is an exception; zonesLoaded and calendarLoaded
// say whether the data equals the file afterwards, which is also false when only one cell came out
// different.
struct LoadCase {
  const char* name;
  int schedule;
  std::function<void(std::vector<TStringTable>&)> change;
  bool fails;
  bool zonesLoaded, calendarLoaded;
  TTariffLoadNotice notice = TTariffLoadNotice::None;
};

TEST(TariffTables, MalformedFilesAndTheirNotices) {
  // A bad cell refuses the whole file: a wrong season in the calendar leaves the zones unloaded
  // too. A missing or wrongly sized calendar or date table is milder: the zones are taken and a
  // notice tells what was not. Season numbers end at 255, so S256 is the first one refused.
  const LoadCase cases[] = {
      {"zone cell ABI/A", 0, [](auto& t) { t[0].SetCell(3, 7, "ABI/A"); }, true, false, false},
      {"zone table 48 rows", 0, [](auto& t) { t[0].SetRowCount(48); }, true, false, false},
      {"no tables", 0, [](auto& t) { t.clear(); }, true, false, false},
      {"season S256", 0, [](auto& t) { t[1].SetCell(4, 4, "S256"); }, true, false, false},
      {"season S300", 0, [](auto& t) { t[1].SetCell(4, 4, "S300"); }, true, false, false},
      {"season S1x", 0, [](auto& t) { t[1].SetCell(4, 4, "S1x"); }, true, false, false},
      {"season SX", 0, [](auto& t) { t[1].SetCell(4, 4, "SX"); }, true, false, false},
      {"season SX in the reserve", 1, [](auto& t) { t[1].SetCell(11, 30, "SX"); }, true, false, false},
      {"season S without a number", 0, [](auto& t) { t[1].SetCell(4, 4, "S"); }, true, false, false},
      {"season cell without S", 0, [](auto& t) { t[1].SetCell(4, 4, "7"); }, false, true, false},  // S0 there
      {"calendar of 31 rows", 0, [](auto& t) { t[1].SetRowCount(31); }, false, true, false,
       TTariffLoadNotice::NoCalendar},
      {"calendar only of the reserve", 1, [](auto& t) { t.resize(1); }, false, true, false,
       TTariffLoadNotice::NoCalendar},
      {"date 31-02-11", 1, [](auto& t) { t[2].SetCell(1, 0, "31-02-11"); }, true, false, false},
      {"date 1-02-2011", 1, [](auto& t) { t[2].SetCell(1, 0, "1-02-2011"); }, true, false, false},
      {"no date table", 1, [](auto& t) { t.resize(2); }, false, true, true, TTariffLoadNotice::NoReserveDate},
      {"date table of another size", 1, [](auto& t) { t[2].SetColCount(3); }, false, true, true,
       TTariffLoadNotice::NoReserveDate},
      {"main ignores a bad date", 0, [](auto& t) { t[2].SetCell(1, 0, "xx"); }, false, true, true},
  };
  const TTariffData file = Sample();
  for (const LoadCase& c : cases) {
    auto tables = ThroughText({TariffZoneTable(file, c.schedule, TariffMaskToText8),
                               TariffCalendarTable(file, c.schedule), TariffDateTable(file.FReserveDate)});
    // The change is made after the trip through text, so the loader meets exactly this cell or
    // size.
    c.change(tables);
    TTariffData d;
    d.Init(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    const TTariffData before = d;
    const int s = c.schedule;
    // Keeps None when the load throws, so the failing cases expect no notice.
    TTariffLoadNotice notice = TTariffLoadNotice::None;
    try {
      notice = LoadTariffTables(d, s, tables, TextToTariffMask8, nullptr);
      EXPECT_FALSE(c.fails) << c.name;
    } catch (const Exception& e) {
      EXPECT_TRUE(c.fails) << c.name;
      EXPECT_EQ(e.Message(), "Указанный файл не таблица тарифов") << c.name;
    }
    EXPECT_EQ(notice, c.notice) << c.name;
    const bool zones = std::memcmp(d.FWorkdayZones[s], file.FWorkdayZones[s], sizeof d.FWorkdayZones[s]) == 0;
    EXPECT_EQ(zones, c.zonesLoaded) << c.name;
    if (!c.zonesLoaded) {
      // A refused file must not leave half a schedule: the zones are still those from before the
      // load.
      EXPECT_EQ(std::memcmp(d.FWorkdayZones[s], before.FWorkdayZones[s], sizeof d.FWorkdayZones[s]), 0) << c.name;
    }
    if (c.calendarLoaded) {
      EXPECT_EQ(std::memcmp(d.FSeasonCalendar[s], file.FSeasonCalendar[s], sizeof d.FSeasonCalendar[s]), 0) << c.name;
    } else if (notice == TTariffLoadNotice::NoCalendar || c.fails) {
      // The months, as before or as the notice says.
      EXPECT_EQ(std::memcmp(d.FSeasonCalendar[s], before.FSeasonCalendar[s], sizeof d.FSeasonCalendar[s]), 0)
          << c.name;
    }
    if (c.name == std::string("season cell without S")) {
      // Column 4, row 4 is 4 April. The file has season 1 there, (2 * 3 + 3 + 5) % 13, so the 0
      // comes from the cell without S and not from the file.
      EXPECT_EQ(d.FSeasonCalendar[0][3][3], 0);
    }
    const bool dateTaken = d.FReserveDate != before.FReserveDate;
    // The date is taken only in a reserve load that ends without a notice; a missing calendar also
    // leaves the old date in place.
    EXPECT_EQ(dateTaken, s == 1 && !c.fails && notice == TTariffLoadNotice::None) << c.name;
  }
}

// A cell without "/" ends its season's column: the rest of it is left without tariff.
TEST(TariffTables, ColumnEndingEarlyLeavesTheRestWithoutTariff) {
  TTariffData file = Sample();
  auto tables = ThroughText({TariffZoneTable(file, 0, TariffMaskToText8), TariffCalendarTable(file, 0)});
  // Column 2 is season index 1 and row 10 is half hour 9, so half hours 0 to 8 are kept and the
  // rest becomes 0 for both day types.
  tables[0].SetCell(2, 10, "");
  TTariffData d;
  d.Init(QDateTime::currentDateTime());
  // Filled with ones first: the zeros expected after the gap must then be written by the load and
  // cannot be left over from Init.
  std::memset(d.FWorkdayZones, 0xFF, sizeof d.FWorkdayZones);
  LoadTariffTables(d, 0, tables, TextToTariffMask8, nullptr);
  for (int h = 0; h < 48; ++h) {
    EXPECT_EQ(d.FWorkdayZones[0][1][h], h < 9 ? file.FWorkdayZones[0][1][h] : 0) << h;
    EXPECT_EQ(d.FWeekendZones[0][1][h], h < 9 ? file.FWeekendZones[0][1][h] : 0) << h;
  }
  // The next season is read down to its last half hour; the gap ends one column and not the table.
  EXPECT_EQ(d.FWorkdayZones[0][2][47], file.FWorkdayZones[0][2][47]);
}

}  // namespace
