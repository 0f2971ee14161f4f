// The load profile tab reads from the test meter through Device over TCP (blocks) and over a
// PLC modem line whose frames are too small for blocks, reshapes the profile without meter
// traffic, and saves, exports and prints it.
#include "advanced_string_grid.h"
#include "clock.h"
#include "codepage.h"
#include "device.h"
#include "frame_srez_3.h"
#include "ini_file.h"
#include "macro_run.h"
#include "metersim.h"
#include "prompter.h"
#include "qstring_print.h"
#include "scripted_prompter.h"

#include <QAreaSeries>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

const QDateTime PcNow(QDate(2026, 3, 15), QTime(10, 0, 0));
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

class SrezEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    sim.SetClockSource([] { return PcNow.addSecs(20); });
    Load();
    port = sim.StartTcp();
    ASSERT_NE(port, 0);
    ConnectTcp();
    MeterType = QStringLiteral("TEST-3PH 5(10)A ");
    MeterSerial = QStringLiteral("20014455  ");
    MeterUserNumber = QStringLiteral("00000042");
  }
  void TearDown() override {
    Device.Disconnect();
    sim.Stop();
    MeterType.clear();
    MeterSerial.clear();
    MeterUserNumber.clear();
    qDeleteAll(sheet.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    qunsetenv("VELMAR_PROGRAM_DIR");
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
      TIniFile ini(dir.filePath(QStringLiteral("velmar.cfg")));
      ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM7"), QString::fromStdString(tty));
    }
    Device.Connect(QStringLiteral("PLCModem[1](7,,,,,300)"));
  }
  TFrameSrez_3* NewFrame() {
    auto* f = new TFrameSrez_3(&sheet);
    f->resize(900, 700);
    return f;
  }
  // The range as the user sets it: a stop date in the past ends at 23:59:59.
  static void SetRange(TFrameSrez_3* f, QTime start, QTime stop) {
    f->dtpStartDate->setDate(Day);
    f->dtpStartTime->setTime(start);
    f->dtpStopDate->setDate(Day);
    f->dtpStopTime->setTime(stop);
  }
  static void SetWholeDay(TFrameSrez_3* f) {
    f->dtpStartDate->setDate(Day);
    f->dtpStartDateChange();
    f->dtpStopDate->setDate(Day);
    f->dtpStopDateChange();
  }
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

  QTemporaryDir dir;
  platform::FakeClock clock{PcNow};
  platform::ScriptedPrompter prompter;
  metersim::MeterSim sim;
  uint16_t port = 0;
  QWidget sheet;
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
  EXPECT_EQ(points.back(), QPointF(double(QDateTime(Day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch()), 0));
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
  SetRange(f, QTime(6, 0), QTime(12, 0));
  f->Read();
  // The block holding 10:00 is damaged: singles from that block's first slice on.
  EXPECT_EQ(Slots(Slices(40)), (std::vector<int>{12, 18}));
  EXPECT_EQ(Slots(Slices(36)), (std::vector<int>{18, 19, 20, 21, 22, 23}));
  const Rows overTcp = TableRows(f->SrezTbl);
  ASSERT_EQ(overTcp.size(), 15u);
  EXPECT_EQ(overTcp[9], (QStringList{"14-03-26", "10:00 - 10:30", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000"}));

  sim.ClearRequests();
  ConnectPlc();
  EXPECT_EQ(Device.GetMaxFrameSize(), 50);
  f->Read();
  EXPECT_TRUE(Slices(40).empty());
  EXPECT_EQ(Slices(36).size(), 12u);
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
