// The power frame with a meter in memory: settings, titles, the average table's popup.
#include "frame_power_3.h"

#include "advanced_string_grid.h"
#include "clock.h"
#include "codepage.h"
#include "fake_meter.h"
#include "ini_file.h"
#include "macro_run.h"
#include "qstring_print.h"
#include "scripted_prompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>


namespace {

const QDateTime PcNow(QDate(2026, 3, 15), QTime(10, 1, 0));

// A frame on a meter in memory. The variable is set before a frame exists because settings are
// read on creation, and frames are deleted before it is unset because their destructor writes the
// settings back.
class PowerFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    // Twenty seconds behind the PC, close enough for the reads below to finish without a box.
    meter.Set(32, 0, 0, 0, MeterTime(PcNow.addSecs(-20)));
    meter.Set(15, 0, 0, 0, ArhivBytes(PcNow, 0, 0));
    meter.Set(19, 0, 0, 0, MeterTime(QDateTime(QDate(2026, 2, 1), QTime(0, 0))));
    // The period bit is clear, which means 30 minutes; hence the titles with 30 in the saved
    // tables.
    meter.Set(41, 0, 0, 0, QByteArray("\0\0", 2));
    // With this version the average table has the short layout of four periods, and the display
    // record is served under 34.
    meter.version = 323;
    meter.Set(34, 0, 0, 0, DisplayRecord(false, 1, 1, {1, 3, 9, 1, 3, 0, 0, 1, 0, 2}));
    meter.SetAny(6, F32({1000, 500, 250, 0}));
    meter.SetAny(5, F32({100, 0, 50, 25}));
    // The same maximum answers for each month and tariff asked for.
    meter.SetAny(7, MeterTime(QDateTime(QDate(2026, 3, 4), QTime(23, 45))) + F32({1500}));
  }
  void TearDown() override {
    qDeleteAll(sheet.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  TIniFile Ini() { return TIniFile(dir.filePath(QStringLiteral("velmar.cfg"))); }

  QTemporaryDir dir;
  platform::FakeClock clock{PcNow};
  TFakeMeter meter;
  platform::ScriptedPrompter prompter;
  QWidget sheet;
};

TEST_F(PowerFrame, DefaultsAndTheTitleBeforeTheFirstRead) {
  auto* f = new TFramePower_3(&sheet);
  EXPECT_EQ(f->FFilePrefix, "POW");
  EXPECT_EQ(f->cbTarifs->count(), 9);
  EXPECT_EQ(f->cbTarifs->currentIndex(), 0);
  EXPECT_EQ(f->cbFrmt->currentIndex(), 3);
  // The "fect" setting is on when absent. The unit then comes from the meter, so the unit list is
  // disabled and the headers name no unit before a read.
  EXPECT_FALSE(f->cbMsur->isEnabled());
  EXPECT_EQ(f->lbHeader->text(), "Максимальные получасовые значения мощности");
  EXPECT_EQ(f->AveHeader->text(), "Усредненные значения мощности");
  EXPECT_EQ(f->asgAveragePower->Cell(0, 0), "Направление");
  EXPECT_EQ(f->asgAveragePower->Cell(3, 0), "Тек. 3 мин");
  EXPECT_EQ(f->asgAveragePower->Cell(0, 6), "Реактивная Q±");
  EXPECT_EQ(f->asgMaxPower->Cell(4, 0), "Значение");
  EXPECT_EQ(f->asgMaxPower->FixedCols(), 0);
  // No read yet: the unit comes from an empty record.
  EXPECT_EQ(f->GetReportTitle(), "Максимальная активная импорт (P+) мощность (Вт)");
}

TEST_F(PowerFrame, SettingsRestoredAndWrittenBack) {
  {
    // The block ends the life of this TIniFile before the frame opens the same file.
    TIniFile ini = Ini();
    ini.WriteInteger("power", "tarifs", 7);
    ini.WriteInteger("power", "direct", 2);
    ini.WriteInteger("power", "msur", 2);
    // Turning this off is what enables the unit list, checked below.
    ini.WriteBool("power", "fect", false);
  }
  auto* f = new TFramePower_3(&sheet);
  EXPECT_EQ(f->cbTarifs->currentIndex(), 7);
  EXPECT_EQ(f->cbDirect->currentIndex(), 2);
  EXPECT_EQ(f->cbMsur->currentIndex(), 2);
  EXPECT_TRUE(f->cbMsur->isEnabled());
  f->cbFrmt->setCurrentIndex(6);
  f->cbDirect->setCurrentIndex(3);
  // Deleting the frame saves it. Two values were changed after loading, and the two left alone
  // must come back as they were.
  delete f;
  const TIniFile ini = Ini();
  EXPECT_EQ(ini.ReadInteger("power", "frmt", -1), 6);
  EXPECT_EQ(ini.ReadInteger("power", "direct", -1), 3);
  EXPECT_EQ(ini.ReadInteger("power", "tarifs", -1), 7);
  EXPECT_FALSE(ini.ReadBool("power", "fect", true));
}

TEST_F(PowerFrame, AverageTableSavedTransposedUnderItsOwnKey) {
  // A global shared with the other tests, so it is cleared again at the end.
  MeterSerial = QStringLiteral("20014455  ");
  auto* f = new TFramePower_3(&sheet);
  f->resize(800, 600);
  f->Read();
  EXPECT_TRUE(prompter.boxes.empty());
  const QString path = dir.filePath("avg.txt");
  // The answer has to be queued before the action runs, because the file dialog takes it during
  // trigger().
  prompter.fileAnswers.push_back(path);
  f->txt1->trigger();
  ASSERT_EQ(prompter.fileRequests.size(), 1u);
  EXPECT_TRUE(prompter.fileRequests[0].fileName.startsWith("POA")) << prompter.fileRequests[0].fileName.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file is written in the ANSI code page with CRLF line ends, so it is decoded before it is
  // split.
  const QStringList lines = platform::FromAnsi(file.readAll()).split(QStringLiteral("\r\n"));
  EXPECT_EQ(lines[0], "Усредненные значения мощности (кВт,квар)");
  // One row per period, the directions as columns.
  const QString rows = lines.join('\n');
  EXPECT_TRUE(rows.contains("\n|Направление |Активная P+ |")) << rows.toStdString();
  // The meter's 1000 and 500 W appear as 1.000 and 0.500 because the display record read from the
  // meter selects kW.
  EXPECT_TRUE(rows.contains("\n|Тек.30 мин  |1.000       |0.500       |")) << rows.toStdString();
  // The popup action switches to the average table only while it runs. If prefix and table were
  // not put back, the ordinary save below would write the wrong table under POA.
  EXPECT_EQ(f->FFilePrefix, "POW");
  EXPECT_EQ(f->CurrentTable(), f->asgMaxPower);

  // No file name is returned this time; only the name proposed in the request matters.
  prompter.fileAnswers.push_back(std::nullopt);
  f->SaveToFile(QString());
  ASSERT_EQ(prompter.fileRequests.size(), 2u);
  EXPECT_TRUE(prompter.fileRequests[1].fileName.startsWith("POW"));
  EXPECT_EQ(f->GetReportTitle(), "Максимальная активная импорт (P+) мощность (кВт)");
  MeterSerial.clear();
}

TEST_F(PowerFrame, AverageTableExportedAndPrintedTransposed) {
  auto* f = new TFramePower_3(&sheet);
  f->resize(800, 600);
  f->Read();
  const QString xlsx = dir.filePath("avg.xlsx"), pdf = dir.filePath("avg.pdf");
  prompter.fileAnswers.push_back(xlsx);
  f->xls1->trigger();
  ASSERT_EQ(prompter.fileRequests.size(), 1u);
  EXPECT_TRUE(prompter.fileRequests[0].fileName.startsWith("POA"));
  // Row 1 holds the title, row 8 the column titles, and the periods start at row 9. The fourth and
  // last period of the short layout is therefore in A12.
  EXPECT_EQ(macro_run::WorkbookCells(xlsx, {"A1", "B8", "A9", "B9", "A12"}),
            "Усредненные значения мощности (кВт,квар)\nАктивная P+\nТек.30 мин\n1.000\nПред. 3 мин\n");

  // Sends the printout to a file for this one action; it is unset at once so that later printing
  // is not redirected.
  qputenv("VELMAR_PRINT_PDF", pdf.toUtf8());
  f->N1->trigger();
  qunsetenv("VELMAR_PRINT_PDF");
  const QString printed = macro_run::PdfText(pdf);
  EXPECT_TRUE(printed.contains("Усредненные значения мощности (кВт,квар)")) << printed.toStdString();
  EXPECT_TRUE(printed.contains("Пред.30 мин")) << printed.toStdString();
  EXPECT_EQ(f->FFilePrefix, "POW");
}

TEST_F(PowerFrame, WheelScrollsBothTablesOneLinePerNotch) {
  auto* f = new TFramePower_3(&sheet);
  sheet.resize(800, 400);
  f->resize(800, 400);
  // Enough rows to leave room for scrolling. The range exists only after the sheet is shown and
  // its events are processed, and it must exceed 3, the highest position reached below.
  f->asgMaxPower->SetRowCount(200);
  sheet.show();
  QApplication::processEvents();
  ASSERT_GT(f->asgMaxPower->verticalScrollBar()->maximum(), 3);
  // Qt counts 120 units to a notch. The event goes to the viewport, where a scroll area receives
  // its wheel input.
  const auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(f->asgMaxPower->viewport(), &e);
  };
  // Two notches down move two lines. The two half notches that follow must add up to one line
  // instead of being dropped or each counted as a full one: 2 becomes 3. One notch up returns to
  // 2.
  wheel(-240);
  EXPECT_EQ(f->asgMaxPower->verticalScrollBar()->value(), 2);
  wheel(-60);
  wheel(-60);
  EXPECT_EQ(f->asgMaxPower->verticalScrollBar()->value(), 3);
  wheel(120);
  EXPECT_EQ(f->asgMaxPower->verticalScrollBar()->value(), 2);
}

}  // namespace
