#include "energy_read.h"

#include "clock.h"
#include "clock_check.h"
#include "energy_core.h"
#include "fake_meter.h"

#include "qstring_print.h"

#include <gtest/gtest.h>

namespace {

QString Sep(QString text) { return text.replace(QLatin1Char('.'), DisplayDecimalSeparator()); }

class TTestTable : public TEnergyTable {
 public:
  std::vector<QStringList> rows{QStringList(10), QStringList(10)};
  QString header;
  int starts = 0;
  int RowCount() const override { return int(rows.size()); }
  void SetRowCount(int n) override { rows.resize(n, QStringList(10)); }
  void SetCell(int col, int row, const QString& text) override { rows[row][col] = text; }
  void StartRows() override {
    SetRowCount(2);
    ++starts;
  }
  void SetHeader(const QString& h) override { header = h; }
};

const QDateTime PcNow(QDate(2026, 5, 10), QTime(14, 30, 0));

class EnergyRead : public ::testing::Test {
 protected:
  platform::FakeClock clock{PcNow};
  TFakeMeter meter;
  TTestTable table;
  TEnergyState state;
  TEnergyChoices choices;

  void SetUp() override {
    meter.Set(32, 0, 0, 0, MeterTime(PcNow.addSecs(-20)));
    meter.Set(15, 0, 0, 0, ArhivBytes(PcNow, 0, 0));
    meter.Set(19, 0, 0, 0, MeterTime(QDateTime(QDate(2026, 5, 7), QTime(0, 0))));
    meter.version = 400;
    // KI 2, KU 5, energy in kWh with 3 decimals.
    meter.Set(52, 0, 0, 0, DisplayRecord(true, 2, 5, {1, 3, 9, 1, 2, 0, 0, 1, 0, 2}));
    meter.Set(24, 0, 0, 0, Le32({5000}) + QByteArray("\xE8\x03\0\0", 4));  // constant 1000
  }
  TEnergyOutcome Read() { return ReadEnergyTable(meter, choices, table, state); }
  std::vector<std::tuple<int, int, int, int>> EnergyRequests(int param) const {
    std::vector<std::tuple<int, int, int, int>> out;
    for (const auto& k : meter.log)
      if (std::get<0>(k) == param) out.push_back(k);
    return out;
  }
};

TEST_F(EnergyRead, TotalSinceResetIgnoresTheClockAndGivesOneRow) {
  meter.Set(32, 0, 0, 0, MeterTime(PcNow.addDays(-3)));
  meter.Set(15, 0, 0, 0, ArhivBytes(PcNow, ClockFailureMask, 0));
  meter.SetAny(1, Le32({1234567, 0, 0, 0}));
  choices.Group = 0;
  choices.Tarifs = 0;
  EXPECT_EQ(Read(), TEnergyOutcome::Done);
  EXPECT_EQ(meter.Count(32), 1);
  EXPECT_EQ(meter.Count(15), 1);
  EXPECT_EQ(clock.FSlept, 0);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[1][0], "на 10-05-2026");
  // 1234567 × 1000 × 0.001 × 2 × 5 ÷ 1000
  EXPECT_EQ(table.rows[1][1], Sep("12345.670"));
  EXPECT_EQ(table.header, "Энергия(кВт·ч) ");
  EXPECT_EQ(EnergyRequests(1), (std::vector<std::tuple<int, int, int, int>>{{1, 0, 0, 0}}));
}

TEST_F(EnergyRead, ClockOneDayOffTriesTwiceThenStops) {
  meter.Set(32, 0, 0, 0, MeterTime(PcNow.addDays(-1)));
  choices.Group = 5;
  table.rows[1][1] = "old";
  EXPECT_EQ(Read(), TEnergyOutcome::ClockMismatch);
  EXPECT_EQ(meter.Count(32), 2);
  EXPECT_EQ(meter.Count(15), 2);
  EXPECT_EQ(clock.FSlept, 5000);
  EXPECT_EQ(meter.Count(19), 0);
  EXPECT_EQ(table.starts, 0);
  EXPECT_EQ(table.rows[1][1], "old");
}

TEST_F(EnergyRead, ClockFailureBitRefusesAndSecondTryMayAccept) {
  meter.Set(15, 0, 0, 0, ArhivBytes(PcNow, ClockFailureMask, 0));
  choices.Group = 3;
  EXPECT_EQ(Read(), TEnergyOutcome::ClockMismatch);
  EXPECT_EQ(meter.Count(15), 2);
}

