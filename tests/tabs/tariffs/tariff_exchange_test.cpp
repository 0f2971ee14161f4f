// Reading and writing the tariff schedule against a meter in memory: the parameters and their
// order by version and kind, the commits, access and its end, refusals and short answers.
#include "berlin_time.h"
#include "exception.h"
#include "fake_meter.h"
#include "qstring_print.h"
#include "tariff_exchange.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Key = TFakeMeter::Key;

// Each byte of an answer is the same, so a test can look at any one of them to see which request
// filled the row.
QByteArray Bytes(int n, int value) { return QByteArray(n, char(value)); }

// A meter whose answers tell where they came from: zones hold parameter + index, calendar
// months hold the index.
void Serve(TFakeMeter& m) {
  // Indexes 1 to 12 belong to the main schedule and 13 to 24 to the reserve. The offsets 0x40,
  // 0x80 and 0xC0 keep the four zone parameters apart: 0x41 can only be parameter 31, index 1.
  for (int i = 1; i <= 24; ++i) {
    m.Set(30, 0, 0, i, Bytes(48, i));
    m.Set(31, 0, 0, i, Bytes(48, 0x40 + i));
    // The remainder keeps the season within 0 to 12: index 13 gives 0 and index 24 gives 11.
    m.Set(54, 0, 0, i, Bytes(31, i % 13));
  }
  for (int i = 1; i <= 12; ++i) {
    m.Set(72, 0, 0, i, Bytes(48, 0x80 + i));
    m.Set(73, 0, 0, i, Bytes(48, 0xC0 + i));
    // Runs backwards, 12 down to 1, so this calendar cannot be mistaken for that of parameter 54
    // or for plain months.
    m.Set(71, 0, 0, i, Bytes(31, 13 - i));
  }
  m.Set(55, 0, 0, 1, MeterTime(QDateTime(QDate(2027, 4, 1), QTime(12, 0))));
}

