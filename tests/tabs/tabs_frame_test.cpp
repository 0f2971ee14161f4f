// The energy and archive frames with a meter in memory: settings, columns, clicks, painting.
#include "advanced_string_grid.h"
#include "clock.h"
#include "configurator.h"
#include "energy_core.h"
#include "fake_meter.h"
#include "frame_arhiv.h"
#include "frame_energy_3.h"
#include "frame_main_3.h"
#include "ini_file.h"
#include "qstring_print.h"
#include "scripted_prompter.h"
#include "grid_wheel.h"
#include "painted_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the frames against TFakeMeter instead of a simulator on TCP. Tests prepare answers in meter
// and replies in prompter, then build a frame on sheet and look at its widgets.
class TabFrames : public ::testing::Test {
 protected:
  // The meter-kind check reads through Device; the end-to-end tests cover it.
  void SetUp() override {
    // Must come before a frame is built, since the frame looks for velmar.cfg in this folder
    // during construction.
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    family = Configurator;
    Configurator = nullptr;
  }
  // Frames on the stack are gone by now; this deletes those made with new. Only direct children
  // are listed, because each deletes its own children and a recursive list would delete those
  // twice.
  void TearDown() override {
    Configurator = family;
    // The tabs write their settings when they go: into the test's folder, not the program's.
    qDeleteAll(sheet.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  // Opens the same file the frames read and write, so a test can prepare settings or check what a
  // frame left behind.
  TIniFile Ini() { return TIniFile(dir.filePath(QStringLiteral("velmar.cfg"))); }
  // A cell without an item reads as an empty string, so the list has one entry per column and can
  // be indexed by column.
  QStringList Row(QTableWidget* t, int row) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << (t->item(row, c) ? t->item(row, c)->text() : QString());
    return out;
  }
  // Gives the same record to every request for this parameter, so the whole archive shows 02-01-26
  // 03:04:05. events is a bit mask, and which column a bit marks depends on the tab. A later Set
  // can replace the answer for one address.
  void SetArchive(int param, int events, int detail) {
    meter.SetAny(param, ArhivBytes(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), uint16_t(events), uint8_t(detail)));
  }

  // Members are destroyed in reverse order: sheet goes first, while the meter, the prompter and
  // the folder still exist.
  QTemporaryDir dir;
  TConfigurator* family = nullptr;
  TFakeMeter meter;
  platform::ScriptedPrompter prompter;
  QWidget sheet;
};

// ---- energy

TEST_F(TabFrames, EnergyDefaultsWithoutSettings) {
  TFrameEnergy_3 f(&sheet);
  EXPECT_EQ(f.FFilePrefix, "ENG");
  // Positions 0 to 8: the total alone, then one to eight tariffs.
  EXPECT_EQ(f.cbTarifs->count(), 9);
  EXPECT_EQ(f.cbTarifs->currentIndex(), 0);
  // Position 3 shows three decimals, as position 1 shows one in the balance test below.
  EXPECT_EQ(f.cbFrmt->currentIndex(), 3);
  EXPECT_EQ(f.cbDirect->itemText(7), "реактивная баланс (|R+| - |R-|)");
  EXPECT_TRUE(f.cbFormat->isChecked());
  EXPECT_FALSE(f.cbMsur->isEnabled());
  EXPECT_FALSE(f.cbKoef->isEnabled());
  EXPECT_EQ(f.adEnergyGrid->ColCount(), 2);
  EXPECT_EQ(f.adEnergyGrid->Cell(1, 0), "Всего");
  EXPECT_EQ(f.lbHeader->text(), "Энергия");
  // The click unchecks cbFormat, which hands the format over to the user's own controls; until
  // then they are disabled.
  f.cbFormat->click();
  EXPECT_TRUE(f.cbMsur->isEnabled());
  EXPECT_TRUE(f.cbFrmt->isEnabled());
  EXPECT_TRUE(f.cbKoef->isEnabled());
}

