// The load profile tab reads from the test meter through Device over TCP (blocks) and over a
// PLC modem line whose frames are too small for blocks, reshapes the profile without meter
// traffic, and saves, exports and prints it.
#include "advanced_string_grid.h"
#include "berlin_time.h"
#include "clock.h"
#include "codepage.h"
#include "device.h"
#include "frame_srez_3.h"
#include "ini_file.h"
#include "macro_run.h"
#include "meter_clock.h"
#include "meter_tab_test.h"
#include "metersim.h"
#include "profile.h"
#include "prompter.h"
#include "qstring_print.h"
#include "scripted_prompter.h"
#include "srez_chart.h"

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

const QDate Day(2026, 3, 14);

using Rows = std::vector<QStringList>;

Rows TableRows(const TAdvancedStringGrid* t) {
  Rows out;
  for (int r = 0; r < t->RowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < t->ColCount(); ++c) row << t->Cell(c, r);
    out.push_back(row);
  }
  return out;
}

QString ReadFile(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return QString::fromUtf8(f.readAll());
}

void ShowOnlyActivePlus(TFrameSrez_3* f);

class SrezEndToEnd : public TMeterTabTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartMeter(SREZ_FIXTURES "/profile.meter"));
    // 20 s ahead: both clocks in the same half hour.
    sim.SetClockSource([] { return PcNow.addSecs(20); });
    MeterType = QStringLiteral("TEST-3PH 5(10)A ");
    MeterSerial = QStringLiteral("20014455  ");
    MeterUserNumber = QStringLiteral("00000042");
  }
  void TearDown() override {
    MeterType.clear();
    MeterSerial.clear();
    MeterUserNumber.clear();
    TMeterTabTest::TearDown();
  }
  // The fixture with more lines at its end.
  void Load(const QString& extra = QString()) {
    std::string error;
    const QString text = ReadFile(QStringLiteral(SREZ_FIXTURES "/profile.meter")) + extra;
    ASSERT_TRUE(sim.LoadFixtureText(text.toStdString(), &error)) << error;
  }
  void ConnectTcp() { Device.Connect(QStringLiteral("XPort[1](127.0.0.1,%1,400,0,2000)").arg(port)); }
  // A PLC modem on COM7, mapped to the test meter's pseudo-terminal: frames of 50 bytes.
  void ConnectPlc() {
    if (sim.PtyPath().empty()) {
      const std::string tty = sim.StartPty();
      TIniFile ini = Ini();
      ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM7"), QString::fromStdString(tty));
    }
    Device.Connect(QStringLiteral("PLCModem[1](7,,,,,300)"));
  }
  // The PC's clock and the meter's (20 s ahead) at another time.
  void SetNow(const QDateTime& now) {
    clock.FNow = now;
    sim.SetClockSource([now] { return now.addSecs(20); });
  }
  TFrameSrez_3* NewFrame() {
    auto* f = new TFrameSrez_3(&sheet);
    f->resize(900, 700);
    return f;
  }
  // A frame on screen at 1000×700 whose chart shows A+ alone.
  TFrameSrez_3* NewActivePlusChart() {
    TFrameSrez_3* f = NewFrame();
    ShowOnlyActivePlus(f);
    sheet.resize(1000, 700);
    f->resize(1000, 700);
    sheet.show();
    return f;
  }
  // The range as the user sets it: a stop date in the past ends at 23:59:59.
  static void SetRange(TFrameSrez_3* f, QTime start, QTime stop) {
    f->dtpStartDate->setDate(Day);
    f->dtpStartTime->setTime(start);
    f->dtpStopDate->setDate(Day);
    f->dtpStopTime->setTime(stop);
  }
  static void SetDays(TFrameSrez_3* f, const QDate& first, const QDate& last) {
    f->dtpStartDate->setDate(first);
    f->dtpStartDateChange();
    f->dtpStopDate->setDate(last);
    f->dtpStopDateChange();
  }
  static void SetWholeDay(TFrameSrez_3* f) { SetDays(f, Day, Day); }
  std::vector<metersim::RequestRecord> Slices(uint8_t param) const {
    std::vector<metersim::RequestRecord> out;
    for (const auto& r : sim.Requests())
      if (r.command == 3 && r.parameter == param) out.push_back(r);
    return out;
  }
  static std::vector<int> Slots(const std::vector<metersim::RequestRecord>& requests) {
    std::vector<int> out;
    for (const auto& r : requests) out.push_back(r.Index(2));
    return out;
  }
};