// The marker 0xEE is above every zone byte the served meter gives (the highest is 0xCC), so
// finding it after a read means that the place was not written.
TTariffData Blank() {
  TTariffData d;
  d.Init(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  std::memset(d.FWorkdayZones, 0xEE, sizeof d.FWorkdayZones);
  std::memset(d.FWeekendZones, 0xEE, sizeof d.FWeekendZones);
  return d;
}

struct Warnings {
  QStringList texts;
  // The callback keeps a pointer to this object, so the object has to outlive the read or write
  // that gets it.
  TTariffWarn Fn() {
    return [this](const QString& t) { texts << t; };
  }
};

// A served meter, a schedule of marked bytes and the notices shown.
struct TariffRead : ::testing::Test {
  void SetUp() override { Serve(m); }
  TFakeMeter m;
  TTariffData d = Blank();
  Warnings w;
};

TEST_F(TariffRead, MainScheduleWithArbitrarySeasons) {
  ReadTariffSchedule(m, d, 0, TariffCaps(1, 400), false, w.Fn());
  std::vector<Key> expected;
  // For each month the zones of both day types come before its calendar. Comparing the whole log
  // also shows that nothing else was asked for.
  for (int i = 1; i <= 12; ++i)
    for (int p : {30, 31, 54}) expected.emplace_back(p, 0, 0, i);
  EXPECT_EQ(m.log, expected);
  EXPECT_EQ(d.FWorkdayZones[0][11][47], 12);
  EXPECT_EQ(d.FWeekendZones[0][0][0], 0x41);
  EXPECT_EQ(d.FSeasonCalendar[0][2][30], 3);
  EXPECT_EQ(d.FWorkdayZones[1][0][0], 0xEE);  // the reserve is untouched
  EXPECT_TRUE(w.texts.isEmpty());
}

TEST_F(TariffRead, VersionsFiveHundredReadSevenSeasonsAndTheCalendar) {
  ReadTariffSchedule(m, d, 0, TariffCaps(1, 500), false, w.Fn());
  std::vector<Key> expected;
  for (int i = 1; i <= 12; ++i) {
    // Zones are read for seven seasons only, but the calendar for all twelve months, so from index
    // 8 on only parameter 71 is left.
    if (i <= 7) expected.insert(expected.end(), {{72, 0, 0, i}, {73, 0, 0, i}});
    expected.emplace_back(71, 0, 0, i);
  }
  EXPECT_EQ(m.log, expected);
  EXPECT_EQ(d.FWorkdayZones[0][6][0], 0x87);
  EXPECT_EQ(d.FWeekendZones[0][6][0], 0xC7);
  // The seasons the meter does not have are cleared: the marker is replaced by 0, so old zones do
  // not stay in view.
  for (int season = 7; season < 12; ++season) {
    EXPECT_EQ(d.FWorkdayZones[0][season][0], 0) << season;
    EXPECT_EQ(d.FWeekendZones[0][season][47], 0) << season;
  }
  EXPECT_EQ(d.FSeasonCalendar[0][0][0], 12);
  EXPECT_TRUE(w.texts.isEmpty());
}

TEST(TariffReadCases, WithoutArbitrarySeasonsTheCalendarIsTheMonths) {
  for (bool macro : {false, true}) {
    TFakeMeter m;
    Serve(m);
    TTariffData d = Blank();
    // Season 9 on every day, so the 5 found in May below must have been set by the read, although
    // parameter 54 is not asked for.
    std::memset(d.FSeasonCalendar[0], 9, sizeof d.FSeasonCalendar[0]);
    Warnings w;
    ReadTariffSchedule(m, d, 0, TariffCaps(1, 600), macro, w.Fn());
    EXPECT_EQ(m.Count(54), 0);
    EXPECT_EQ(m.Count(30), 12);
    EXPECT_EQ(m.Count(31), 12);
    EXPECT_EQ(d.FSeasonCalendar[0][4][10], 5);
    // A macro has nobody to answer a notice, so the same read stays silent there.
    EXPECT_EQ(w.texts, macro ? QStringList{}
                             : QStringList{"Счетчик не поддерживает произвольные тарифные сезоны!\n"
                                           "Прочитано только основное тарифное расписание по сезонам-месяцам."});
  }
}

TEST_F(TariffRead, ReserveSchedule) {
  ReadTariffSchedule(m, d, 1, TariffCaps(2, 115), true, w.Fn());
  // The date is read once, ahead of the twelve months.
  std::vector<Key> expected{{55, 0, 0, 1}};
  for (int i = 13; i <= 24; ++i)
    for (int p : {30, 31, 54}) expected.emplace_back(p, 0, 0, i);
  EXPECT_EQ(m.log, expected);
  // The meter's clock time is kept as UTC, which has no skipped hours, so the PC's time zone
  // cannot shift it.
  EXPECT_EQ(d.FReserveDate, QDateTime(QDate(2027, 4, 1), QTime(12, 0), Qt::UTC));
  EXPECT_EQ(d.FWorkdayZones[1][0][0], 13);
  EXPECT_EQ(d.FSeasonCalendar[1][11][0], 24 % 13);
  EXPECT_EQ(d.FWorkdayZones[0][0][0], 0xEE);
}

// The notice says nothing was done: nothing of the tab's reserve data goes, and the Read fails.
// A reserve date in the hour a PC in Berlin skips (28 March 2027, 02:30) is written back as read.
TEST_F(TariffRead, ReserveDateInTheHourThePcSkipsGoesBackAsRead) {
  const TBerlinTime berlin;
  const QByteArray date("\x00\x1e\x02\x1c\x03\x1b", 6);  // 02:30:00 28.03.27
  m.Set(55, 0, 0, 1, date);
  ReadTariffSchedule(m, d, 1, TariffCaps(2, 115), true, w.Fn());
  // As Berlin local time 02:30 does not exist on that day and would have been moved; the write
  // below needs it unchanged to give the same six bytes.
  EXPECT_EQ(d.FReserveDate.time(), QTime(2, 30));
  TFakeMeter out;
  WriteTariffSchedule(out, d, 1, TariffCaps(2, 115), true, nullptr);
  ASSERT_FALSE(out.writes.empty());
  EXPECT_EQ(out.writes[0].data, date);
}

TEST_F(TariffRead, ReserveWithoutArbitrarySeasonsFailsAndKeepsTheData) {
  // A value set by hand in the reserve calendar, which would be lost if the read reset the
  // calendar before it failed.
  d.FSeasonCalendar[1][5][5] = 11;
  const TTariffData before = d;
  try {
    ReadTariffSchedule(m, d, 1, TariffCaps(1, 324), true, nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Счетчик не поддерживает произвольные тарифные сезоны!\nОперация не выполнена!");
  }
  // The failure comes before the first request to the meter.
  EXPECT_TRUE(m.log.empty());
  EXPECT_EQ(std::memcmp(d.FWorkdayZones, before.FWorkdayZones, sizeof d.FWorkdayZones), 0);
  EXPECT_EQ(std::memcmp(d.FWeekendZones, before.FWeekendZones, sizeof d.FWeekendZones), 0);
  EXPECT_EQ(std::memcmp(d.FSeasonCalendar, before.FSeasonCalendar, sizeof d.FSeasonCalendar), 0);
  EXPECT_EQ(d.FReserveDate, before.FReserveDate);
}

TEST(TariffReadCases, ShortAnswersAndRefusalsStopTheRead) {
  // Each answer is one byte too short, and the message names the parameter, the length received
  // and the length expected.
  struct Case {
    int param, index, length;
    const char* message;
  } cases[] = {
      {30, 2, 47, "Короткий ответ счетчика на запрос параметра 30: получено байт 47, ожидалось 48"},
      {54, 1, 30, "Короткий ответ счетчика на запрос параметра 54: получено байт 30, ожидалось 31"},
      {55, 1, 5, "Короткий ответ счетчика на запрос параметра 55: получено байт 5, ожидалось 6"},
  };
  for (const Case& c : cases) {
    TFakeMeter m;
    Serve(m);
    m.Set(c.param, 0, 0, c.index, Bytes(c.length, 1));
    TTariffData d = Blank();
    // Parameter 55 is read only with the reserve schedule, so its case has to ask for that one.
    const int s = c.param == 55 ? 1 : 0;
    try {
      ReadTariffSchedule(m, d, s, TariffCaps(1, 400), true, nullptr);
      ADD_FAILURE() << c.param;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
  }
  TFakeMeter m;
  Serve(m);
  m.Refuse(31, 0, 0, 3, 2);
  TTariffData d = Blank();
  EXPECT_THROW(ReadTariffSchedule(m, d, 0, TariffCaps(1, 400), true, nullptr), TDeviceException);
  // Parameter 30 of index 3 was stored before parameter 31 was refused. A read that stops halfway
  // thus leaves new and old rows side by side.
  EXPECT_EQ(d.FWorkdayZones[0][2][0], 3);  // what was read before stays
  EXPECT_EQ(d.FWeekendZones[0][2][0], 0xEE);
}

// ---- write

std::vector<std::string> Session(int version, int kind, int s, bool reserveWritten = true) {
  // Builds the session a write must produce, so the rules of the order stand here once for all
  // cases.
  std::vector<std::string> out{"open 5"};
  const TTariffCaps caps = TariffCaps(kind, version);
  if (s == 1) {
    if (!reserveWritten) return {};
    out.push_back("write 55 1");
    // The reserve uses the long parameters with indexes 13 to 24, after the date.
    for (int i = 13; i <= 24; ++i)
      for (int p : {30, 31, 54}) out.push_back("write " + std::to_string(p) + " " + std::to_string(i));
  } else {
    for (int i = 1; i <= 12; ++i) {
      if (i <= caps.SeasonCount) {
        out.push_back("write " + std::to_string(caps.Short ? 72 : 30) + " " + std::to_string(i));
        out.push_back("write " + std::to_string(caps.Short ? 73 : 31) + " " + std::to_string(i));
      }
      // Meters that know only months get no calendar at all: kind 1 at version 600 is sent zones
      // alone.
      if (caps.Arbitrary || caps.Short) out.push_back("write " + std::to_string(caps.Short ? 71 : 54) + " " + std::to_string(i));
    }
    // Seven-season meters need two commits at the end, calendar first and then zones, both under
    // index 255.
    if (caps.Short) out.insert(out.end(), {"write 71 255", "write 72 255"});
  }
  out.push_back("close");
  return out;
}

TEST(TariffWrite, ParametersInOrderWithAccessAndClose) {
  struct Case {
    int version, kind, schedule;
  } cases[] = {{400, 1, 0}, {550, 1, 0}, {600, 1, 0}, {600, 3, 0}, {400, 1, 1}, {120, 2, 1}};
  for (const Case& c : cases) {
    TFakeMeter m;
    TTariffData d = Blank();
    // One byte unlike the marker at the very start shows that the row goes out from its first half
    // hour and in the right order.
    d.FWorkdayZones[c.schedule][0][0] = 0x11;
    d.FSeasonCalendar[c.schedule][0][0] = 7;
    d.FReserveDate = QDateTime(QDate(2027, 5, 6), QTime(7, 8, 9));
    WriteTariffSchedule(m, d, c.schedule, TariffCaps(c.kind, c.version), true, nullptr);
    EXPECT_EQ(m.session, Session(c.version, c.kind, c.schedule)) << c.version << " " << c.kind << " " << c.schedule;
    ASSERT_FALSE(m.writes.empty());
    const auto& first = m.writes[c.schedule == 1 ? 1 : 0];
    // The marker bytes go out as they are: the write does not judge the schedule, so
    // CheckTariffWrite has to be called before it.
    EXPECT_EQ(first.data, QByteArray(1, 0x11) + QByteArray(47, char(0xEE)));
    if (c.schedule == 1) {
      EXPECT_EQ(m.writes[0].data, MeterTime(d.FReserveDate));
    }
  }
}

TEST(TariffWrite, CommitsOfVersionsFiveHundredHaveNoDataAndLongTimeOuts) {
  TFakeMeter m;
  TTariffData d = Blank();
  WriteTariffSchedule(m, d, 0, TariffCaps(1, 599), true, nullptr);
  ASSERT_GE(m.writes.size(), 2u);
  // The commits are the last two writes, so they are counted from the end.
  const auto& calendar = m.writes[m.writes.size() - 2];
  const auto& zones = m.writes.back();
  EXPECT_EQ(std::tuple(calendar.param, calendar.sub, calendar.data.size(), calendar.timeout), std::tuple(71, 255, 0, 8000));
  EXPECT_EQ(std::tuple(zones.param, zones.sub, zones.data.size(), zones.timeout), std::tuple(72, 255, 0, 15000));
  // Ordinary writes pass 0 and set no time-out of their own; only the commits carry a longer one.
  EXPECT_EQ(m.writes.front().timeout, 0);
}

TEST(TariffWrite, MonthsNoticeAfterTheWritesOutsideAMacro) {
  for (bool macro : {false, true}) {
    TFakeMeter m;
    TTariffData d = Blank();
    Warnings w;
    // Version 324 lies just below the first with arbitrary seasons, so the write covers months
    // only and has something to tell.
    WriteTariffSchedule(m, d, 0, TariffCaps(1, 324), macro, w.Fn());
    EXPECT_EQ(w.texts, macro ? QStringList{}
                             : QStringList{"Счетчик не поддерживает произвольные тарифные сезоны!\n"
                                           "Записано только основное тарифное расписание по сезонам-месяцам."});
  }
}

// Writing nothing is no success: the reserve write of such a meter fails before access.
TEST(TariffWrite, ReserveWithoutArbitrarySeasonsFailsBeforeAccess) {
  TFakeMeter m;
  TTariffData d = Blank();
  try {
    WriteTariffSchedule(m, d, 1, TariffCaps(1, 550), true, nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Счетчик не поддерживает произвольные тарифные сезоны!\nОперация не выполнена!");
  }
  // Not even the access was opened, so there is nothing to close.
  EXPECT_TRUE(m.session.empty());
}

TEST(TariffWrite, ReserveDateOutsideTheMetersYearsFailsBeforeAccess) {
  // The year travels as one byte counted from 2000, which covers 2000 to 2255; these two lie just
  // outside on either side.
  for (int year : {1999, 2256}) {
    TFakeMeter m;
    TTariffData d = Blank();
    d.FReserveDate = QDateTime(QDate(year, 6, 1), QTime(0, 0));
    EXPECT_THROW(WriteTariffSchedule(m, d, 1, TariffCaps(1, 400), true, nullptr), Exception) << year;
    EXPECT_TRUE(m.session.empty()) << year;
  }
}

// A refused write stops the writes; the write access is ended all the same.
TEST(TariffWrite, RefusedWriteStopsAndEndsTheSession) {
  // The refusals fall at different points: among the monthly writes, at the last commit, at the
  // very first write and at the last write of the reserve.
  const struct {
    int version, schedule, param, sub;
  } cases[] = {{400, 0, 31, 2}, {550, 0, 72, 255}, {400, 1, 55, 1}, {400, 1, 54, 24}};
  for (const auto& c : cases) {
    TFakeMeter m;
    // The meter answers this one write with status 5, which must come back unchanged as the code
    // of the exception.
    m.writeStatus[{c.param, c.sub}] = 5;
    TTariffData d = Blank();
    try {
      WriteTariffSchedule(m, d, c.schedule, TariffCaps(1, c.version), true, nullptr);
      ADD_FAILURE() << "no failure";
    } catch (const TDeviceException& e) {
      EXPECT_EQ(e.Code, 5);
    }
    // Opening, at least one write and closing; the check also guards the index from the end used
    // below.
    ASSERT_GE(m.session.size(), 3u);
    EXPECT_EQ(m.session.front(), "open 5");
    // The refused write is the last one before the close, which shows that nothing was sent after
    // it.
    EXPECT_EQ(m.session[m.session.size() - 2], "write " + std::to_string(c.param) + " " + std::to_string(c.sub));
    EXPECT_EQ(m.session.back(), "close") << c.param << " " << c.sub;
  }
}

}  // namespace