TEST_F(TabFrames, EnergySettingsRestoredAndWrittenBack) {
  {
    // The block ends the ini object before the frame below opens the same file.
    TIniFile ini = Ini();
    ini.WriteInteger("energy", "tarifs", 7);
    ini.WriteInteger("energy", "group", 4);
    ini.WriteBool("energy", "fect", false);
  }
  {
    // This block matters too: the frame saves its settings in its destructor, so the file can be
    // checked only after it closes.
    TFrameEnergy_3 f(&sheet);
    EXPECT_EQ(f.cbTarifs->currentIndex(), 7);
    EXPECT_EQ(ComboTag(f.cbTarifs), 7);
    // Seven tariffs: the date, the total and A to G make 9 columns. Position 8 adds H as the
    // tenth.
    EXPECT_EQ(f.adEnergyGrid->ColCount(), 9);
    EXPECT_EQ(f.adEnergyGrid->Cell(8, 0), "G");
    EXPECT_EQ(f.cbGroupEnergy->currentIndex(), 4);
    EXPECT_TRUE(f.cbMsur->isEnabled());
    f.cbDirect->setCurrentIndex(5);
    f.cbTarifs->setCurrentIndex(8);
    EXPECT_EQ(f.adEnergyGrid->ColCount(), 10);
    EXPECT_EQ(f.adEnergyGrid->Cell(9, 0), "H");
  }
  TIniFile ini = Ini();
  // The default passed here differs from the expected value, so a key that was not written fails
  // the check. frmt was not in the file at the start, yet its default 3 is written out.
  EXPECT_EQ(ini.ReadInteger("energy", "direct", -1), 5);
  EXPECT_EQ(ini.ReadInteger("energy", "tarifs", -1), 8);
  EXPECT_EQ(ini.ReadInteger("energy", "group", -1), 4);
  EXPECT_FALSE(ini.ReadBool("energy", "fect", true));
  EXPECT_EQ(ini.ReadInteger("energy", "frmt", -1), 3);
}

TEST_F(TabFrames, EnergySettingsOutsideTheirRangesFallBack) {
  {
    TIniFile ini = Ini();
    // 9 is one past the last position, 8. A bad value falls back to that setting's default and is
    // not clamped: tarifs becomes 0, not 8, and frmt becomes 3, not 0.
    ini.WriteInteger("energy", "tarifs", 9);
    ini.WriteInteger("energy", "frmt", -1);
    ini.WriteInteger("energy", "group", 12);
  }
  TFrameEnergy_3 f(&sheet);
  EXPECT_EQ(f.cbTarifs->currentIndex(), 0);
  EXPECT_EQ(f.cbFrmt->currentIndex(), 3);
  EXPECT_EQ(f.cbGroupEnergy->currentIndex(), 0);
}

TEST_F(TabFrames, EnergyColumnWidthsFollowTheResizeRule) {
  TFrameEnergy_3 f(&sheet);
  f.cbTarifs->setCurrentIndex(4);
  f.resize(900, 500);
  sheet.resize(900, 500);
  sheet.show();
  QApplication::processEvents();
  const int client = f.adEnergyGrid->ClientWidth();
  // 130 pixels are held back for the date column and five value columns share the rest in whole
  // pixels. Column 0 takes what the division leaves: for a client width of 883, w is 150 and
  // column 0 is 883 - 750 - 6 + 1 = 128.
  const int w = (client - 130) / 5;
  for (int c = 1; c < 6; ++c) EXPECT_EQ(f.adEnergyGrid->columnWidth(c), w) << c;
  EXPECT_EQ(f.adEnergyGrid->columnWidth(0), client - w * 5 - 6 + 1);
}

// ---- current values

// The tab as the program opens it, before any read: every column of the grid is in view, each
// client width ÷ column count − 1 wide, also after the window is made narrower.
TEST_F(TabFrames, CurrentValuesColumnsFollowEveryResize) {
  TFrameMain_3 f(&sheet);
  sheet.show();
  for (const int width : {1280, 900}) {
    f.resize(width, 700);
    sheet.resize(width, 700);
    // The resize and layout events must be handled before the widths are measured.
    QApplication::processEvents();
    const int client = f.asgMomentary->ClientWidth();
    // The division drops the remainder, so the columns never add up to more than the client width:
    // 1000 pixels over 7 columns would give 141 each, 987 together.
    for (int c = 0; c < f.asgMomentary->ColCount(); ++c)
      EXPECT_EQ(f.asgMomentary->columnWidth(c), client / f.asgMomentary->ColCount() - 1) << width << " column " << c;
  }
}

