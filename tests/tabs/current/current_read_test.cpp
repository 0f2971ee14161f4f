// The current values tab against the test meter over TCP, in-process: the requests of one Read
// by version, the banner, the grid and the chart's first point.
#include "advanced_string_grid.h"
#include "berlin_time.h"
#include "device.h"
#include "frame_main_3.h"
#include "metersim.h"
#include "qstring_print.h"

#include <QComboBox>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

std::string Fixture(const char* version, const char* kind, const char* errorWord, const char* voltages) {
  return "serial 20014455\naddress 1\nversion " + std::string(version) + "\nread 0 = " + kind +
         "\nread 15 = dt:2026-01-02T03:04:05 " + errorWord + "\nread 14 = dt:2026-01-02T03:04:05 " + voltages +
         "\nread 33 = 00 05 01 03\nanswer 4 33 = 00 00 00 00 00\n"
         "read 52 = f32:1 f32:1 01 02 00 01 03 00 00 01 00 03\n"
         "read 34 = u32:1 u32:1 01 02 00 01 03 00 00 01 00 03\n"
         "read 10 = f32:230 f32:231 f32:229\nread 11 = f32:5 f32:4.5 f32:5.25\n"
         "read 8 = f32:3000 f32:1000 f32:900 f32:1100\nread 9 = f32:600 f32:200 f32:150 f32:250\n"
         "read 12 = f32:0.98 f32:-0.5 f32:0.97\nread 56 = f32:240.4 f32:119.6 f32:120.2\n"
         "read 13 = f32:50.02\nread 45 = f32:23.6\n";
}

class CurrentRead : public ::testing::Test {
 protected:
  void Start(const std::string& fixture) {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    sim = std::make_unique<metersim::MeterSim>();
    std::string error;
    ASSERT_TRUE(sim->LoadFixtureText(fixture, &error)) << error;
    const uint16_t port = sim->StartTcp();
    ASSERT_NE(port, 0);
    Device.Connect(QStringLiteral("XPort[1](127.0.0.1,%1,400,0,2000)").arg(port));
    frame = std::make_unique<TFrameMain_3>(nullptr);
  }
  void TearDown() override {
    frame.reset();
    Device.Disconnect();
    if (sim) sim->Stop();
  }
  QString Requests() {
    QStringList out;
    for (const auto& r : sim->Requests()) out << (r.command == 4 ? QStringLiteral("4:%1") : QStringLiteral("%1")).arg(r.parameter);
    return out.join(QLatin1Char(' '));
  }
  QString Row(int row) {
    QStringList cells;
    for (int c = 0; c < frame->asgMomentary->ColCount(); ++c) cells << frame->asgMomentary->Cell(c, row);
    return cells.join(QLatin1Char('|'));
  }

  QTemporaryDir dir;
  std::unique_ptr<metersim::MeterSim> sim;
  std::unique_ptr<TFrameMain_3> frame;
};

