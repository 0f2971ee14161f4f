// The power tab's Read against a meter in memory: requests, layouts, titles and refusals.
#include "power_read.h"

#include "clock.h"
#include "clock_check.h"
#include "fake_meter.h"
#include "power_core.h"
#include "qstring_print.h"

#include <gtest/gtest.h>


namespace {

using Request = std::tuple<int, int, int, int>;

// Expected numbers are written with a point and changed to the separator the display uses, so the
// comparisons hold under either setting.
QString Sep(QString text) { return text.replace(QLatin1Char('.'), DisplayDecimalSeparator()); }

// Keeps the time-outs the read passes.
class TTimedMeter : public TFakeMeter {
 public:
  std::vector<int> timeouts;
  TMeterAnswer ReadParamEx(uint8_t p, uint8_t a, uint8_t b, uint8_t c, int timeout) override {
    // Stored before the call is passed on, so a request that ends in an exception still leaves its
    // time-out here.
    timeouts.push_back(timeout);
    return TFakeMeter::ReadParamEx(p, a, b, c, timeout);
  }
};

// Cells are kept by row, then column, while the interface passes the column first. Resizing keeps
// the texts that still fit, so a test can plant an old text and see whether the read clears it.
class TTestGrid : public TReadGrid {
 public:
  std::vector<QStringList> cells;
  int cols;
  TTestGrid(int c, int r) : cells(r, QStringList(c)), cols(c) {}
  int ColCount() const override { return cols; }
  void SetColCount(int c) override {
    cols = c;
    for (auto& row : cells) row.resize(c);
  }
  int RowCount() const override { return int(cells.size()); }
  void SetRowCount(int r) override { cells.resize(r, QStringList(cols)); }
  // Indexes are not checked here: the grid must have been given its size before a cell is written.
  void SetCell(int c, int r, const QString& t) override { cells[r][c] = t; }
};

class TTestView : public TPowerView {
 public:
  TTestGrid average{5, 7}, maximum{5, 2};
  QString header, averageHeader;
  int layouts = 0;
  bool longLayout = false;
  TReadGrid& Average() override { return average; }
  TReadGrid& Maximum() override { return maximum; }
  void SetHeader(const QString& t) override { header = t; }
  void SetAverageHeader(const QString& t) override { averageHeader = t; }
  void SetAverageLongLayout(bool l) override {
    longLayout = l;
    // Counts the calls, so a test can tell a layout that was never set from one set to short.
    ++layouts;
  }
};

// The meter's clock is set 20 seconds behind this, at 10:00:40, which keeps both on the same day
// and gives minute 0 for the three-minute titles.
const QDateTime PcNow(QDate(2026, 3, 15), QTime(10, 1, 0));

class PowerRead : public ::testing::Test {
 protected:
  platform::FakeClock clock{PcNow};
  TTimedMeter meter;
  TTestView view;
  TPowerState state;
  TValueSettings choices;

