// The task table's editor on the monitoring tab: opening and closing each column's editor,
// keys and mouse, clearing, and an editor left open while the records are replaced.
#include "clock.h"
#include "exception.h"
#include "frame_mon_base.h"
#include "grid_text.h"
#include "ini_file.h"
#include "mon_test_records.h"
#include "qstring_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture that drives the frame directly through its handlers, without an event loop. SetUp points
// VELMAR_PROGRAM_DIR at a temporary directory before the frame is built, so velmar.cfg is read and
// written there and not beside a real installation. Tests put records into FTasks and call
// ShowTask to bring the row up to date; then they open, operate and close editors and compare both
// the record and the cells.
class MonFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    frame = std::make_unique<TFrameMonBase>(&sheet);
    frame->resize(1000, 600);
  }
  void TearDown() override {
    // The frame goes before the variable is unset, so that settings saved by then still land in
    // the temporary directory.
    frame.reset();
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  QString Cell(int col, int row) const { return GridCell(frame->sgMonGrid, col, row); }

  QTemporaryDir dir;
  platform::FakeClock clock{QDateTime(QDate(2026, 12, 17), QTime(9, 0, 0))};
  QWidget sheet;
  // Declared after sheet, the widget it is built on, so it is destroyed first even without
  // TearDown.
  std::unique_ptr<TFrameMonBase> frame;
};

// Applying an untouched editor has to give back the same record, so reading a field into the
// editor and storing it again must lose nothing. Columns 7 and 8 open no editor because voltage
// has no parameters 2 and 3; CloseEditor is still called for them, so closing with nothing open
// must do no harm.
TEST_F(MonFrame, EveryColumnsEditorClosedWithoutChangeLeavesTheRecord) {
  for (int col = 1; col < MonGridCols; ++col) {
    for (bool apply : {false, true}) {
      // Set afresh for each combination, so that a failure in one column does not spoil the next.
      frame->FTasks[3] = VoltageTask();
      frame->ShowTask(3);
      const bool opened = frame->OpenEditor(col, 3);
      EXPECT_EQ(opened, col != 7 && col != 8) << col;
      frame->CloseEditor(apply);
      EXPECT_EQ(frame->FTasks[3], VoltageTask()) << col << " " << apply;
      // -1 stands for "no editor open".
      EXPECT_EQ(frame->FEditCol, -1);
    }
  }
}

TEST_F(MonFrame, AnAppliedEditorChangesTheRecordAndTheRow) {
  frame->FTasks[2] = VoltageTask();
  frame->ShowTask(2);
  ASSERT_TRUE(frame->OpenEditor(4, 2));
  EXPECT_FALSE(frame->EditPanel->isHidden());
  EXPECT_EQ(frame->Edit->text(), "250");
  // A comma is accepted as decimal separator whatever the locale; the unit index 2 chosen next is
  // "МВ".
  frame->Edit->setText(QStringLiteral("12,5"));
  frame->EditCombo->setCurrentIndex(2);
  frame->CloseEditor(true);
  EXPECT_EQ(frame->FTasks[2].ValueFloat(), 12.5f);
  EXPECT_EQ(frame->FTasks[2].UnitScale(), 2);
  // The cell shows the locale's separator, hence LocalizeDecimal on the expected text.
  EXPECT_EQ(Cell(4, 2), LocalizeDecimal(QStringLiteral("12.5 МВ")));

  ASSERT_TRUE(frame->OpenEditor(1, 2));
  // Box 7 is bit 7, tariff H. The record already had A and B (0x03), so the mask becomes 0x83 and
  // the cell "ABH".
  frame->cbTariff[7]->setChecked(true);
  frame->CloseEditor(true);
  EXPECT_EQ(Cell(1, 2), "ABH");

  // Changing the function resets the other fields.
  ASSERT_TRUE(frame->OpenEditor(2, 2));
  frame->Combo->setCurrentIndex(mfEnergy);
  frame->CloseEditor(true);
  EXPECT_EQ(Cell(2, 2), "Энергия");
  EXPECT_EQ(Cell(5, 2), "0 с");
  EXPECT_EQ(Cell(8, 2), "за 30 мин.");
  // The link byte survives the change of function, but the flag that made it an output is cleared.
  // What was output LQ- (number 5) is therefore shown as task 5.
  EXPECT_EQ(Cell(10, 2), "5");
}

