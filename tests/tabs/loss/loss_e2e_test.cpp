// The losses tab against the test meter: one Read in-process through Device (the request log
// and the refusal texts), then a command-line macro whose files are compared with a table
// written by hand.
#include "device.h"
#include "frame_loss.h"
#include "ini_file.h"
#include "meter_tab_test.h"
#include "metersim.h"
#include "prompter.h"
#include "qstring_print.h"
#include "scripted_prompter.h"
#include "tab_macro.h"

#include "advanced_string_grid.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace macro_run;

class LossEndToEnd : public TMeterTabTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartMeter(LOSS_FIXTURES "/loss.meter"));
    TIniFile ini = Ini();
    ini.WriteBool(QStringLiteral("loss"), QStringLiteral("kiku"), true);
    ini.WriteInteger(QStringLiteral("loss"), QStringLiteral("msur"), 1);
    ini.WriteInteger(QStringLiteral("loss"), QStringLiteral("frmt"), 3);
  }
};

TEST_F(LossEndToEnd, OneReadAsTheMeterSeesIt) {
  auto* frame = new TFrameLoss(&sheet);
  const size_t before = sim.Requests().size();
  frame->Read();
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_EQ(RequestLog(before), QStringList({"3/32 0 0 0", "3/15 0 0 0", "3/19 0 0 0", "3/20 0 0 0", "3/52 0 0 0",
                                      "3/64 0 0 0", "3/63 0 0 0", "3/63 255 0 0", "3/63 254 0 0"}));
  EXPECT_EQ(frame->adLossGrid->RowCount(), 3);
  EXPECT_EQ(frame->adLossGrid->Cell(0, 1), "за 2026");
  EXPECT_EQ(frame->adLossGrid->Cell(6, 1), "5965232354.167");
}

// The unit's factor applies to the sums already read: no request, and the same cells a Read in
// that unit gives.
TEST_F(LossEndToEnd, UnitChangeRescalesTheShownSumsWithoutAskingTheMeter) {
  auto* frame = new TFrameLoss(&sheet);
  frame->Read();
  ASSERT_EQ(frame->adLossGrid->Cell(1, 1), "1000.000");  // А·А·ч
  const struct {
    int Unit;
    const char* Header;
    const char* Ia2;
  } cases[] = {
      {0, "Потери I2,U2 (А·А·с, В·В·с)", "3600000.000"},
      {2, "Потери I2,U2 (кА·кА·с, кВ·кВ·с)", "3.600"},
      {3, "Потери I2,U2 (кА·кА·ч, кВ·кВ·ч)", "0.001"},
      {1, "Потери I2,U2 (А·А·ч, В·В·ч)", "1000.000"},
  };
  for (const auto& c : cases) {
    const size_t before = sim.Requests().size();
    frame->cbMsur->setCurrentIndex(c.Unit);
    EXPECT_EQ(RequestLog(before), QStringList()) << c.Unit;
    EXPECT_EQ(frame->lbHeader->text(), c.Header);
    EXPECT_EQ(frame->adLossGrid->Cell(1, 1), c.Ia2) << c.Unit;
    QStringList shown;
    for (int r = 0; r < frame->adLossGrid->RowCount(); ++r)
      for (int col = 0; col < 7; ++col) shown << frame->adLossGrid->Cell(col, r);
    frame->Read();
    QStringList read;
    for (int r = 0; r < frame->adLossGrid->RowCount(); ++r)
      for (int col = 0; col < 7; ++col) read << frame->adLossGrid->Cell(col, r);
    EXPECT_EQ(shown, read) << c.Unit;
  }
}