// The tab sheet of an 800-pixel main window: the format group shows its texts whole.
TEST_F(TabFrames, EnergyFormatGroupFitsAnEightHundredPixelWindow) {
  TFrameEnergy_3 f(&sheet);
  f.cbDirect->setCurrentIndex(7);  // the widest direction
  sheet.resize(780, 500);
  f.resize(780, 500);
  sheet.show();
  QApplication::processEvents();
  // A larger minimum would push the window wider than the 780 pixels it has. The loop below then
  // checks that the layout didn't reach that width by squeezing a widget below its text.
  EXPECT_LE(f.minimumSizeHint().width(), 780);
  for (QWidget* w : std::initializer_list<QWidget*>{f.Label5, f.Label6, f.cbKoef, f.cbFormat})
    EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
}

TEST_F(TabFrames, EnergySaveProposesTheDirectionKey) {
  TFrameEnergy_3 f(&sheet);
  MeterSerial = QStringLiteral("0012345678");
  f.cbDirect->setCurrentIndex(5);
  // nullopt answers the file dialog as cancelled. The empty name makes SaveToFile ask, and the
  // request is recorded with its proposed name, prefix plus serial number, though no file is
  // chosen.
  prompter.fileAnswers.push_back(std::nullopt);
  f.SaveToFile(QString());
  ASSERT_EQ(prompter.fileRequests.size(), 1u);
  EXPECT_EQ(prompter.fileRequests[0].fileName, "ENR0012345678");
  EXPECT_EQ(f.FFilePrefix, "ENR");
  // Before a read the title has no unit; it joins the direction with group 0, the total since
  // reset.
  EXPECT_EQ(f.GetReportTitle(), "Энергия реактивная общая (R±) всего от сброса");
  MeterSerial.clear();
}