  void SetUp() override {
    meter.Set(32, 0, 0, 0, MeterTime(PcNow.addSecs(-20)));
    meter.Set(15, 0, 0, 0, ArhivBytes(PcNow, 0, 0));
    // The release date bounds the walk back through the months: from March 2026 it ends after
    // four.
    meter.Set(19, 0, 0, 0, MeterTime(QDateTime(QDate(2026, 1, 10), QTime(0, 0))));
    // The length is given because the bytes are zeros, at which a plain C string would end. A 2 in
    // the second byte selects 15 minutes, zero 30.
    meter.Set(41, 0, 0, 0, QByteArray("\0\0", 2));
    meter.version = 400;
    // KI 2, KU 10, power in kW with three decimals.
    meter.Set(52, 0, 0, 0, DisplayRecord(true, 2, 10, {1, 3, 9, 1, 3, 0, 0, 1, 0, 2}));
    meter.SetAny(6, F32({1000, 500, 250, 0}));
    meter.SetAny(5, F32({100, 0, 50, 25}));
    // Each month and tariff gets this same answer, so a row's month title comes from the request
    // and its date and time from these bytes.
    meter.SetAny(7, MeterTime(QDateTime(QDate(2026, 3, 4), QTime(23, 45))) + F32({1500}));
    choices.Tarifs = 1;
  }
  // The view and the state outlive a call, so a second Read in one test starts from what the first
  // one left behind.
  TPowerOutcome Read() { return ReadPowerTables(meter, choices, view, state); }
  std::vector<Request> Requests(int param) const {
    std::vector<Request> out;
    for (const auto& k : meter.log)
      if (std::get<0>(k) == param) out.push_back(k);
    return out;
  }
};

TEST_F(PowerRead, LongLayoutRequestsAndTitles) {
  ASSERT_EQ(Read(), TPowerOutcome::Done);
  // Clock check, release date, period, format, minute, then the averages and the maxima.
  const std::vector<Request> head(meter.log.begin(), meter.log.begin() + 6);
  // Parameter 32 comes twice: first for the clock check, then for the minute that the three-minute
  // titles start from.
  EXPECT_EQ(head, (std::vector<Request>{{32, 0, 0, 0}, {15, 0, 0, 0}, {19, 0, 0, 0}, {41, 0, 0, 0}, {52, 0, 0, 0},
                                        {32, 0, 0, 0}}));
  // Thirteen requests: two of parameter 6, then eleven of parameter 5 with the index stepping back
  // from 0 through 255 to 246, that is 0 to -10 in one byte.
  std::vector<Request> averages(meter.log.begin() + 6, meter.log.begin() + 19);
  EXPECT_EQ(averages.front(), Request(6, 0, 0, 0));
  EXPECT_EQ(averages[1], Request(6, 255, 0, 0));
  EXPECT_EQ(averages[2], Request(5, 0, 0, 0));
  EXPECT_EQ(averages.back(), Request(5, 246, 0, 0));
  // Months back to the release date (10 January): March, February, January, December.
  const auto maxima = Requests(7);
  // Four months with two tariffs each. The month goes back as a byte, so 253 is three months ago,
  // and the tariff changes fastest.
  ASSERT_EQ(maxima.size(), 8u);
  EXPECT_EQ(maxima[0], Request(7, 0, 0, 1));
  EXPECT_EQ(maxima[1], Request(7, 0, 1, 1));
  EXPECT_EQ(maxima[7], Request(7, 253, 1, 1));
  // 6 requests before the tables, 13 averages and 8 maxima: nothing else was asked.
  EXPECT_EQ(meter.log.size(), 27u);

  EXPECT_TRUE(view.longLayout);
  EXPECT_EQ(view.average.cols, 14);
  EXPECT_EQ(view.average.cells[0][1], "Тек.30 мин");
  EXPECT_EQ(view.average.cells[0][2], "Пред.30 мин");
  EXPECT_EQ(view.average.cells[0][3], "3 мин от 0");  // meter clock at 10:00:40
  // Ten steps of three minutes back from minute 0 cross the hour and reach minute 30.
  EXPECT_EQ(view.average.cells[0][13], "3 мин от 30");
  // P+ 1000 W × 20 ÷ 1000, and the sums in the last two rows.
  QStringList column;
  for (int r = 1; r <= 6; ++r) column << view.average.cells[r][1];
  EXPECT_EQ(column, QStringList({Sep("20.000"), Sep("10.000"), Sep("5.000"), Sep("0.000"), Sep("30.000"), Sep("5.000")}));
  EXPECT_EQ(view.header, "Максимальные получасовые значения мощности (кВт)");
  EXPECT_EQ(view.averageHeader, "Усредненные значения мощности (кВт,квар)");
  ASSERT_EQ(view.maximum.RowCount(), 9);
  // The slot's end is its start plus the period, so it may pass midnight: 23:45 + 30 minutes is
  // 00:15. The value is 1500 × 20 ÷ 1000.
  EXPECT_EQ(view.maximum.cells[2], QStringList({"Март/2026", "A", "04-03-26", "23:45 - 00:15", Sep("30.000")}));
  for (int timeout : meter.timeouts) EXPECT_EQ(timeout, 0);
}

TEST_F(PowerRead, FifteenMinutePeriodAndNoPeriodParameter) {
  meter.Set(41, 0, 0, 0, QByteArray("\0\x02", 2));
  Read();
  EXPECT_EQ(view.average.cells[0][1], "Тек.15 мин");
  EXPECT_EQ(view.average.cells[0][2], "Пред.15 мин");
  EXPECT_TRUE(view.header.startsWith("Максимальные 15-ти минутные значения мощности"));
  EXPECT_EQ(view.maximum.cells[1][3], "23:45 - 00:00");
  EXPECT_EQ(state.Period, 15);

  // Status 2 falls back to 30 minutes, although the state still held 15 from the read before.
  // Status 4 is passed on as an exception.
  meter.Refuse(41, 0, 0, 0, 2);
  EXPECT_EQ(Read(), TPowerOutcome::Done);
  EXPECT_EQ(state.Period, 30);
  meter.Refuse(41, 0, 0, 0, 4);
  EXPECT_THROW(Read(), TDeviceException);
}

TEST_F(PowerRead, ShortLayoutAfterTheLongOne) {
  Read();
  meter.version = 323;
  meter.Set(34, 0, 0, 0, DisplayRecord(false, 2, 10, {1, 3, 9, 1, 3, 0, 0, 1, 0, 2}));
  // The log keeps growing over both reads, so the counts below start at the second one.
  const size_t before = meter.log.size();
  Read();
  EXPECT_FALSE(view.longLayout);
  EXPECT_EQ(view.average.cols, 5);
  EXPECT_EQ(view.average.cells[0][3], "Тек.3 мин");
  EXPECT_EQ(view.average.cells[0][4], "Пред.3 мин");
  int averages = 0, clock = 0;
  for (size_t i = before; i < meter.log.size(); ++i) {
    averages += std::get<0>(meter.log[i]) == 5 || std::get<0>(meter.log[i]) == 6;
    clock += std::get<0>(meter.log[i]) == 32;
  }
  EXPECT_EQ(averages, 4);
  EXPECT_EQ(clock, 1);  // no second clock read for the minute
}

TEST_F(PowerRead, LongOperationsOfVersions500To599) {
  meter.version = 550;
  meter.Set(34, 0, 0, 0, DisplayRecord(false, 2, 10, {1, 3, 9, 1, 3, 0, 0, 1, 0, 2}));
  Read();
  // 13 average requests wait 8000 ms, the maxima the port's own time.
  ASSERT_EQ(meter.timeouts.size(), meter.log.size());
  for (size_t i = 0; i < meter.log.size(); ++i) {
    const int p = std::get<0>(meter.log[i]);
    EXPECT_EQ(meter.timeouts[i], p == 5 || p == 6 ? 8000 : 0) << i;
  }
}

TEST_F(PowerRead, DirectionIsTheThirdIndexByte) {
  choices.Direct = 3;
  choices.Tarifs = 0;
  Read();
  // A Direct of 3 is sent as 4, and the title changes to the reactive unit.
  for (const auto& r : Requests(7)) EXPECT_EQ(std::get<3>(r), 4);
  EXPECT_EQ(view.header, "Максимальные получасовые значения мощности (квар)");
  EXPECT_FALSE(view.average.cells[6][1].isEmpty());
}

TEST_F(PowerRead, DamagedFirstMonthWarnsAndLeavesNoEarlierRow) {
  view.maximum.SetRowCount(4);
  view.maximum.cells[1] = QStringList({"Май/2020", "Всего", "01-05-20", "10:00 - 10:30", "9"});
  view.average.cells[1][1] = "old";
  meter.Refuse(7, 0, 0, 1, 5);
  EXPECT_EQ(Read(), TPowerOutcome::NoData);
  // Only the heading and one blank row remain, while the averages, read before the maxima, keep
  // their new values.
  ASSERT_EQ(view.maximum.RowCount(), 2);
  EXPECT_EQ(view.maximum.cells[1], QStringList(5));
  EXPECT_EQ(view.average.cells[1][1], Sep("20.000"));
}

TEST_F(PowerRead, RefusalsOfTheMaxima) {
  meter.Refuse(7, 255, 0, 1, 5);  // a later month: quiet end
  EXPECT_EQ(Read(), TPowerOutcome::Done);
  // The heading and March's two tariff rows; the refused February adds none.
  EXPECT_EQ(view.maximum.RowCount(), 3);

  meter.Refuse(7, 255, 0, 1, 3);  // no older month
  EXPECT_EQ(Read(), TPowerOutcome::Done);
  EXPECT_EQ(view.maximum.RowCount(), 3);

  const struct {
    int tariff, code;
  } passed[] = {{1, 3}, {0, 2}, {1, 2}, {0, 4}};
  // The refusal of the earlier month is taken away, so that each case below meets only its own.
  meter.answers.erase({7, 255, 0, 1});
  for (const auto& c : passed) {
    meter.Refuse(7, 0, c.tariff, 1, c.code);
    try {
      Read();
      // Reached only when Read returns normally, which would mean that the refusal was swallowed.
      ADD_FAILURE() << c.tariff << " " << c.code;
    } catch (const TDeviceException& e) {
      EXPECT_EQ(e.Code, c.code);
    }
    meter.answers.erase({7, 0, c.tariff, 1});
  }
}

TEST_F(PowerRead, FailedAverageStopsBeforeTheMaxima) {
  view.average.cells[3][2] = "old";
  meter.Refuse(6, 255, 0, 0, 4);
  EXPECT_THROW(Read(), TDeviceException);
  EXPECT_EQ(Requests(7).size(), 0u);
  // The old text is gone although this column's own request failed, so the cells are not left
  // showing an earlier read.
  EXPECT_EQ(view.average.cells[3][2], QString());
  EXPECT_EQ(view.maximum.RowCount(), 2);
}

TEST_F(PowerRead, ClockOnAnotherDayStopsBeforeAnythingChanges) {
  meter.Set(32, 0, 0, 0, MeterTime(PcNow.addDays(1)));
  view.header = "old";
  EXPECT_EQ(Read(), TPowerOutcome::ClockMismatch);
  EXPECT_EQ(clock.FSlept, 5000);
  // The release date was not asked for either: the mismatch ends the read before the requests that
  // follow the clock check.
  EXPECT_EQ(meter.Count(19), 0);
  EXPECT_EQ(view.header, "old");
  EXPECT_EQ(view.layouts, 0);
}

TEST_F(PowerRead, OwnUnitAndFormat) {
  choices.Fect = false;
  choices.Koef = false;
  choices.Msur = 0;
  choices.Frmt = 1;
  Read();
  // Without the KI × KU factor of 20 and in plain watts the meter's 1000 stays 1000, shown with
  // the one decimal that Frmt 1 asks for.
  EXPECT_EQ(view.average.cells[1][1], Sep("1000.0"));
  EXPECT_EQ(view.averageHeader, "Усредненные значения мощности (Вт,вар)");
}

}  // namespace