TEST_F(LossEndToEnd, RefusalsAndShortAnswers) {
  auto* frame = new TFrameLoss(&sheet);
  frame->Read();
  ASSERT_EQ(frame->adLossGrid->Cell(1, 1), "1000.000");

  // No daily sums: the box names the reason and no row of the yearly read stays.
  frame->cbGroupLoss->setCurrentIndex(2);
  frame->Read();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Ошибка");
  EXPECT_EQ(prompter.boxes[0].text, "Этот счетчик потери I2,U2 не учитывает !!!");
  EXPECT_EQ(frame->adLossGrid->RowCount(), 2);
  for (int c = 0; c < 7; ++c) EXPECT_EQ(frame->adLossGrid->Cell(c, 1), QString()) << c;

  // A damaged first year warns with the title.
  frame->cbGroupLoss->setCurrentIndex(0);
  sim.SetAnswer(3, 63, {0}, {}, 5);
  frame->Read();
  ASSERT_EQ(prompter.boxes.size(), 2u);
  EXPECT_EQ(prompter.boxes[1].caption, "Предупреждение");
  EXPECT_EQ(prompter.boxes[1].text,
            "В счетчике отсутствуют данные об\n'Потери I2,U2 (А·А·ч, В·В·ч) приращение за год'");

  // Monthly sums of 8 bytes: refused, not decoded from what the buffer held before.
  frame->cbGroupLoss->setCurrentIndex(1);
  try {
    frame->Read();
    ADD_FAILURE() << "a short answer was decoded";
  } catch (const Exception& e) {
    EXPECT_FALSE(dynamic_cast<const TDeviceException*>(&e));
  }
  EXPECT_EQ(frame->adLossGrid->Cell(1, 1), QString());
}

TEST_F(LossEndToEnd, DemoMeterServesEveryGroup) {
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/demo.meter", &error)) << error;
  sim.SetClockSource([] { return PcNow; });
  auto* frame = new TFrameLoss(&sheet);
  // From March 2026: four years the meter keeps, 39 months back past the release date (10 February
  // 2023), 31 days the meter keeps.
  const int rows[] = {5, 40, 32};
  for (int g = 0; g < 3; ++g) {
    frame->cbGroupLoss->setCurrentIndex(g);
    frame->Read();
    EXPECT_TRUE(prompter.boxes.empty()) << g;
    EXPECT_EQ(frame->adLossGrid->RowCount(), rows[g]) << g;
  }
}

TEST(LossMacro, ReadSaveExportAndPrintFromACommandLineMacro) {
  TTabMacroRun m;
  const QStringList lines{"SelectPage(Потери)", "Read", "SaveToFile(" + m.text + ")", "SaveToXLS(" + m.xls + ")",
                     "PrintTable"};
  ASSERT_TRUE(m.Run(LOSS_FIXTURES "/loss.meter", QStringLiteral("[loss]\r\nkiku=1\r\nmsur=1\r\nfrmt=3\r\n"), lines));
  EXPECT_EQ(m.run.exitCode, 0) << m.run.boxes.toStdString();
  EXPECT_FALSE(m.run.boxes.contains(QStringLiteral("Ошибка:"))) << m.run.boxes.toStdString();

  // Yearly increments from this year back: the fixture holds two years.
  QString expected = ReadUtf8(QStringLiteral(LOSS_EXPECTED "/loss_LOS.txt"));
  const int year = QDate::currentDate().year();
  expected.replace("за 2026", "за " + QString::number(year)).replace("за 2025", "за " + QString::number(year - 1));
  EXPECT_EQ(Normalized(m.text), Blanked(expected));
  EXPECT_EQ(WorkbookCells(m.Workbook(), {"A1", "B8", "G9", "D10"}),
            "Потери I2,U2 (А·А·ч, В·В·ч) приращение за год\nIa2\n5965232354.167\n0.028\n");
  const QString printed = PdfText(m.pdf);
  EXPECT_TRUE(printed.contains(QStringLiteral("Потери I2,U2 (А·А·ч, В·В·ч) приращение за год"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("5965232354.167"))) << printed.toStdString();
}

TEST(LossMacro, NotAccountedGivesNoBoxWhileAMacroRuns) {
  TTabMacroRun m;
  const QStringList lines{"SelectPage(Потери)", "Read", "SaveToFile(" + m.text + ")"};
  ASSERT_TRUE(m.Run(LOSS_FIXTURES "/loss.meter", QStringLiteral("[loss]\r\ngroup=2\r\n"), lines));
  EXPECT_EQ(m.run.exitCode, 0) << m.run.boxes.toStdString();
  EXPECT_FALSE(m.run.boxes.contains(QStringLiteral("не учитывает"))) << m.run.boxes.toStdString();
  // The read ended without rows: the table holds its titles and one empty row.
  const QString saved = Normalized(m.text);
  EXPECT_TRUE(saved.contains(QStringLiteral("|Ia2 |Ib2 |"))) << saved.toStdString();
  bool sawDay = false;
  for (const auto& r : m.sim.Requests()) sawDay |= r.command == 3 && r.parameter == 61;
  EXPECT_TRUE(sawDay);
}

}  // namespace
