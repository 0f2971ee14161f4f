// The energy and error-archive tabs read from the test meter over TCP through Device, then
// save their tables; the files are compared with tables written by hand.
#include "clock.h"
#include "codepage.h"
#include "device.h"
#include "frame_arhiv.h"
#include "frame_energy_3.h"
#include "ini_file.h"
#include "meter_tab_test.h"
#include "prompter.h"
#include "qstring_print.h"
#include "scripted_prompter.h"

#include "advanced_string_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The expected tables are UTF-8 with LF line ends, so they compare directly with what ReadSaved
// returns. A missing file fails the test here and reads as an empty string.
QString ReadExpected(const QString& name) {
  QFile f(QStringLiteral(TABS_EXPECTED "/") + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  return QString::fromUtf8(f.readAll());
}

// The saved file as text with LF line ends; every line must have ended in CR LF.
QString ReadSaved(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  const QByteArray bytes = f.readAll();
  // Each CR LF holds one LF, so equal counts leave no bare LF: "a\r\nb\n" would count 2 against 1.
  EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
  return platform::FromAnsi(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

class TabsEndToEnd : public TMeterTabTest {
 protected:
  // A fatal failure inside StartMeter only leaves that function; the wrapper ends SetUp as well,
  // so the lines below don't run without a meter. The three Meter strings are globals, not fixture
  // members, and TearDown clears them so that the next test doesn't inherit them.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartMeter(TABS_FIXTURES "/tabs.meter"));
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
  // Call this before building the frame: the tab takes its settings when constructed. The values
  // are combo box positions, and tarifs n gives n + 2 grid columns: the date, the total and n
  // tariffs.
  void WriteEnergySettings(int direct, int tarifs, int group) {
    TIniFile ini = Ini();
    ini.WriteInteger(QStringLiteral("energy"), QStringLiteral("direct"), direct);
    ini.WriteInteger(QStringLiteral("energy"), QStringLiteral("tarifs"), tarifs);
    ini.WriteInteger(QStringLiteral("energy"), QStringLiteral("group"), group);
  }
  // Counts the requests of command 3 for one parameter; the tests also use it for the clock (32)
  // and the error archive (15). The comparison adds 1 or 0.
  int EnergyRequests(uint8_t param) const {
    int n = 0;
    for (const auto& r : sim.Requests()) n += r.command == 3 && r.parameter == param;
    return n;
  }
};

TEST_F(TabsEndToEnd, EnergyMonthlyIncrementsSavedAsTextAndWorkbook) {
  // Direction 4 and group 5 select the title checked below, active total by monthly increment. Two
  // tariffs make three value columns, B to D in the workbook.
  WriteEnergySettings(4, 2, 5);
  auto* frame = new TFrameEnergy_3(&sheet);
  sheet.resize(800, 500);
  frame->resize(800, 500);
  frame->Read();
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_EQ(EnergyRequests(3), 15);  // five months back to the release date, three columns each

  const QString text = dir.filePath(QStringLiteral("energy.txt"));
  frame->SaveToFile(text);
  // The third letter follows the direction: ENG with the default direction 0, ENE with direction
  // 4.
  EXPECT_EQ(frame->FFilePrefix, "ENE");
  EXPECT_EQ(ReadSaved(text), ReadExpected(QStringLiteral("energy_ENE.txt")));

  const QString xls = dir.filePath(QStringLiteral("energy.xlsx"));
  frame->SaveToXLS(xls);
  QProcess py;
  // A separate library reads the workbook back. Rows 9 to 13 are the five months, so A9 and B9
  // start the first and D13 ends the last. The three decimals show that the cells hold text: a
  // number would print as 35000000 or 35000000.0.
  py.start(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1])['Отчет']\n"
                           "print(ws['A1'].value);print(ws['A9'].value, ws['B9'].value, ws['D13'].value)"),
            xls});
  ASSERT_TRUE(py.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()),
            "Энергия(кВт·ч)  активная общая (E±) приращение за месяц\nза 03-2026 35000000.000 0.000\n");
}

TEST_F(TabsEndToEnd, EnergyDamagedFirstRowWarnsAndClearsThePreviousRow) {
  WriteEnergySettings(0, 2, 5);
  auto* frame = new TFrameEnergy_3(&sheet);
  frame->Read();
  // The title row and five months. This full table must be there first, or the check for cleared
  // cells at the end would prove nothing.
  EXPECT_EQ(frame->adEnergyGrid->RowCount(), 6);
  EXPECT_FALSE(frame->adEnergyGrid->Cell(1, 1).isEmpty());

  frame->cbGroupEnergy->setCurrentIndex(0);  // since reset: status 5 on the first request
  frame->Read();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Предупреждение");
  EXPECT_EQ(prompter.boxes[0].text,
            "В счетчике отсутствуют данные об\n'Энергия(кВт·ч)  активная импорт (E+) всего от сброса'");
  // The title row and one blank row remain. Four columns are checked because tarifs is 2.
  EXPECT_EQ(frame->adEnergyGrid->RowCount(), 2);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(frame->adEnergyGrid->Cell(c, 1), QString()) << c;
}