TEST_F(TabFrames, EnergyReadWithBaseOwnFormatAndBalance) {
  platform::FakeClock clock(QDateTime(QDate(2026, 5, 10), QTime(12, 0)));
  // One minute behind the PC but on the same date, which is what the tab requires before it reads
  // energy.
  meter.Set(32, 0, 0, 0, MeterTime(QDateTime(QDate(2026, 5, 10), QTime(11, 59))));
  meter.Set(15, 0, 0, 0, ArhivBytes(QDateTime(QDate(2026, 5, 10), QTime()), 0, 0));
  meter.Set(19, 0, 0, 0, MeterTime(QDateTime(QDate(2020, 1, 1), QTime())));
  meter.version = 500;
  meter.Set(34, 0, 0, 0, DisplayRecord(false, 3, 4, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The explicit length is needed: the data starts with a zero byte, where a plain C string would
  // end.
  meter.Set(24, 0, 0, 0, QByteArray("\0\0\0\0\xE8\x03\0\0", 8));
  // SetAny answers for the total and the tariff alike, so both cells show the same balance: 1000 -
  // 4000 = -3000.
  meter.SetAny(1, Le32({1000, 4000, 0, 0}));
  TFrameEnergy_3 f(&sheet);
  f.cbDirect->setCurrentIndex(6);
  f.cbTarifs->setCurrentIndex(1);
  // With cbFormat off, the choices below decide the format: watt-hours from cbMsur 0 and one
  // decimal from cbFrmt 1.
  f.cbFormat->setChecked(false);
  f.cbKoef->setChecked(false);
  f.cbMsur->setCurrentIndex(0);
  f.cbFrmt->setCurrentIndex(1);
  f.Read();
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_EQ(f.lbHeader->text(), "Энергия(Вт·ч) ");
  EXPECT_EQ(f.adEnergyGrid->Cell(0, 1), "на 10-05-2026");
  // The grid uses the display's decimal separator, so the expected text is adapted to the machine
  // that runs the test.
  const QString expected = QStringLiteral("-3000.0").replace('.', DisplayDecimalSeparator());
  EXPECT_EQ(f.adEnergyGrid->Cell(1, 1), expected);
  EXPECT_EQ(f.adEnergyGrid->Cell(2, 1), expected);
  EXPECT_FLOAT_EQ(f.State().Format.KI, 1);
}

// ---- archives

TEST_F(TabFrames, ArchiveBeforeAnyRead) {
  TFrameArhivState_3 f(&sheet);
  EXPECT_EQ(f.FFilePrefix, "ARS");
  EXPECT_EQ(f.GetReportTitle(), "Архив ошибок");
  EXPECT_EQ(f.dgEvents->columnCount(), 13);
  // The title row and 33 records; the rows exist before a read, with blank records in them.
  EXPECT_EQ(f.dgEvents->rowCount(), 34);
  ASSERT_NE(f.dgEvents->FrozenView(), nullptr);
  EXPECT_EQ(f.dgEvents->FrozenView()->rowHeight(0), 49);
  EXPECT_EQ(f.dgEvents->rowHeight(1), 20);
  EXPECT_EQ(f.Version(), 400);
  const auto copy = f.MakeTextCopy();
  EXPECT_EQ(copy->property("Tag").toInt(), 3);
  EXPECT_EQ(copy->rowCount(), 34);
  for (int r = 1; r < 34; ++r) {
    const QStringList row = Row(copy.get(), r);
    EXPECT_EQ(row[0], "01-01-01 00:00:00");
    // An unmarked cell holds a space, not an empty string, so the joined cells are trimmed before
    // the comparison.
    EXPECT_EQ(row.mid(1).join(QString()).trimmed(), QString());
  }
  TFrameArhivPhases_3 p(&sheet);
  EXPECT_EQ(p.dgEvents->columnCount(), 7);
  EXPECT_EQ(p.FFilePrefix, "ARF");
  TFrameArhivCorrect_3 c(&sheet);
  EXPECT_EQ(c.dgEvents->columnCount(), 17);
  EXPECT_EQ(c.GetReportTitle(), "Архив внешних воздействий");
}

TEST_F(TabFrames, NetworkArchiveOfATwoSetMeterTogglesItsView) {
  // Version 340 keeps voltage and current events in two sets of 33 records, hence the 66 requests
  // below. Each view has four columns: the date and three phases.
  meter.version = 340;
  meter.SetAny(0, QByteArray("\x01\x01", 2));
  SetArchive(14, 0x0002, 0);
  // Replaces one answer, the newest record of the second set. The other records of that set still
  // give 0x0002, a voltage event, which has no column in the current view.
  meter.Set(14, 0, 0, 1, ArhivBytes(QDateTime(QDate(2026, 1, 2), QTime()), 0x0040, 0));
  TFrameArhivPhases_3 f(&sheet);
  f.Read();
  EXPECT_EQ(meter.Count(14), 66);
  EXPECT_EQ(f.dgEvents->columnCount(), 4);
  EXPECT_EQ(f.ReadingRow(), -1);
  auto copy = f.MakeTextCopy();
  EXPECT_EQ(Row(copy.get(), 0)[2], "Напряжение фазы B");
  EXPECT_EQ(Row(copy.get(), 1), QStringList({"02-01-26 03:04:05", " ", "+", " "}));
  // The arguments are the button, the column and the row. Only the left button on title row 0
  // switches the view.
  f.dgEventsMouseDown(Qt::RightButton, 2, 0);
  EXPECT_EQ(f.SetView(), 0);
  f.dgEventsMouseDown(Qt::LeftButton, 2, 0);
  EXPECT_EQ(f.SetView(), 1);
  copy = f.MakeTextCopy();
  EXPECT_EQ(Row(copy.get(), 0)[2], "Ток фазы B");
  EXPECT_EQ(Row(copy.get(), 1), QStringList({"02-01-26 00:00:00", " ", " ", "+"}));
  EXPECT_EQ(Row(copy.get(), 2), QStringList({"02-01-26 03:04:05", " ", " ", " "}));  // voltage events only
  // A click on the title row, which the frozen view shows, toggles back.
  f.resize(900, 600);
  sheet.show();
  QApplication::processEvents();
  QTableView* title = f.dgEvents->FrozenView();
  // The rectangle is in viewport coordinates, and an item view takes its mouse events through the
  // viewport, so the press is sent there.
  const QPoint at = title->visualRect(title->model()->index(0, 2)).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, title->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(title->viewport(), &press);
  EXPECT_EQ(f.SetView(), 0);
  // Puts the view back to 1, so the next check can tell a click that does nothing from one that
  // toggles to 0.
  f.dgEventsMouseDown(Qt::LeftButton, 2, 0);

  meter.version = 326;
  // Count looks at the log, so it is emptied to count this read alone: one set, 33 requests.
  meter.log.clear();
  f.Read();
  EXPECT_EQ(meter.Count(14), 33);
  EXPECT_EQ(f.dgEvents->columnCount(), 4);
  f.dgEventsMouseDown(Qt::LeftButton, 2, 0);
  EXPECT_EQ(f.SetView(), 1);  // untouched: clicks do nothing on this meter
  // This meter has only voltage events, so the titles stay those of the voltages although SetView
  // is still 1.
  EXPECT_EQ(Row(f.MakeTextCopy().get(), 0)[3], "Напряжение фазы C");
  meter.version = 400;
  f.Read();
  // From version 400 on this tab, voltage and current share one table: the date and six event
  // columns.
  EXPECT_EQ(f.dgEvents->columnCount(), 7);
  EXPECT_EQ(Row(f.MakeTextCopy().get(), 0)[2], "Ток фазы A");
}

TEST_F(TabFrames, RightClickExplainsMarkedEvents) {
  meter.SetAny(0, QByteArray("\x01\x01", 2));
  // 0x0041 sets bits 0 and 6, which mark columns 1 and 7 on this tab. The detail value 5 selects
  // the two lines of explanation expected in the box.
  SetArchive(16, 0x0041, 5);
  TFrameArhivCorrect_3 f(&sheet);
  f.resize(1000, 600);
  sheet.resize(1000, 600);
  sheet.show();
  QApplication::processEvents();
  f.Read();
  // Through the grid, as a user's click arrives.
  const QRect cell = f.dgEvents->visualRect(f.dgEvents->model()->index(1, 7));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell.center()), QPointF(f.dgEvents->viewport()->mapToGlobal(cell.center())),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(f.dgEvents->viewport(), &press);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Уточнение для 'Изм. сезонов'");
  EXPECT_EQ(prompter.boxes[0].text,
            "02-01-26 03:04:05\n\nИзменена дата переключения на 'лето'\nВкл. режим авт. расчета даты перекл. на 'лето'");
  EXPECT_EQ(prompter.boxes[0].flags, platform::MB_OK | platform::MB_ICONINFORMATION);
  f.dgEventsMouseDown(Qt::RightButton, 1, 1);  // "Откр. крышки": no texts
  f.dgEventsMouseDown(Qt::RightButton, 5, 1);  // not marked
  f.dgEventsMouseDown(Qt::LeftButton, 7, 1);
  // Still the one box from the first click: it takes the right button, a marked cell and an event
  // that has texts.
  EXPECT_EQ(prompter.boxes.size(), 1u);
}

TEST_F(TabFrames, ArchiveFailureKeepsRecordsReadAndEndsTheReadingRow) {
  meter.SetAny(0, QByteArray("\x01\x01", 2));
  SetArchive(15, 0x0400, 0);
  // Record addresses count down from 0 and wrap at 256: records 0, 1, 2 and 3 are asked for as 0,
  // 255, 254 and 253. Refusing 253 therefore stops the read at record 3, after three good ones.
  meter.Refuse(15, 253, 0, 0, 4);
  TFrameArhivState_3 f(&sheet);
  EXPECT_THROW(f.Read(), TDeviceException);
  // The row being read must be reset even when Read throws, or the grid would go on showing a read
  // in progress.
  EXPECT_EQ(f.ReadingRow(), -1);
  EXPECT_EQ(f.RecordSet(0)[2].Events, 0x0400);
  EXPECT_EQ(f.RecordSet(0)[3].Events, 0);
}

TEST_F(TabFrames, ArchivePaintsRedBarsOnMarkedCells) {
  SetArchive(15, 0x0002, 0);
  TFrameArhivState_3 f(&sheet);
  f.resize(1000, 700);
  sheet.resize(1000, 700);
  sheet.show();
  QApplication::processEvents();
  f.Read();
  QImage image(f.dgEvents->viewport()->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  f.dgEvents->viewport()->render(&image);
  // Counts pure red pixels along the middle line of a cell, so the result is the width of the bar
  // there.
  auto redPixels = [&](int row, int col) {
    const QRect cell = f.dgEvents->visualRect(f.dgEvents->model()->index(row, col));
    int n = 0;
    for (int x = cell.left(); x <= cell.right(); ++x) n += image.pixelColor(x, cell.center().y()) == QColor(Qt::red);
    return n;
  };
  const int marked = redPixels(1, 1);
  EXPECT_TRUE(marked == 6 || marked == 7) << marked;
  EXPECT_EQ(redPixels(1, 2), 0);
  // Column widths: the date column, then the rest shared out.
  const int first = f.dgEvents->fontMetrics().horizontalAdvance(QStringLiteral("00-00-00 00:00:00")) + 10;
  // The date column fits a sample date plus 10 pixels. The other 12 columns share the rest, less
  // one pixel for each of the 13 columns.
  EXPECT_EQ(f.dgEvents->columnWidth(0), first);
  int sum = 0;
  for (int c = 1; c < 13; ++c) sum += f.dgEvents->columnWidth(c);
  EXPECT_EQ(sum, f.dgEvents->viewport()->width() - first - 13);
  // Whole-pixel sharing may leave the last column narrower than the first event column, but not
  // wider.
  EXPECT_LE(f.dgEvents->columnWidth(12), f.dgEvents->columnWidth(1));
}

TEST_F(TabFrames, ArchiveTitleRowOnScreenShowsTheColumnTitles) {
  TFrameArhivPhases_3 phases(&sheet);
  TFrameArhivState_3 state(&sheet);
  TFrameArhivCorrect_3 correct(&sheet);
  sheet.resize(1000, 600);
  sheet.show();
  const QRegularExpression date(QStringLiteral("\\d\\d-\\d\\d-\\d\\d"));
  for (TFrameArhiv* f : std::initializer_list<TFrameArhiv*>{&phases, &state, &correct}) {
    f->setGeometry(0, 0, 1000, 600);
    // The three frames lie on top of each other in the sheet; the one under test must be in front
    // to be clicked and painted.
    f->raise();
    QApplication::processEvents();
    // The user clicks a record: the grid takes the focus and a current cell below the titles.
    const QRect cell = f->dgEvents->visualRect(f->dgEvents->model()->index(5, 2));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell.center()),
                      QPointF(f->dgEvents->viewport()->mapToGlobal(cell.center())), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(f->dgEvents->viewport(), &press);
    f->dgEvents->setFocus();
    QApplication::processEvents();

    QTableView* title = f->dgEvents->FrozenView();
    const std::vector<TPaintedText> painted = PaintedTexts(title);
    const QStringList titles = Row(f->MakeTextCopy().get(), 0);
    // Fatal, because the loop below uses the list's positions as column numbers.
    ASSERT_EQ(titles.size(), f->dgEvents->columnCount());
    EXPECT_EQ(titles[0], "Дата и время");
    for (int c = 0; c < titles.size(); ++c) {
      const QRect rect = title->visualRect(title->model()->index(0, c));
      // A line is drawn in pieces where the script changes (Cyrillic, Latin): joined by baseline.
      QStringList lines;
      double baseline = -1;
      for (const TPaintedText& t : painted) {
        // A piece belongs to the column in which it starts; pieces of other columns are skipped.
        if (t.At.x() < rect.left() || t.At.x() > rect.right()) continue;
        if (!lines.isEmpty() && t.At.y() == baseline) lines.last() += t.Text;
        else lines << t.Text;
        baseline = t.At.y();
      }
      // The painted lines must match what the wrapping function gives for the same font and area.
      // The function's own results are checked in ArchiveTitles.
      EXPECT_EQ(lines, ArhivTitleLines(titles[c], title->fontMetrics(), ArhivTitleArea(rect).size()))
          << f->Param() << " column " << c;
    }
    // Records lie under the frozen title row, so a date among its painted texts would mean that a
    // record shows through.
    for (const TPaintedText& t : painted) EXPECT_FALSE(t.Text.contains(date)) << t.Text.toStdString();
  }
}

// Widths are measured with the current font instead of fixed in pixels, so the cases hold for
// other fonts: one pixel more than the text fits it, one pixel less forces a wrap or a cut.
TEST(ArchiveTitles, WrappedCentredAndCutWithAnEllipsis) {
  const QFontMetrics fm(QApplication::font());
  const int line = fm.height();
  const auto width = [&](const char* text) { return fm.horizontalAdvance(QString::fromUtf8(text)); };
  const struct {
    const char* Title;
    int Width, Lines;
    QStringList Expected;  // a line ending in "…" is compared by what comes before it
  } cases[] = {
      {"Сбой часов", width("Сбой часов") + 1, 3, {"Сбой часов"}},
      {"Напряжение фазы A", width("Напряжение фазы") - 1, 3, {"Напряжение", "фазы A"}},
      {"Сканирование пароля", width("Сканирование") - 1, 1, {"Сканировани…"}},
      {"Изм. времени кнопк.", width("Изм. времени") - 1, 2, {"Изм.", "времени кн…"}},
  };
  for (const auto& c : cases) {
    const QStringList got = ArhivTitleLines(QString::fromUtf8(c.Title), fm, QSize(c.Width, c.Lines * line));
    ASSERT_EQ(got.size(), c.Expected.size()) << c.Title << " " << got.join('|').toStdString();
    for (int i = 0; i < got.size(); ++i) {
      EXPECT_LE(fm.horizontalAdvance(got[i]), c.Width) << c.Title;
      const QString& want = c.Expected[i];
      if (want.endsWith(QChar(0x2026))) {
        EXPECT_TRUE(got[i].endsWith(QChar(0x2026))) << got[i].toStdString();
        const QString kept = got[i].chopped(1);
        EXPECT_FALSE(kept.isEmpty()) << c.Title;
        // How many letters fit before the ellipsis depends on the font, so a shorter or longer cut
        // of the same text passes: "Сканиро…" is accepted for "Сканировани…".
        EXPECT_TRUE(want.startsWith(kept) || kept.startsWith(want.chopped(1))) << got[i].toStdString();
      } else {
        EXPECT_EQ(got[i], want) << c.Title;
      }
    }
  }
}

TEST(WheelSteps, PartsOfANotchAddUp) {
  // Touchpads send parts of a notch (120); each used to count as none.
  const struct {
    // Each delta is one call of Take, and the notch at the same position is its result. In the
    // last case 100 - 30 + 50 = 120 completes a notch, so a change of direction keeps the
    // remainder. After two steps of -60 give -1, the third starts again from zero.
    std::vector<int> Deltas;
    std::vector<int> Notches;
  } cases[] = {{{40, 40, 40}, {0, 0, 1}},
               {{-60, -60, -60}, {0, -1, 0}},
               {{240, -120}, {2, -1}},
               {{100, -30, 50}, {0, 0, 1}}};
  for (const auto& c : cases) {
    // A new object for each case, since the remainder carries over from call to call.
    TWheelSteps steps;
    std::vector<int> got;
    for (int d : c.Deltas) got.push_back(steps.Take(d));
    EXPECT_EQ(got, c.Notches);
  }
}

TEST_F(TabFrames, TitleRowsStayInPlaceWhileTheRowsScroll) {
  TFrameEnergy_3 energy(&sheet);
  TFrameArhivState_3 archive(&sheet);
  sheet.resize(900, 500);
  energy.setGeometry(0, 0, 900, 250);
  archive.setGeometry(0, 250, 900, 250);
  sheet.show();
  // Sixty rows in a frame 250 pixels high leave something to scroll; the archive already has 34.
  energy.adEnergyGrid->SetRowCount(60);
  for (int r = 1; r < 60; ++r) energy.adEnergyGrid->SetCell(0, r, QString::number(r));
  QApplication::processEvents();
  const struct {
    QTableView* Grid;
    QTableView* Frozen;
  } grids[] = {{energy.adEnergyGrid, energy.adEnergyGrid->FrozenView()},
               {archive.dgEvents, archive.dgEvents->FrozenView()}};
  for (const auto& g : grids) {
    ASSERT_NE(g.Frozen, nullptr);
    // Three thirds of a notch downwards scroll one row.
    for (int i = 0; i < 3; ++i) {
      // Three deltas of -40 make -120, one notch, and the scroll bar counts rows, so its value
      // becomes 1.
      QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -40), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(g.Grid->viewport(), &wheel);
    }
    EXPECT_EQ(g.Grid->verticalScrollBar()->value(), 1) << g.Grid->objectName().toStdString();
    g.Grid->verticalScrollBar()->setValue(5);
    QApplication::processEvents();
    // The records moved on; the title row is still shown above them.
    EXPECT_GT(g.Grid->rowAt(1), 1) << g.Grid->objectName().toStdString();
    EXPECT_TRUE(g.Frozen->isVisible());
    // The frozen view keeps row 0 at its top while the grid below has moved on by five rows.
    EXPECT_EQ(g.Frozen->rowAt(1), 0);
    // The title must end above the viewport, or it would cover the first visible record.
    EXPECT_LE(g.Frozen->geometry().bottom(), g.Grid->viewport()->geometry().top());
    EXPECT_GT(g.Frozen->height(), 0);
  }
}

}  // namespace

