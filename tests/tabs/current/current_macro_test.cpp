// As users run it: a command-line macro reads the current values from the test meter, saves and
// prints the grid, shows the diagram page and prints the chart.
#include "current_values_meter.h"
#include "macro_run.h"
#include "metersim.h"
#include "qstring_print.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace macro_run;

// Runs the program twice against one simulated meter. The connection settings must be in the
// directory before the first run, because the program finds the meter through them.
TEST(CurrentMacro, ReadSavePrintTableAndChart) {
  QTemporaryDir dir;
  metersim::MeterSim sim;
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureText("serial 20014455\naddress 1\n" + CurrentValuesMeter(), &error)) << error;
  const uint16_t port = sim.StartTcp();
  ASSERT_NE(port, 0);
  WriteTcpConnection(dir.path(), port);
  const QString table = dir.filePath("cur.txt"), tablePdf = dir.filePath("table.pdf"), chartPdf = dir.filePath("chart.pdf");

  // The environment variable sends the print output to a PDF, whose text is then searched; the
  // saved grid is compared with a stored file after both sides have been normalised.
  Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                        {"SelectPage(Основные)", "Read", "SaveToFile(" + table + ")", "PrintTable", "SelectTab(Диаграмма)"},
                        {"VELMAR_PRINT_PDF=" + tablePdf});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.toStdString();
  EXPECT_EQ(Normalized(table), Blanked(ReadUtf8(QStringLiteral(CURRENT_EXPECTED "/current_CUR.txt"))));
  const QString printed = PdfText(tablePdf);
  EXPECT_TRUE(printed.contains(QStringLiteral("Текущие параметры электросчетчика")));
  EXPECT_TRUE(printed.contains(QStringLiteral("50.020 Гц")));

  // This is a new run, so it starts with an empty trend. Each Read adds one point, and two of them
  // give the chart a line to draw.
  run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), {"SelectPage(Основные)", "Read", "Read", "PrintChart"},
                 {"VELMAR_PRINT_PDF=" + chartPdf});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_TRUE(PdfText(chartPdf).contains(QStringLiteral("Мощность активная суммарная")));
}

}  // namespace