TEST_F(SrezEndToEnd, DayOfHalfHoursOverTcpInBlocksOfSix) {
  TFrameSrez_3* f = NewFrame();
  SetWholeDay(f);
  EXPECT_EQ(f->dtpStopTime->time().second(), 59);
  f->Read();
  EXPECT_TRUE(prompter.boxes.empty());
  const auto blocks = Slices(40);
  EXPECT_EQ(Slots(blocks), (std::vector<int>{0, 6, 12, 18, 24, 30, 36, 42}));
  EXPECT_EQ(blocks[0].Index(0), 3);
  EXPECT_EQ(blocks[0].Index(1), 14);
  EXPECT_TRUE(Slices(36).empty());

  const Rows rows = TableRows(f->SrezTbl);
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(rows[0], (QStringList{"Дата", "Время", "Активная ±", "Реактивная ±", "Активная +", "Активная -",
                                  "Реактивная +", "Реактивная -"}));
  EXPECT_EQ(rows[1], (QStringList{"14-03-26", "00:00 - 00:30", "0.134", "0.038", "0.134", "0.000", "0.033", "0.005"}));
  EXPECT_EQ(rows[48][1], "23:30 - 00:00");
  EXPECT_EQ(rows[49], QStringList(8));
  EXPECT_EQ(rows[50][0], "Сумма:");
  EXPECT_EQ(f->lbHeader->text(), "Срезы энергии(кВт·ч,квар·ч)");
  // Each series: stairs through the 48 slices and down to 0 at the stop.
  const auto points = f->SeriesForPplus->upperSeries()->points();
  ASSERT_EQ(points.size(), 2 * 48 + 1);
  EXPECT_EQ(points.back(), QPointF(double(MeterWallClock(Day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch()), 0));
}

// The meter's clock has all 48 half hours of every day; Berlin's skips 02:00-03:00 on 29 March
// and has it twice on 25 October.
TEST_F(SrezEndToEnd, ClockChangeDaysHaveEveryHalfHourOnce) {
  const TBerlinTime berlin;
  for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    SetNow(QDateTime(day.addDays(1), QTime(10, 0)));
    TFrameSrez_3* f = NewFrame();
    SetDays(f, day, day);
    const size_t before = sim.RequestCount();
    f->Read();
    EXPECT_TRUE(prompter.boxes.empty());
    QStringList blocks;
    for (int slot = 0; slot < 48; slot += 6)
      blocks << QStringLiteral("3/40 %1 %2 %3").arg(day.month()).arg(day.day()).arg(slot);
    EXPECT_EQ(RequestLog(before).filter(QRegularExpression("^3/(36|40) ")), blocks);

    const Rows rows = TableRows(f->SrezTbl);
    ASSERT_EQ(rows.size(), 51u);
    int64_t sum = 0;
    for (int slot = 0; slot < 48; ++slot) {
      const QTime start = QTime(0, 0).addSecs(1800 * slot);
      EXPECT_EQ(rows[size_t(slot) + 1][1], start.toString("hh:mm") + " - " + start.addSecs(1800).toString("hh:mm"));
      sum += metersim::ProfileSliceCounts(MeterWallClock(day, start)).aPlus;
    }
    EXPECT_EQ(rows[50][0], "Сумма:");
    EXPECT_EQ(rows[50][4], FormatFixed(double(sum) * 0.001, 3));

    // The stairs go forward only, one day long.
    const auto points = f->SeriesForPplus->upperSeries()->points();
    ASSERT_EQ(points.size(), 2 * 48 + 1);
    for (int i = 1; i < points.size(); ++i) EXPECT_LE(points[i - 1].x(), points[i].x()) << i;
    EXPECT_EQ(points.back().x() - points.front().x(), 24 * 3600 * 1000.0);
  }
}