TEST_F(MonFrame, AnUnshowableDateOpensClampedAndEscapeLeavesIt) {
  TMonTask t;
  // Bit 7 marks the task as enabled; the low bits, 2, are the date and time function.
  t.Func = 0x82;
  uint8_t* b = t.DateBytes();
  // The bytes run second, minute, hour, day, month, year less 2000, so this is hour 25 on 31
  // February 2009. The pickers cannot hold that and open on 23:00 and 28 February.
  b[2] = 25, b[3] = 31, b[4] = 2, b[5] = 9;
  frame->FTasks[1] = t;
  ASSERT_TRUE(frame->OpenEditor(4, 1));
  EXPECT_EQ(frame->DatePicker->date(), QDate(2009, 2, 28));
  EXPECT_EQ(frame->TimePicker->time(), QTime(23, 0, 0));
  EXPECT_TRUE(frame->EditKeyDown(frame->DatePicker, Qt::Key_Escape, Qt::NoModifier));
  // The clamping happens in the pickers alone; the record keeps its impossible date until an
  // editor is applied.
  EXPECT_EQ(frame->FTasks[1], t);
  EXPECT_TRUE(frame->DTPanel->isHidden());
}

// Walks through the keyboard paths on one voltage task. Enter opens an editor from the grid, and
// Enter inside it applies the value and moves on to the next column.
TEST_F(MonFrame, KeysOpenApplyAndDropEditors) {
  frame->FTasks[4] = VoltageTask();
  frame->ShowTask(4);
  frame->SelectGridCell(frame->sgMonGrid, 11, 4);
  frame->sgMonGridKeyDown(Qt::Key_Return, Qt::NoModifier);
  ASSERT_FALSE(frame->Combo->isHidden());
  EXPECT_EQ(frame->Combo->currentText(), "да");
  // Item 0 is "нет"; applying it clears flag 0, the archive flag.
  frame->Combo->setCurrentIndex(0);
  EXPECT_TRUE(frame->EditKeyDown(frame->Combo, Qt::Key_Return, Qt::NoModifier));
  EXPECT_FALSE(frame->FTasks[4].Flag(0));
  EXPECT_EQ(frame->sgMonGrid->currentColumn(), 12);

  // Enter where no editor opens moves one column right; Left and Up stop at 1.
  frame->SelectGridCell(frame->sgMonGrid, 7, 4);
  // Column 7 has no editor for voltage, so the key only moves the cursor from 7 to 8.
  frame->sgMonGridKeyDown(Qt::Key_Return, Qt::NoModifier);
  EXPECT_EQ(frame->sgMonGrid->currentColumn(), 8);
  frame->sgMonGridKeyDown(Qt::Key_Home, Qt::NoModifier);
  // Left and Up are pressed when the cursor is already at the edge: column 0 with the task numbers
  // and row 0 with the titles must stay out of reach.
  frame->sgMonGridKeyDown(Qt::Key_Left, Qt::NoModifier);
  frame->sgMonGridKeyDown(Qt::Key_PageUp, Qt::NoModifier);
  frame->sgMonGridKeyDown(Qt::Key_Up, Qt::NoModifier);
  EXPECT_EQ(frame->sgMonGrid->currentColumn(), 1);
  EXPECT_EQ(frame->sgMonGrid->currentRow(), 1);
  frame->sgMonGridKeyDown(Qt::Key_Tab, Qt::NoModifier);
  // PageDown from row 1 reaches row 63, the last task.
  frame->sgMonGridKeyDown(Qt::Key_PageDown, Qt::NoModifier);
  EXPECT_EQ(frame->sgMonGrid->currentColumn(), 2);
  EXPECT_EQ(frame->sgMonGrid->currentRow(), 63);

  // Tab in the value edit goes to the unit list; Escape drops the edit.
  ASSERT_TRUE(frame->OpenEditor(4, 4));
  frame->Edit->setText(QStringLiteral("1"));
  // The number and its unit are one editor. Tab between the two must therefore leave the panel
  // open and store nothing yet, or the Escape that follows could not bring back 250.
  EXPECT_TRUE(frame->EditKeyDown(frame->Edit, Qt::Key_Tab, Qt::NoModifier));
  EXPECT_FALSE(frame->EditPanel->isHidden());
  EXPECT_TRUE(frame->EditKeyDown(frame->EditCombo, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(frame->FTasks[4].ValueFloat(), 250.0f);
}

// A double click in column 0 first enables an empty task, which shows as "5." with "нет" for the
// archive, and then puts the record back to all zeros.
TEST_F(MonFrame, DoubleClicksOnTheNumberSwitchTheTask) {
  const QPoint nowhere;
  frame->sgMonGridMouseDown(Qt::LeftButton, true, 0, 5, nowhere);
  EXPECT_EQ(Cell(0, 5), "5.");
  EXPECT_EQ(Cell(11, 5), "нет");
  frame->sgMonGridMouseDown(Qt::LeftButton, true, 0, 5, nowhere);
  EXPECT_EQ(frame->FTasks[5], TMonTask{});
  EXPECT_EQ(Cell(0, 5), "5 ");
  EXPECT_EQ(Cell(11, 5), "-");
  // Row 0 holds the titles and has no task behind it, so its cell must stay "№".
  frame->sgMonGridMouseDown(Qt::LeftButton, true, 0, 0, nowhere);
  EXPECT_EQ(Cell(0, 0), "№");

  // A first click opens an editor, the next click closes it, the third opens the next one.
  frame->sgMonGridMouseDown(Qt::LeftButton, false, 2, 5, nowhere);
  EXPECT_FALSE(frame->Combo->isHidden());
  frame->sgMonGridMouseDown(Qt::LeftButton, false, 3, 5, nowhere);
  EXPECT_TRUE(frame->Combo->isHidden());
  frame->sgMonGridMouseDown(Qt::LeftButton, false, 1, 5, nowhere);
  EXPECT_FALSE(frame->TarifsPanel->isHidden());
  // The right button closes an open editor as well.
  frame->sgMonGridMouseDown(Qt::RightButton, false, 1, 5, nowhere);
  EXPECT_TRUE(frame->TarifsPanel->isHidden());
}

// Loading a table must discard an open editor, not apply it: the editor remembers column 12, row
// 6, and that row now belongs to another record.
TEST_F(MonFrame, AnEditorLeftOpenStoresNothingIntoRecordsThatReplacedItsOwn) {
  frame->FTasks[6] = VoltageTask();
  frame->ShowTask(6);
  ASSERT_TRUE(frame->OpenEditor(12, 6));
  frame->Combo->setCurrentIndex(1);  // would store "LED"

  TStringTable table(MonGridCols, MonGridRows);
  QTableWidget source;
  for (int r = 0; r <= MonTaskCount; ++r) {
    TMonTask empty;
    // Row 0 takes the column titles; the other rows get the texts of an empty task, so the loaded
    // table is valid and clears everything.
    const QStringList texts = MonTaskTexts(r, empty);
    for (int c = 0; c < MonGridCols; ++c) table.SetCell(c, r, r ? texts[c] : QString::fromUtf8(MonGridColumns[c].Title));
  }
  TableToGrid(table, &source);
  frame->ParseTaskTable(&source);
  EXPECT_TRUE(frame->Combo->isHidden());
  // This click would close and apply an editor that had survived the load, and record 6 would no
  // longer be empty.
  frame->sgMonGridMouseDown(Qt::LeftButton, false, 1, 1, QPoint());
  EXPECT_EQ(frame->FTasks[6], TMonTask{});
}

TEST_F(MonFrame, ARejectedTableKeepsWhatWasReadOnScreen) {
  QTableWidget source;
  TStringTable table(MonGridCols, MonGridRows);
  // Row 0 is left blank, which is allowed because the parser skips the title row.
  for (int r = 1; r <= MonTaskCount; ++r) {
    TMonTask t;
    if (r == 2) t = VoltageTask();
    const QStringList texts = MonTaskTexts(r, t);
    for (int c = 0; c < MonGridCols; ++c) table.SetCell(c, r, texts[c]);
  }
  // Cells are parsed column by column. Columns 0 to 5 are taken over before this one is refused,
  // so row 2 keeps its function and "250 кВ" while the phase still shows "-".
  table.SetCell(6, 2, QStringLiteral("фаза Z"));
  TableToGrid(table, &source);
  try {
    frame->ParseTaskTable(&source);
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Указанный файл не таблица мониторинга параметров");
  }
  EXPECT_EQ(Cell(2, 2), "Напряжение");
  EXPECT_EQ(Cell(4, 2), "250 кВ");
  EXPECT_EQ(Cell(6, 2), "-");
}

// The open editor has to go together with the records, or closing it later would write into a
// cleared row.
TEST_F(MonFrame, ClearEmptiesTheTableAndHidesTheEditor) {
  frame->FTasks[9] = VoltageTask();
  frame->ShowTask(9);
  ASSERT_TRUE(frame->OpenEditor(3, 9));
  frame->ClearBtnClick();
  EXPECT_TRUE(frame->Combo->isHidden());
  EXPECT_EQ(frame->FTasks[9], TMonTask{});
  EXPECT_EQ(Cell(2, 9), "-");
  EXPECT_EQ(frame->FEditCol, -1);
}

TEST_F(MonFrame, HintsFollowTheCheckBoxWhichSurvivesARestart) {
  frame->FTasks[1] = VoltageTask();
  frame->ShowTask(1);
  EXPECT_TRUE(frame->cbHint->isChecked());
  frame->sgMonGridMouseMove(13, 1, QPoint());
  EXPECT_EQ(frame->CurrentHint(), "Логический уровень включения Реле управления");
  // The title row has no hint, even with the box checked.
  frame->sgMonGridMouseMove(13, 0, QPoint());
  EXPECT_EQ(frame->CurrentHint(), "");
  frame->cbHint->setChecked(false);
  frame->sgMonGridMouseMove(13, 1, QPoint());
  EXPECT_EQ(frame->CurrentHint(), "");
  frame.reset();
  // The default passed is true, so reading false proves that the setting was written and not
  // merely missing.
  EXPECT_FALSE(TIniFile(dir.filePath("velmar.cfg")).ReadBool("monit", "comments", true));
  frame = std::make_unique<TFrameMonBase>(&sheet);
  EXPECT_FALSE(frame->cbHint->isChecked());
}

// True means that Tab stays with the widget instead of moving the dialog's focus. The unit list
// EditCombo, the second half of the number editor, is answered with false, as is a button outside
// the table.
TEST_F(MonFrame, TheTabKeyStaysWithTheTableAndItsEditors) {
  EXPECT_TRUE(frame->DialogKey(frame->sgMonGrid));
  EXPECT_TRUE(frame->DialogKey(frame->Combo));
  EXPECT_TRUE(frame->DialogKey(frame->cbTariff[3]));
  EXPECT_FALSE(frame->DialogKey(frame->EditCombo));
  EXPECT_FALSE(frame->DialogKey(frame->ClearBtn));
}

}  // namespace