TEST_F(EnergyRead, DaysBackToTheReleaseDateWithEightTariffs) {
  meter.SetAny(2, Le32({1000, 400, 30, 10}));
  choices.Group = 6;
  choices.Tarifs = 8;
  choices.Direct = 6;  // A+ - A-
  EXPECT_EQ(Read(), TEnergyOutcome::Done);
  // Labels go back until one lies before the release date (7 May, 00:00).
  QStringList labels;
  for (size_t r = 1; r < table.rows.size(); ++r) labels << table.rows[r][0];
  EXPECT_EQ(labels, QStringList({"за 10-05-2026", "за 09-05-2026", "за 08-05-2026", "за 07-05-2026",
                                 "за 06-05-2026"}));
  const auto requests = EnergyRequests(2);
  ASSERT_EQ(requests.size(), 5u * 9u);
  EXPECT_EQ(requests[0], std::make_tuple(2, 0, 0, 0));
  EXPECT_EQ(requests[8], std::make_tuple(2, 0, 8, 0));
  EXPECT_EQ(requests[9], std::make_tuple(2, 255, 0, 0));
  EXPECT_EQ(requests.back(), std::make_tuple(2, 252, 8, 0));
  EXPECT_EQ(table.rows[1][9], Sep("6.000"));
}

TEST_F(EnergyRead, BalanceShowsNegativeValues) {
  meter.SetAny(1, Le32({100, 600, 0, 0}));
  choices.Direct = 6;
  Read();
  EXPECT_EQ(table.rows[1][1], Sep("-5.000"));
}

TEST_F(EnergyRead, SumsOfLargeCountsDoNotWrap) {
  meter.SetAny(1, Le32({2000000000, 2000000000, 0, 0}));
  choices.Direct = 4;
  Read();
  EXPECT_EQ(table.rows[1][1], Sep("40000000.000"));
}

TEST_F(EnergyRead, IntegerRatiosOfParameter34) {
  for (int version : {323, 500}) {
    meter.version = version;
    meter.Set(34, 0, 0, 0, DisplayRecord(false, 40, 100, {2, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    meter.SetAny(1, Le32({1000000, 0, 0, 0}));
    Read();
    EXPECT_FLOAT_EQ(state.Format.KI, 40);
    EXPECT_FLOAT_EQ(state.Format.KU, 100);
    EXPECT_EQ(table.rows[1][1], Sep("4000.0000")) << version;  // 1e6 × 1 × 40 × 100 ÷ 1e6
    EXPECT_EQ(table.header, "Энергия(МВт·ч) ");
  }
  EXPECT_EQ(meter.Count(52), 0);
}

TEST_F(EnergyRead, OwnFormatWithoutRatiosKeepsTheConstant) {
  meter.SetAny(1, Le32({1234567, 0, 0, 0}));
  choices.Fect = false;
  choices.Koef = false;
  choices.Msur = 0;
  choices.Frmt = 1;
  Read();
  EXPECT_EQ(table.rows[1][1], Sep("1234567.0"));
  EXPECT_EQ(table.header, "Энергия(Вт·ч) ");
  choices.Koef = true;
  Read();
  EXPECT_EQ(table.rows[1][1], Sep("12345670.0"));
}

TEST_F(EnergyRead, DamagedSecondMonthEndsQuietlyWithOneRow) {
  meter.SetAny(3, Le32({5, 0, 0, 0}));
  meter.Refuse(3, 255, 0, 0, 5);
  choices.Group = 5;
  choices.Tarifs = 2;
  EXPECT_EQ(Read(), TEnergyOutcome::Done);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[1][0], "за 05-2026");
}

TEST_F(EnergyRead, DamagedFirstRowWarnsAndLeavesNoOldValues) {
  table.SetRowCount(5);
  table.rows[1] = QStringList({"на 01-01-2020", "1", "2", "3", "", "", "", "", "", ""});
  meter.Refuse(43, 0, 0, 0, 5);
  choices.Group = 2;
  choices.Tarifs = 2;
  EXPECT_EQ(Read(), TEnergyOutcome::NoData);
  ASSERT_EQ(table.rows.size(), 2u);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(table.rows[1][c], QString()) << c;
}

TEST_F(EnergyRead, EndOfHistoryAndUnsupportedEnergy) {
  meter.SetAny(44, Le32({5, 0, 0, 0}));
  meter.Refuse(44, 254, 0, 0, 3);
  meter.Set(19, 0, 0, 0, MeterTime(QDateTime(QDate(2001, 1, 1), QTime())));
  choices.Group = 1;
  EXPECT_EQ(Read(), TEnergyOutcome::Done);
  EXPECT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[2][0], "на 01-01-2025");

  meter.RefuseAny(44, 2);
  EXPECT_EQ(Read(), TEnergyOutcome::NotCounted);
}

TEST_F(EnergyRead, ArgumentRefusedAtATariffColumnIsPassedOn) {
  meter.SetAny(1, Le32({5, 0, 0, 0}));
  meter.Refuse(1, 0, 2, 0, 3);
  choices.Tarifs = 3;
  try {
    Read();
    FAIL();
  } catch (const TDeviceException& e) {
    EXPECT_EQ(e.Code, 3);
  }
  EXPECT_EQ(table.rows[1][2], Sep("0.050"));  // the tariff read before stays
  meter.Refuse(1, 0, 2, 0, 7);
  EXPECT_THROW(Read(), TDeviceException);
}

TEST_F(EnergyRead, ShortAnswersAreErrors) {
  meter.SetAny(1, Le32({5, 0, 0}));
  try {
    Read();
    FAIL();
  } catch (const TDeviceException&) {
    FAIL();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("12")) << e.Message().toStdString();
  }
  meter.SetAny(1, Le32({5, 0, 0, 0}));
  meter.Set(24, 0, 0, 0, QByteArray("\1\2\3\4\5", 5));
  EXPECT_THROW(Read(), Exception);
  meter.Set(32, 0, 0, 0, QByteArray("\1\2\3", 3));
  EXPECT_THROW(Read(), Exception);
}