// The archive's longest profile, two months of half hours (2,976 slices), with one damaged
// slice: blocks around it, and its zero in the table, in the chart's series and on screen.
TEST_F(SrezEndToEnd, TwoMonthsWithOneDamagedSliceShowItEverywhere) {
  SetNow(QDateTime(QDate(2026, 9, 1), QTime(0, 0, 10)));
  sim.SetAnswer(3, 40, {8, 10, 24}, {}, 5);
  sim.SetAnswer(3, 36, {8, 10, 29}, {}, 5);
  TFrameSrez_3* f = NewFrame();
  SetDays(f, QDate(2026, 7, 1), QDate(2026, 8, 31));
  const size_t before = sim.RequestCount();
  f->Read();
  EXPECT_TRUE(prompter.boxes.empty());
  ASSERT_EQ(f->Profile().SliceCount(), 62 * 48);

  const QStringList slices = RequestLog(before).filter(QRegularExpression("^3/(36|40) "));
  EXPECT_EQ(slices.filter("3/40 ").size(), 62 * 8);
  const qsizetype at = slices.indexOf("3/40 8 10 24");
  ASSERT_GE(at, 0);
  EXPECT_EQ(slices.mid(at - 1, 9), (QStringList{"3/40 8 10 18", "3/40 8 10 24", "3/36 8 10 24", "3/36 8 10 25",
                                                "3/36 8 10 26", "3/36 8 10 27", "3/36 8 10 28", "3/36 8 10 29",
                                                "3/40 8 10 30"}));
  EXPECT_EQ(slices.filter("3/36 ").size(), 6);

  const int damaged = (31 + 9) * 48 + 29;  // 10 August, 14:30
  EXPECT_EQ(f->SrezTbl->Cell(0, damaged + 1), "10-08-26");
  EXPECT_EQ(f->SrezTbl->Cell(1, damaged + 1), "14:30 - 15:00");
  EXPECT_EQ(f->SrezTbl->Cell(4, damaged + 1), FormatFixed(0, 3));
  EXPECT_NE(f->SrezTbl->Cell(4, damaged), FormatFixed(0, 3));

  const double x0 = double(MeterWallClock(QDate(2026, 8, 10), QTime(14, 30)).toMSecsSinceEpoch());
  const double x1 = x0 + 1800 * 1000;
  const auto points = f->SeriesForPplus->upperSeries()->points();
  EXPECT_EQ(points.size(), 2 * 62 * 48 + 1);
  EXPECT_TRUE(points.contains(QPointF(x0, 0)));
  EXPECT_TRUE(points.contains(QPointF(x1, 0)));

  // On a chart wide enough for two pixels a slice, half way up its neighbours the slice's
  // column shows the background between columns of the series' colour.
  for (int i = 0; i < SrezSeriesCount; ++i)
    if (i != 2 && f->DirectionBox(i)->isChecked()) f->DirectionBox(i)->click();
  sheet.resize(6400, 800);
  f->resize(6400, 800);
  sheet.show();
  QApplication::processEvents();
  QChart* chart = f->SrezChart->chart();
  const double half = double(f->Profile().Count(damaged - 1, 2)) * f->Display().Scale / 2;
  auto pixel = [&](double x) {
    const QPointF scene = chart->mapToScene(chart->mapToPosition(QPointF(x, half), f->SeriesForPplus));
    return f->SrezChart->mapFromScene(scene);
  };
  const QImage image = f->SrezChart->viewport()->grab().toImage();
  const QRgb fill = f->SeriesForPplus->color().rgb();
  const int y = pixel(x0).y();
  auto unfilled = [&](double from, double to) {
    int n = 0;
    for (int px = pixel(from).x(); px <= pixel(to).x(); ++px) n += image.pixel(px, y) != fill;
    return n;
  };
  const double slice = 1800 * 1000;
  EXPECT_EQ(unfilled(x0 - 4 * slice, x0 - slice), 0);
  EXPECT_GE(unfilled(x0 - slice / 2, x1 + slice / 2), 1);
  EXPECT_EQ(unfilled(x1 + slice, x1 + 4 * slice), 0);
}

// The first page of a PDF as pdftoppm draws it at 50 dpi.
QImage PdfPageImage(const QString& pdf) {
  QProcess p;
  const QString stem = pdf + QStringLiteral(".page");
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                       QStringLiteral("-singlefile"), pdf, stem});
  EXPECT_TRUE(p.waitForFinished(30000));
  return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Where the chart's axes put a value of the A+ series, in the chart view's viewport.