TEST_F(TabsEndToEnd, EnergyClockOnAnotherDayStopsWithAnError) {
  sim.SetClockSource([] { return PcNow.addDays(1); });
  WriteEnergySettings(0, 0, 5);
  auto* frame = new TFrameEnergy_3(&sheet);
  frame->Read();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Ошибка");
  EXPECT_EQ(prompter.boxes[0].text,
            "Для правильной интерпретации энергии, дата PC и электросчетчика должны совпадать");
  EXPECT_EQ(clock.FSlept, 5000);
  // The clock is requested twice and the test clock counts 5000 of sleep before the tab gives up.
  // No energy request follows, so no value is shown under a wrong date.
  EXPECT_EQ(EnergyRequests(32), 2);
  EXPECT_EQ(EnergyRequests(3), 0);
}

TEST_F(TabsEndToEnd, ErrorArchiveSavedAsText) {
  auto* frame = new TFrameArhivState_3(&sheet);
  frame->resize(900, 600);
  frame->Read();
  // One request for each of the archive's 33 records.
  EXPECT_EQ(EnergyRequests(15), 33);
  const QString text = dir.filePath(QStringLiteral("arhiv.txt"));
  frame->SaveToFile(text);
  EXPECT_EQ(ReadSaved(text), ReadExpected(QStringLiteral("arhiv_ARS.txt")));
}

TEST_F(TabsEndToEnd, ArchiveOfAnotherMeterKindWarnsAndReadsOn) {
  // Set before Read, which checks the meter kind. The mismatch only warns: the 33 record requests
  // still go out.
  sim.SetRead(0, {3, 0});
  TFrameArhivState_3 f(&sheet);
  f.Read();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text,
            "Эта программа предназначена для работы с 3-х фазными счетчиками\nВозможна неправильная "
            "интерпретация данных !");
  EXPECT_EQ(EnergyRequests(15), 33);
}

TEST_F(TabsEndToEnd, TablesPrintWithTheirTitles) {
  const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
  qputenv("VELMAR_PRINT_PDF", pdf.toUtf8());
  WriteEnergySettings(4, 2, 5);
  TFrameEnergy_3 energy(&sheet);
  sheet.resize(900, 600);
  energy.resize(900, 600);
  sheet.show();  // a tab prints as the user sees it: shown in its sheet
  QApplication::processEvents();
  energy.Read();
  energy.PrintTable();
  // Runs pdftotext afresh at each call, because the second PrintTable writes to the same PDF path.
  // The final "-" sends the text to standard output.
  auto text = [&] {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
  };
  QString printed = text();
  EXPECT_TRUE(printed.contains(QStringLiteral("активная общая (E±) приращение за месяц"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("35000000.000"))) << printed.toStdString();

  TFrameArhivState_3 arhiv(&sheet);
  arhiv.Read();
  arhiv.PrintTable();
  printed = text();
  EXPECT_TRUE(printed.contains(QStringLiteral("Архив ошибок"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("14-03-26 21:05:33"))) << printed.toStdString();
  // The environment belongs to the whole process; left set, it would point later tests at a file
  // in this test's temporary folder.
  qunsetenv("VELMAR_PRINT_PDF");
}

TEST_F(TabsEndToEnd, DemoMeterServesEveryTabRequest) {
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/demo.meter", &error)) << error;
  // The meter's date must equal the PC's, or the energy tab stops with an error before it reads a
  // value.
  sim.SetClockSource([] { return PcNow; });
  for (int group = 0; group < 7; ++group) {
    // Direction and group advance together, from (0, 0) to (6, 6). With four tariffs the grid has
    // six columns, so column 5, checked below, is the last.
    WriteEnergySettings(group % 8, 4, group);
    // Destroyed at the end of each pass. A tab writes its settings when it goes, so it must be
    // gone before the next pass writes new ones.
    auto frame = std::make_unique<TFrameEnergy_3>(&sheet);
    frame->Read();
    // The message is evaluated only when the check fails, so boxes[0] isn't touched while the list
    // is empty.
    EXPECT_TRUE(prompter.boxes.empty()) << group << " " << prompter.boxes[0].text.toStdString();
    EXPECT_GE(frame->adEnergyGrid->RowCount(), 2) << group;
    EXPECT_FALSE(frame->adEnergyGrid->Cell(5, 1).isEmpty()) << group;
  }
  TFrameArhivPhases_3 phases(&sheet);
  TFrameArhivState_3 state(&sheet);
  TFrameArhivCorrect_3 correct(&sheet);
  for (TFrameArhiv* f : std::initializer_list<TFrameArhiv*>{&phases, &state, &correct}) {
    f->Read();
    // Index 32 is the last of the 33 records, so a non-zero value there shows that the read
    // reached the end.
    EXPECT_NE(f->RecordSet(0)[32].Time[5], 0) << f->Param();
  }
  EXPECT_EQ(phases.dgEvents->columnCount(), 7);  // version 4.10
}

}  // namespace