TEST_F(CurrentRead, RequestsAndGridByVersion) {
  const struct {
    const char* version;
    const char* requests;
    const char* phaseB;
    const char* total;
  } cases[] = {
      {"3.99", "32 15 14 4:33 20 33 0 52 10 11 8 9 12 13", "Фаза B|231.0 В|4.500 А|0.900 кВт|0.150 квар|-0.5000|",
       "Сумма|||3.000 кВт|0.600 квар||50.020 Гц"},
      {"4.10", "32 15 14 4:33 20 33 0 52 10 11 8 9 12 56 13",
       "Фаза B|231.0 В|4.500 А|0.900 кВт|0.150 квар|-0.5000|120°|", "Сумма|||3.000 кВт|0.600 квар|||50.020 Гц"},
      {"5.20", "32 15 14 4:33 20 33 0 34 10 11 8", "Фаза B|231.0 В|4.500 А|0.900 кВт|||",
       "Сумма|||3.000 кВт|||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    Start(Fixture(c.version, "01 01", "00 00", "07 00"));
    frame->Read();
    EXPECT_EQ(Requests(), QString::fromLatin1(c.requests));
    EXPECT_EQ(Row(2), QString::fromUtf8(c.phaseB));
    EXPECT_EQ(Row(4), QString::fromUtf8(c.total));
    EXPECT_EQ(frame->LabelForError->height(), 0);
    // The first point of "active power total" sets the axis around it: 0.01 % of it, but at
    // least one step of its format (3.000 kW).
    EXPECT_EQ(frame->Trend().Points(3).size(), 1u);
    EXPECT_NEAR(frame->Trend().AxisMin(), 3 - 0.001, 1e-6);
    EXPECT_NEAR(frame->Trend().AxisMax(), 3 + 0.001, 1e-6);
    EXPECT_EQ(frame->leKwadrant->text(), QString::fromLatin1(QString::fromLatin1(c.version) == "5.20" ? "" : "P+,Q+"));
    EXPECT_EQ(frame->leTarif->text(), "A C ");
    TearDown();
  }
}

TEST_F(CurrentRead, BannerFromErrorWordAndWiring) {
  Start(Fixture("4.10", "01 01", "02 01", "05 00"));  // clock and DSP exchange errors, B missing
  frame->resize(900, 600);
  frame->Read();
  EXPECT_EQ(frame->LabelForError->text(), "Нет напряжения по фазе 'B'. Сбой часов. Ошибка обмена с DSP. ");
  EXPECT_GT(frame->LabelForError->height(), 0);
  EXPECT_FALSE(Requests().contains(QStringLiteral("4:33")));  // no extended status without all voltages
  TearDown();

  Start(Fixture("4.10", "01 01", "00 00", "07 00") + "answer 4 33 = 00 00 00 00 09\n");  // sequence, fault A
  frame->Read();
  EXPECT_EQ(frame->LabelForError->text(), "Неправильное чередование фаз. Ошибка подключения по фазе 'A'.  ");
}

TEST_F(CurrentRead, AMeterOfAnotherKindStopsAfterTheStatus) {
  Start(Fixture("4.10", "03 01", "00 00", "07 00"));
  EXPECT_THROW(frame->Read(), Exception);
  EXPECT_EQ(Requests(), "32 15 14 4:33 20 33 0");
  EXPECT_EQ(frame->leKwadrant->text(), "P+,Q+");
}

TEST_F(CurrentRead, ChartTypeChangeRestartsTheSeriesAndFiveHundredAddsNoPowerFactors) {
  Start(Fixture("5.20", "01 01", "00 00", "07 00"));
  frame->Read();
  frame->Read();
  EXPECT_EQ(frame->Trend().Points(3).size(), 2u);
  frame->cbChartType->setCurrentIndex(1);  // currents
  frame->Read();
  EXPECT_EQ(frame->Trend().Points(0).size(), 1u);
  EXPECT_TRUE(frame->Trend().Points(3).empty());
  frame->cbChartType->setCurrentIndex(4);  // power factors: not read from this meter
  frame->Read();
  EXPECT_TRUE(frame->Trend().Points(0).empty());
}

TEST_F(CurrentRead, ATrendStartingAtZeroShowsOnItsOwnScaleWithDistinctLabels) {
  std::string fixture = Fixture("4.10", "01 01", "00 00", "07 00");
  const std::string powers = "read 8 = f32:3000 f32:1000 f32:900 f32:1100";
  fixture.replace(fixture.find(powers), powers.size(), "read 8 = f32:0 f32:0 f32:0 f32:0");
  Start(fixture);
  const auto labels = [this] {
    QValueAxis* axis = frame->AxisY();
    const QString format = axis->labelFormat();
    QStringList out;
    for (int i = 0; i < axis->tickCount(); ++i)
      out << QString::asprintf(format.toLatin1().constData(),
                               axis->min() + i * (axis->max() - axis->min()) / (axis->tickCount() - 1));
    return out;
  };
  frame->Read();
  frame->Read();
  EXPECT_NEAR(frame->AxisY()->min(), -0.001, 1e-9);  // one step of "0.000 кВт" each way
  EXPECT_NEAR(frame->AxisY()->max(), 0.001, 1e-9);
  QStringList shown = labels();
  EXPECT_EQ(shown.removeDuplicates(), 0) << shown.join(' ').toStdString();

  sim->SetRead(8, {0, 0x80, 0xBB, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // 1500 W in all
  frame->Read();
  EXPECT_NEAR(frame->AxisY()->min(), 0, 1e-9);
  EXPECT_NEAR(frame->AxisY()->max(), 1.5, 1e-6);
  shown = labels();
  EXPECT_EQ(shown.removeDuplicates(), 0) << shown.join(' ').toStdString();
}

// The meter's clock is set back while the tab reads: the chart shows the ten minutes up to the
// newest reading, and the value axis spans the points dated in them, not those ahead of it.
TEST_F(CurrentRead, ValueAxisSpansOnlyThePointsOnScreenAfterTheClockIsSetBack) {
  Start(Fixture("4.10", "01 01", "00 00", "07 00"));
  std::atomic<qint64> meterNow{QDateTime(QDate(2027, 1, 15), QTime(12, 0)).toMSecsSinceEpoch()};
  sim->SetClockSource([&meterNow] { return QDateTime::fromMSecsSinceEpoch(meterNow); });
  const auto totalPower = [this](float watts) {
    metersim::Bytes data(16, 0);
    const float p[4] = {watts, 1000, 1000, 1000};
    std::memcpy(data.data(), p, sizeof p);
    sim->SetRead(8, data);
  };
  const auto readAt = [&](int hour, int minute) {
    meterNow = QDateTime(QDate(2027, 1, 15), QTime(hour, minute)).toMSecsSinceEpoch();
    frame->Read();
  };
  // The lowest and highest total on screen.
  const auto shown = [this] {
    const qint64 from = frame->AxisX()->min().toMSecsSinceEpoch(), to = frame->AxisX()->max().toMSecsSinceEpoch();
    double lo = 1e9, hi = -1e9;
    for (const QPointF& p : frame->Series()[3]->points())
      if (p.x() >= double(from) && p.x() <= double(to)) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
      }
    return std::make_pair(lo, hi);
  };

  totalPower(100000);  // 100 kW
  for (int m = 0; m <= 5; ++m) readAt(12, m);
  totalPower(5000);  // 5 kW from the correction on
  const struct {
    int hour, minute;
    double lo, hi;
  } readings[] = {{11, 58, 5, 5},      // 12:00..12:05 lie ahead of the newest reading
                  {11, 59, 5, 5},
                  {12, 1, 5, 100},     // 12:00 and 12:01 of before the correction are on screen again
                  {12, 16, 5, 5}};     // all of them have left it
  for (const auto& r : readings) {
    readAt(r.hour, r.minute);
    const auto [lo, hi] = shown();
    EXPECT_EQ(lo, r.lo) << r.hour << ":" << r.minute;
    EXPECT_EQ(hi, r.hi) << r.hour << ":" << r.minute;
    // The axis spans them, one step of "0.000" each way where they are all alike.
    const double pad = lo == hi ? 0.001 : 0;
    EXPECT_NEAR(frame->AxisY()->min(), lo - pad, 1e-9) << r.hour << ":" << r.minute;
    EXPECT_NEAR(frame->AxisY()->max(), hi + pad, 1e-9) << r.hour << ":" << r.minute;
  }
}

TEST_F(CurrentRead, TemperatureModeShowsWholeDegrees) {
  Start(Fixture("4.10", "01 01", "00 00", "07 00"));
  frame->leDateTimeMouseDown(Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
  frame->Read();
  EXPECT_EQ(frame->leDateTime->text(), "24");
  EXPECT_TRUE(Requests().contains(QStringLiteral(" 45 ")));
}

// The date box shows the meter's clock as it reads, in the hour a PC in Berlin skips too; the
// trend's time axis, labelled in the PC's time, ends at the meter's time of day where the PC's
// day has it (in the skipped hour no local label can).
TEST_F(CurrentRead, TheDateBoxShowsTheMetersClockWhateverThePcsZone) {
  const TBerlinTime berlin;
  const struct {
    QDateTime meter;
    const char* text;
    QTime axisEnd;  // null: only a valid end
  } cases[] = {
      {QDateTime(QDate(2026, 3, 29), QTime(2, 30, 15)), "29.03.2026 2:30:15", QTime()},
      {QDateTime(QDate(2026, 6, 1), QTime(12, 0, 5)), "01.06.2026 12:00:05", QTime(12, 0, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Start(Fixture("4.10", "01 01", "00 00", "07 00"));
    sim->SetClockSource([&c] { return c.meter; });
    frame->Read();
    EXPECT_EQ(frame->leDateTime->text(), c.text);
    ASSERT_TRUE(frame->AxisX()->max().isValid());
    if (c.axisEnd.isValid()) EXPECT_EQ(frame->AxisX()->max().time(), c.axisEnd);
    TearDown();
  }
}

}  // namespace