QPoint ChartPixel(TFrameSrez_3* f, double x, double y) {
  QChart* chart = f->SrezChart->chart();
  return f->SrezChart->mapFromScene(chart->mapToScene(chart->mapToPosition(QPointF(x, y), f->SeriesForPplus)));
}

void ShowOnlyActivePlus(TFrameSrez_3* f) {
  for (int i = 0; i < SrezSeriesCount; ++i)
    if (f->DirectionBox(i)->isChecked() != (f->DirectionBox(i) == f->cbActivP)) f->DirectionBox(i)->click();
}

// Every slice of A+ inside the plot, as a stair in the grabbed chart: in the middle of its
// half hour the series' colour fills the column up to the slice's value and not above; a zero
// slice leaves the column empty at half its neighbours' height. Returns how many were seen.
int CheckStairs(TFrameSrez_3* f, const QImage& image) {
  const TSrezProfile& p = f->Profile();
  const QRgb fill = f->SeriesForPplus->color().rgb();
  QChart* chart = f->SrezChart->chart();
  const QRect plot(f->SrezChart->mapFromScene(chart->mapToScene(chart->plotArea().topLeft())),
                   f->SrezChart->mapFromScene(chart->mapToScene(chart->plotArea().bottomRight())));
  int seen = 0;
  for (int i = 0; i < p.SliceCount(); ++i) {
    const double x = double(p.MSecs(i)) + 900 * 1000;
    const double value = double(p.Count(i, 2)) * f->Display().Scale;
    const QPoint at = ChartPixel(f, x, value);
    if (at.x() < plot.left() + 2 || at.x() > plot.right() - 2) continue;
    ++seen;
    SCOPED_TRACE(QDateTime::fromMSecsSinceEpoch(p.MSecs(i), Qt::UTC).toString("dd-MM hh:mm").toStdString());
    if (value > 0) {
      EXPECT_EQ(image.pixel(at.x(), at.y() + 3), fill);
      EXPECT_EQ(image.pixel(at.x(), plot.bottom() - 2), fill);
      EXPECT_NE(image.pixel(at.x(), at.y() - 3), fill);
    } else {
      const double neighbour = double(p.Count(i > 0 ? i - 1 : i + 1, 2)) * f->Display().Scale;
      EXPECT_NE(image.pixel(ChartPixel(f, x, neighbour / 2)), fill);
    }
  }
  return seen;
}

// A day with one damaged half hour (status 5, read as zeros) on a chart of ordinary width:
// every half hour a stair of its own height, the damaged one a dip to zero, and the legend
// in the series' colour.
TEST_F(SrezEndToEnd, ChartShowsEveryHalfHourAsAStairAndTheDamagedOneAsADip) {
  sim.SetAnswer(3, 40, {3, 14, 24}, {}, 5);
  sim.SetAnswer(3, 36, {3, 14, 27}, {}, 5);
  TFrameSrez_3* f = NewActivePlusChart();
  SetWholeDay(f);
  f->Read();
  ASSERT_EQ(f->Profile().SliceCount(), 48);
  ASSERT_EQ(f->Profile().Count(27, 2), 0);
  ASSERT_GT(f->Profile().Count(26, 2), 0);
  QApplication::processEvents();
  const QImage image = f->SrezChart->viewport()->grab().toImage();
  EXPECT_EQ(CheckStairs(f, image), 48);

  const QRgb fill = f->SeriesForPplus->color().rgb();
  const int below = ChartPixel(f, double(f->Profile().MSecs(0)), 0).y() + 40;
  int legend = 0;
  for (int y = below; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) legend += image.pixel(x, y) == fill;
  EXPECT_GE(legend, 20);
}

