// As a user runs it: a command-line macro against the test meter selects the energy tab and the
// error archive, reads them and saves their tables; the files are compared with tables written
// by hand (the date of writing and the month labels follow today's date).
#include "macro_run.h"
#include "metersim.h"
#include "qstring_print.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace macro_run;

TEST(TabsMacro, EnergyAndErrorArchiveFromACommandLineMacro) {
  QTemporaryDir dir;
  metersim::MeterSim sim;
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(TABS_FIXTURES "/tabs.meter", &error)) << error;
  const uint16_t port = sim.StartTcp();
  ASSERT_NE(port, 0);

  WriteTcpConnection(dir.path(), port);
  WriteAnsi(dir.filePath("velmar.cfg"), QStringLiteral("[energy]\r\ndirect=4\r\ntarifs=2\r\ngroup=5\r\n"));
  const QString energy = dir.filePath("energy.txt"), xls = dir.filePath("energy.xls"), arhiv = dir.filePath("arhiv.txt");
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                         {"// energy, then the error archive", "SelectPage(Энергия)", "Read",
                          "SaveToFile(" + energy + ")", "SaveToXLS(" + xls + ")", "SelectPage(Архив 2)",
                          "Read", "SaveToFile(" + arhiv + ")"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_FALSE(run.boxes.contains(QStringLiteral("Ошибка:"))) << run.boxes.toStdString();

  // Monthly increments from this month back: the fixture holds five months.
  QString expected = ReadUtf8(QStringLiteral(TABS_EXPECTED "/energy_ENE.txt"));
  const QStringList handMonths{"03-2026", "02-2026", "01-2026", "12-2025", "11-2025"};
  const QDate today = QDate::currentDate();
  for (int i = 0; i < handMonths.size(); ++i)
    expected.replace("за " + handMonths[i], "за " + today.addMonths(-i).toString("MM-yyyy"));
  EXPECT_EQ(Normalized(energy), Blanked(expected));
  EXPECT_EQ(Normalized(arhiv), Blanked(ReadUtf8(QStringLiteral(TABS_EXPECTED "/arhiv_ARS.txt"))));

  QString workbook = xls;
  if (!QFile::exists(workbook)) workbook += QLatin1Char('x');
  ASSERT_TRUE(QFile::exists(workbook));
  EXPECT_EQ(WorkbookCells(workbook, {"B4", "A8", "B9", "D13"}), "20014455  \nДата\n35000000.000\n0.000\n");
}

}  // namespace
