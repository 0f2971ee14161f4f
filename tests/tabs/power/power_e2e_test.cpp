// The power tab against the test meter: one Read in-process through Device (the request log),
// then as users run it unattended, a command-line macro whose files are compared with tables
// written by hand.
#include "device.h"
#include "frame_power_3.h"
#include "ini_file.h"
#include "meter_tab_test.h"
#include "metersim.h"
#include "prompter.h"
#include "qstring_print.h"
#include "scripted_prompter.h"
#include "tab_macro.h"

#include "advanced_string_grid.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace macro_run;

class PowerEndToEnd : public TMeterTabTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartMeter(POWER_FIXTURES "/power.meter"));
    Ini().WriteInteger(QStringLiteral("power"), QStringLiteral("tarifs"), 1);
  }
};

TEST_F(PowerEndToEnd, OneReadAsTheMeterSeesIt) {
  auto* frame = new TFramePower_3(&sheet);
  const size_t before = sim.Requests().size();
  frame->Read();
  EXPECT_TRUE(prompter.boxes.empty());
  // Clock check, release date, period, version, display format, the minute; the averages; the
  // maxima month by month until the meter has no older month (status 3 at tariff 0).
  QStringList expected{"3/32 0 0 0", "3/15 0 0 0", "3/19 0 0 0", "3/41 0 0 0", "3/20 0 0 0",
                       "3/52 0 0 0", "3/32 0 0 0", "3/6 0 0 0",  "3/6 255 0 0"};
  for (int i = 0; i < 11; ++i) expected << QStringLiteral("3/5 %1 0 0").arg((256 - i) % 256);
  for (int k : {0, 255, 254})
    for (int t : {0, 1}) expected << QStringLiteral("3/7 %1 %2 1").arg(k).arg(t);
  expected << "3/7 253 0 1";
  EXPECT_EQ(RequestLog(before), expected);
  // The meter clock stood at 09:59:30: the intervals start at 57 and go back past the hour.
  EXPECT_EQ(frame->asgAveragePower->Cell(3, 0), "3 мин от 57");
  EXPECT_EQ(frame->asgAveragePower->Cell(13, 0), "3 мин от 27");
  EXPECT_EQ(frame->asgAveragePower->Cell(1, 1), "30.000");
  EXPECT_EQ(frame->asgAveragePower->Cell(2, 6), "4.000");
  EXPECT_EQ(frame->asgMaxPower->RowCount(), 7);
}

TEST_F(PowerEndToEnd, RefusedFirstMonthLeavesNoRowOfTheEarlierRead) {
  auto* frame = new TFramePower_3(&sheet);
  frame->Read();
  ASSERT_EQ(frame->asgMaxPower->Cell(0, 1), "Март/2026");
  sim.SetAnswer(3, 7, {0, 0, 1}, {}, 5);
  frame->Read();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Предупреждение");
  EXPECT_EQ(prompter.boxes[0].text,
            "В счетчике отсутствуют данные об\n'Максимальная активная импорт (P+) мощность (кВт)'");
  EXPECT_EQ(frame->asgMaxPower->RowCount(), 2);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(frame->asgMaxPower->Cell(c, 1), QString()) << c;
}

TEST_F(PowerEndToEnd, DemoMeterServesEveryDirectionAndTariff) {
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/demo.meter", &error)) << error;
  sim.SetClockSource([] { return PcNow; });
  auto* frame = new TFramePower_3(&sheet);
  frame->cbTarifs->setCurrentIndex(8);
  for (int d = 0; d < 4; ++d) {
    frame->cbDirect->setCurrentIndex(d);
    frame->Read();
    EXPECT_TRUE(prompter.boxes.empty()) << d;
    // March 2026 back past the release date (10 February 2023): 39 months of nine tariffs.
    EXPECT_EQ(frame->asgMaxPower->RowCount(), 1 + 39 * 9) << d;
    EXPECT_FALSE(frame->asgAveragePower->Cell(13, 4).isEmpty()) << d;
  }
}

TEST(PowerMacro, ReadSaveExportAndPrintFromACommandLineMacro) {
  TTabMacroRun m;
  const QStringList lines{"SelectPage(Мощность)", "Read", "SaveToFile(" + m.text + ")", "SaveToXLS(" + m.xls + ")",
                     "PrintTable"};
  ASSERT_TRUE(m.Run(POWER_FIXTURES "/power.meter", QStringLiteral("[power]\r\ntarifs=1\r\n"), lines));
  EXPECT_EQ(m.run.exitCode, 0) << m.run.boxes.toStdString();
  EXPECT_FALSE(m.run.boxes.contains(QStringLiteral("Ошибка:"))) << m.run.boxes.toStdString();
  EXPECT_FALSE(m.run.boxes.contains(QStringLiteral("Предупреждение:"))) << m.run.boxes.toStdString();
  EXPECT_EQ(Normalized(m.text), Blanked(ReadUtf8(QStringLiteral(POWER_EXPECTED "/power_POW.txt"))));
  EXPECT_EQ(WorkbookCells(m.Workbook(), {"A1", "A8", "A9", "D9", "E11"}),
            "Максимальная активная импорт (P+) мощность (кВт)\nМесяц\nМарт/2026\n23:45 - 00:15\n60.000\n");
  const QString printed = PdfText(m.pdf);
  EXPECT_TRUE(printed.contains(QStringLiteral("Максимальная активная импорт (P+) мощность (кВт)"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Февраль/2026"))) << printed.toStdString();
}

}  // namespace