// The drawn picture is kept while nothing changes and follows a new read, a new size and a pan.
TEST_F(SrezEndToEnd, ChartPictureFollowsDataSizeAndPan) {
  TFrameSrez_3* f = NewActivePlusChart();
  SetRange(f, QTime(0, 0), QTime(12, 0));
  f->Read();
  QApplication::processEvents();
  auto grab = [&] { return f->SrezChart->viewport()->grab().toImage(); };
  EXPECT_EQ(CheckStairs(f, grab()), 24);
  const int renders = f->StairsItem()->RenderCount();
  grab();
  EXPECT_EQ(f->StairsItem()->RenderCount(), renders);

  // The chart draws what its series hold: slice 3 dropped to zero there, axes untouched.
  QList<QPointF> points = f->SeriesForPplus->upperSeries()->points();
  const double x3 = points[6].x() + 900 * 1000, half = points[6].y() / 2;
  points[6].setY(0);
  points[7].setY(0);
  f->SeriesForPplus->upperSeries()->replace(points);
  const QRgb fill = f->SeriesForPplus->color().rgb();
  EXPECT_NE(grab().pixel(ChartPixel(f, x3, half)), fill);
  EXPECT_EQ(grab().pixel(ChartPixel(f, x3 - 1800 * 1000, half)), fill);

  SetRange(f, QTime(12, 0), QTime(23, 59, 59));
  f->Read();
  QApplication::processEvents();
  EXPECT_EQ(CheckStairs(f, grab()), 24);

  f->resize(700, 500);
  sheet.resize(700, 500);
  QApplication::processEvents();
  EXPECT_EQ(CheckStairs(f, grab()), 24);

  f->SrezChart->chart()->scroll(f->SrezChart->chart()->plotArea().width() / 2, 0);
  QApplication::processEvents();
  const int seen = CheckStairs(f, grab());
  EXPECT_GE(seen, 10);
  EXPECT_LE(seen, 14);
  EXPECT_GT(f->StairsItem()->RenderCount(), renders + 2);
}

// On a screen of two device pixels per pixel the chart is painted from its kept picture too,
// at the screen's density.
TEST_F(SrezEndToEnd, ChartOnAHighDensityScreenIsPaintedFromItsPicture) {
  TFrameSrez_3* f = NewActivePlusChart();
  SetRange(f, QTime(0, 0), QTime(12, 0));
  f->Read();
  QApplication::processEvents();
  QWidget* viewport = f->SrezChart->viewport();
  auto paint = [&] {
    QImage dense(viewport->size() * 2, QImage::Format_ARGB32_Premultiplied);
    dense.setDevicePixelRatio(2);
    dense.fill(Qt::white);
    QPainter painter(&dense);
    viewport->render(&painter);
    painter.end();
    return dense;
  };
  const int renders = f->StairsItem()->RenderCount();
  const QImage dense = paint();
  paint();
  EXPECT_EQ(f->StairsItem()->RenderCount(), renders + 1);
  // Every other device pixel: the picture at the viewport's own size.
  QImage sampled(viewport->size(), QImage::Format_RGB32);
  for (int y = 0; y < sampled.height(); ++y)
    for (int x = 0; x < sampled.width(); ++x) sampled.setPixel(x, y, dense.pixel(2 * x + 1, 2 * y + 1));
  EXPECT_EQ(CheckStairs(f, sampled), 24);
}

TEST_F(SrezEndToEnd, CompactFifteenMinuteDayInBlocksOf24) {
  sim.SetRead(41, {0x00, 0x0A, 0x00, 0x01});
  TFrameSrez_3* f = NewFrame();
  SetWholeDay(f);
  f->Read();
  const auto blocks = Slices(40);
  EXPECT_EQ(Slots(blocks), (std::vector<int>{0, 24, 48, 72}));
  EXPECT_EQ(blocks[0].Index(0), 0x83);
  EXPECT_EQ(f->Setup().Period, 15);
  EXPECT_TRUE(f->Setup().Compact);
  const Rows rows = TableRows(f->SrezTbl);
  ASSERT_EQ(rows.size(), 99u);
  // 10:15: only A+ counts in compact form.
  EXPECT_EQ(rows[42], (QStringList{"14-03-26", "10:15 - 10:30", "0.396", "0.000", "0.396", "0.000", "0.000", "0.000"}));
  EXPECT_EQ(rows[96][1], "23:45 - 00:00");
}