TEST_F(EnergyRead, HistoryIndexNeverWraps) {
  meter.SetAny(2, Le32({1, 0, 0, 0}));
  meter.Set(19, 0, 0, 0, MeterTime(QDateTime(QDate(2000, 1, 1), QTime())));
  choices.Group = 6;
  EXPECT_EQ(Read(), TEnergyOutcome::Done);
  EXPECT_EQ(int(table.rows.size()), HistoryMaxRows + 1);
  EXPECT_EQ(EnergyRequests(2).back(), std::make_tuple(2, 1, 0, 0));
}

}  // namespace

namespace {

TEST(DisplayFormatMeter, ReadsAndWritesTheVersionsParameter) {
  TFakeMeter meter;
  meter.Set(52, 0, 0, 0, DisplayRecord(true, 2.5f, 100, {1, 2, 3, 1, 2, 3, 1, 2, 0, 1}));
  meter.Set(34, 0, 0, 0, DisplayRecord(false, 7, 3, {1, 2, 3, 1, 2, 3, 1, 2, 0, 1}));
  EXPECT_FLOAT_EQ(ReadMeterDisplayFormat(499).KI, 2.5f);
  EXPECT_FLOAT_EQ(ReadMeterDisplayFormat(323).KI, 7);
  EXPECT_FLOAT_EQ(ReadMeterDisplayFormat(500).KU, 3);
  meter.Set(34, 0, 0, 0, QByteArray(17, '\0'));
  EXPECT_THROW(ReadMeterDisplayFormat(600), Exception);

  TDisplayFormat f;
  f.KI = 2.5f;
  f.KU = 10;
  WriteMeterDisplayFormat(500, f);
  WriteMeterDisplayFormat(600, f);
  WriteMeterDisplayFormat(324, f);
  ASSERT_EQ(meter.writes.size(), 3u);
  EXPECT_EQ(meter.writes[0].param, 34);
  EXPECT_EQ(meter.writes[0].timeout, 8000);
  EXPECT_EQ(meter.writes[0].data.left(4), QByteArray("\2\0\0\0", 4));
  EXPECT_EQ(meter.writes[1].timeout, 0);
  EXPECT_EQ(meter.writes[2].param, 52);
  EXPECT_EQ(meter.writes[2].data.size(), 18);
}

}  // namespace