TEST_F(SrezEndToEnd, SmallFramesReadSinglesAndBothLinksShowTheSameDamagedSlice) {
  Load(QStringLiteral("profile damaged 10:00\n"));
  TFrameSrez_3* f = NewFrame();
  SetRange(f, QTime(6, 0), QTime(15, 0));
  const size_t before = sim.RequestCount();
  f->Read();
  // The block holding 10:00 is damaged: its slices one by one, then blocks again.
  const QStringList slices = RequestLog(before).filter(QRegularExpression("^3/(36|40) "));
  EXPECT_EQ(slices, (QStringList{"3/40 3 14 12", "3/40 3 14 18", "3/36 3 14 18", "3/36 3 14 19", "3/36 3 14 20",
                                 "3/36 3 14 21", "3/36 3 14 22", "3/36 3 14 23", "3/40 3 14 24"}));
  const Rows overTcp = TableRows(f->SrezTbl);
  ASSERT_EQ(overTcp.size(), 21u);
  EXPECT_EQ(overTcp[9], (QStringList{"14-03-26", "10:00 - 10:30", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000"}));

  sim.ClearRequests();
  ConnectPlc();
  EXPECT_EQ(Device.GetMaxFrameSize(), 50);
  f->Read();
  EXPECT_TRUE(Slices(40).empty());
  EXPECT_EQ(Slices(36).size(), 18u);
  EXPECT_EQ(TableRows(f->SrezTbl), overTcp);
}

TEST_F(SrezEndToEnd, BlockRefusedWithStatus2SwitchesToSinglesAtThatSlice) {
  sim.SetAnswer(3, 40, {3, 14, 12}, {}, 2);
  TFrameSrez_3* f = NewFrame();
  SetWholeDay(f);
  f->Read();
  EXPECT_EQ(Slots(Slices(40)), (std::vector<int>{0, 6, 12}));
  const auto singles = Slots(Slices(36));
  ASSERT_EQ(singles.size(), 36u);
  EXPECT_EQ(singles.front(), 12);
  EXPECT_EQ(singles.back(), 47);
  EXPECT_EQ(f->SrezTbl->RowCount(), 51);
}

TEST_F(SrezEndToEnd, LinkFailureKeepsThePartialProfileWithoutSummaryRows) {
  sim.SetAnswer(3, 40, {3, 14, 12}, {}, 2);
  metersim::Fault silent(metersim::FaultKind::Silence);
  silent.parameter = 36;
  sim.SetFault(silent);
  TFrameSrez_3* f = NewFrame();
  SetWholeDay(f);
  EXPECT_THROW(f->Read(), std::exception);
  const Rows partial = TableRows(f->SrezTbl);
  ASSERT_EQ(partial.size(), 13u);
  EXPECT_EQ(partial[12][1], "05:30 - 06:00");
  EXPECT_FALSE(f->Profile().Closed());

  // Power: the same rows, each value doubled, still no summary rows.
  f->rgKind->findChildren<QRadioButton*>()[1]->click();
  const Rows power = TableRows(f->SrezTbl);
  ASSERT_EQ(power.size(), 13u);
  EXPECT_EQ(power[12][1], "05:30 - 06:00");
  EXPECT_EQ(partial[12][4], "0.168");
  EXPECT_EQ(power[12][4], "0.3360");
}

TEST_F(SrezEndToEnd, ReshapingSendsNothingAndMatchesAFreshRead) {
  TFrameSrez_3* f = NewFrame();
  SetWholeDay(f);
  f->Read();
  const size_t requests = sim.RequestCount();

  f->rgKind->findChildren<QRadioButton*>()[1]->click();  // power
  EXPECT_EQ(f->FFilePrefix, "S_P");
  EXPECT_EQ(f->lbHeader->text(), "'Срезы' мощности(кВт,квар)");
  EXPECT_EQ(f->SrezTbl->Cell(0, 50), "Максимум");
  EXPECT_EQ(f->SrezTbl->Cell(0, 52), "Время макс.");
  // 18:30 - 19:00 holds the day's largest A+: 538 Wh, 1.076 kW on average.
  EXPECT_EQ(f->SrezTbl->Cell(4, 50), "1.0760");
  EXPECT_EQ(f->SrezTbl->Cell(4, 51), "14-03-26");
  EXPECT_EQ(f->SrezTbl->Cell(4, 52), "18:30 - 19:00");
  f->cbFormat->click();  // own unit and format
  f->cbMsur->setCurrentIndex(0);
  f->cbFrmt->setCurrentIndex(1);
  f->rgKindClick();
  f->cbActivPM->click();
  f->cbReactivM->click();
  EXPECT_EQ(sim.RequestCount(), requests);
  const Rows reshaped = TableRows(f->SrezTbl);
  EXPECT_EQ(reshaped[1], (QStringList{"14-03-26", "00:00 - 00:30", "76.0", "268.0", "0.0", "66.0"}));

  TFrameSrez_3* fresh = NewFrame();
  fresh->rgKind->findChildren<QRadioButton*>()[1]->click();
  fresh->cbFormat->click();
  fresh->cbMsur->setCurrentIndex(0);
  fresh->cbFrmt->setCurrentIndex(1);
  fresh->cbActivPM->click();
  fresh->cbReactivM->click();
  SetWholeDay(fresh);
  fresh->Read();
  EXPECT_EQ(TableRows(fresh->SrezTbl), reshaped);
}

TEST_F(SrezEndToEnd, SavedTextWorkbookAndPrintedChartAndTable) {
  TFrameSrez_3* f = NewFrame();
  sheet.resize(900, 700);
  sheet.show();
  SetRange(f, QTime(10, 0), QTime(13, 0));
  f->Read();
  EXPECT_EQ(Slots(Slices(40)), (std::vector<int>{20}));

  const QString text = dir.filePath(QStringLiteral("srez.txt"));
  f->SaveToFile(text);
  EXPECT_EQ(macro_run::Normalized(text), macro_run::Blanked(ReadFile(QStringLiteral(SREZ_EXPECTED "/srez_S_E.txt"))));

  const QString xls = dir.filePath(QStringLiteral("srez.xls"));
  f->SaveToXLS(xls);
  EXPECT_EQ(macro_run::WorkbookCells(xls, {"A1", "A8", "A9", "B9", "C10", "H14", "A16", "C16"}),
            QStringLiteral("Срезы энергии(кВт·ч,квар·ч)\nДата\n14-03-26\n10:00 - 10:30\n0.398\n0.005\nСумма:\n2.376\n"));

  const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
  qputenv("VELMAR_PRINT_PDF", pdf.toUtf8());
  f->PrintChart();
  QString printed = macro_run::PdfText(pdf);
  EXPECT_TRUE(printed.contains(QStringLiteral("Срезы энергии(кВт·ч,квар·ч)"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Реактивная ±"))) << printed.toStdString();
  // The printed page shows the areas, not only the legend's marks of their colours.
  const QImage page = PdfPageImage(pdf);
  auto painted = [&](const QColor& colour) {
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) n += page.pixel(x, y) == colour.rgb();
    return n;
  };
  EXPECT_GE(painted(f->SeriesForPplus->color()), 2000);
  EXPECT_GE(painted(f->SeriesForQplus->color()), 500);
  f->PrintTable();
  printed = macro_run::PdfText(pdf);
  EXPECT_TRUE(printed.contains(QStringLiteral("12:30 - 13:00"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Сумма:"))) << printed.toStdString();
  qunsetenv("VELMAR_PRINT_PDF");
}

TEST_F(SrezEndToEnd, MeterKindWithoutArchiveShowsItsError) {
  sim.SetRead(0, {0x03, 0x01});
  TFrameSrez_3* f = NewFrame();
  SetWholeDay(f);
  f->Read();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Ошибка");
  EXPECT_EQ(prompter.boxes[0].text, "Этот тип электросчетчика не имеет архива срезов !");
  EXPECT_TRUE(Slices(41).empty());
}

TEST_F(SrezEndToEnd, DemoMeterServesTodaysProfile) {
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/demo.meter", &error)) << error;
  sim.SetClockSource([] { return PcNow; });
  TFrameSrez_3* f = NewFrame();
  f->Read();  // today from 00:00 to the current half hour
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_EQ(f->SrezTbl->RowCount(), 1 + 20 + 2);
  EXPECT_FALSE(Slices(36).empty());  // a damaged slice turns the read to singles
}

}  // namespace
