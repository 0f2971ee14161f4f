// The tariff tab's editor with a meter in memory: clicks, option boxes, schedule tabs, calendar
// painting, the write checks moving the editor, and files saved and loaded by the tab.
#include "clock.h"
#include "exception.h"
#include "fake_meter.h"
#include "frame_tarifs_3.h"
#include "meter_clock.h"
#include "qstring_print.h"
#include "scripted_prompter.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A fixture gives each test its own temporary directory, meter, prompter and parent sheet. A frame
// receives only the sheet in its constructor; tests prepare and inspect the meter and prompter
// directly. Frames are locals of the test body, so they are destroyed before the sheet and it
// never deletes them itself.
class TariffFrame : public ::testing::Test {
 protected:
  // Runs before the test body, so the variable is in place when a frame is constructed.
  void SetUp() override { qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8()); }
  // The directory goes with the fixture, so the variable must not outlive it and point the next
  // user at a deleted path.
  void TearDown() override { qunsetenv("VELMAR_PROGRAM_DIR"); }

  // A click that acts: the grid's current cell moves to the cell.
  static void Click(QTableWidget* grid, int row, int col) {
    // The grid reports a change of current cell, not a repeated selection. Dropping the current
    // cell first makes the next call count even when the target was current already.
    grid->setCurrentCell(-1, -1);
    grid->setCurrentCell(row, col);
  }
  // Reads the stored mask, not the grid, and returns its letters: 0x05 gives "AC" and 0 gives "-".
  // Workdays are the default, so checks of days off must pass tdWeekend.
  static QString Zone(TFrameTarifs_3& f, int s, int season, int h, int dayType = tdWorkday) {
    return f.TariffMaskToText(f.Zones(s, season, dayType)[h]);
  }
  // Compares the zones of both day types and the calendar of one schedule. The reserve date is
  // outside this comparison and needs its own check.
  static bool SameSchedule(const TTariffData& a, const TTariffData& b, int s) {
    return std::memcmp(a.FWorkdayZones[s], b.FWorkdayZones[s], sizeof a.FWorkdayZones[s]) == 0 &&
           std::memcmp(a.FWeekendZones[s], b.FWeekendZones[s], sizeof a.FWeekendZones[s]) == 0 &&
           std::memcmp(a.FSeasonCalendar[s], b.FSeasonCalendar[s], sizeof a.FSeasonCalendar[s]) == 0;
  }
  // Makes values that differ by half-hour, season, day type and seed, so swapped tables show up.
  // With seed 1, half-hour 1 of the first season gets 8 on workdays and 14 on days off; larger
  // sums wrap to a byte, as 341 becomes 85.
  static void Fill(TTariffData& d, int s, int seed) {
    for (int season = 0; season < 12; ++season)
      for (int h = 0; h < 48; ++h) {
        d.FWorkdayZones[s][season][h] = uint8_t(h * 7 + season + seed);
        d.FWeekendZones[s][season][h] = uint8_t(h * 13 + season * 3 + seed);
      }
    // Values run from 0 to 12, so days without a season are covered too, and so are entries for
    // dates that do not exist, such as February 31.
    for (int m = 0; m < 12; ++m)
      for (int day = 0; day < 31; ++day) d.FSeasonCalendar[s][m][day] = uint8_t((m + day + seed) % 13);
  }

  QTemporaryDir dir;
  TFakeMeter meter;
  platform::ScriptedPrompter prompter;
  QWidget sheet;
};

TEST_F(TariffFrame, StateAtCreation) {
  TFrameTarifs_3 f(&sheet);
  EXPECT_EQ(f.FFilePrefix, "TAR");
  EXPECT_TRUE(f.FActions.Contains(faRead));
  EXPECT_TRUE(f.FActions.Contains(faWrite));
  EXPECT_FALSE(f.FActions.Contains(faAuto));
  EXPECT_EQ(f.GetReportTitle(), "Основное тарифное расписание");
  EXPECT_EQ(f.cbSeason->count(), 12);
  // The season list opens at the current month; its index counts from 0, hence the subtraction.
  EXPECT_EQ(f.cbSeason->currentIndex(), platform::Now().date().month() - 1);
  EXPECT_EQ(f.pcTarif->currentIndex(), 0);
  EXPECT_EQ(f.pcTarif->tabText(1), "Тарифные сезоны");
  EXPECT_EQ(f.SheduleTab->currentIndex(), 0);
  EXPECT_TRUE(f.DatePanel->isHidden());
  EXPECT_EQ(f.FSeasonBrush, -1);
  for (QCheckBox* b : {f.cbDisableChange, f.cbDisableOverlap, f.cbDuplicateDays, f.cbDuplicateSeason})
    EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(f.dgWorkDay->columnCount(), 9);
  EXPECT_EQ(f.dgWeekDay->horizontalHeaderItem(8)->text(), "H");
  // A new calendar gives each month the season of its own number, in the reserve schedule as well:
  // December 31 holds 12.
  EXPECT_EQ(f.FSeasonCalendar[1][11][30], 12);
  EXPECT_EQ(f.FWeekendZones[0][3][3], 0);
  EXPECT_EQ(f.SeasonBtn[5]->text(), "Сезон 6");
}

// Every caption of the tab, as the user reads it.
TEST_F(TariffFrame, CaptionsOfTheTab) {
  TFrameTarifs_3 f(&sheet);
  // Widgets are looked up by object name, so renaming one breaks this table even when its caption
  // is unchanged.
  const struct {
    const char* name;
    const char* text;
  } captions[] = {
      {"lbHeader", ""},
      {"cbDisableChange", "Запретить изменение"},
      {"cbDisableOverlap", "Запретить перекрытие тарифов"},
      {"cbDuplicateDays", "Дублировать рабочие и выходные дни"},
      {"cbDuplicateSeason", "Дублировать все сезоны"},
      {"Label3", ""},
      {"btnClearAll", "Очистить всё"},
      {"Label1", "Тарифы рабочих дней"},
      {"Label2", "Тарифы выходных дней"},
      {"Label4", "Переход на резервное расписание:"},
      {"SeasonClearBtn", "Обнулить всё"},
      {"MonthSeasonBtn", "Сезоны по месяцам"},
      {"Season1Btn", "Сезон 1"},
      {"Season12Btn", "Сезон 12"},
  };
  for (const auto& c : captions) {
    QWidget* w = f.findChild<QWidget*>(QString::fromLatin1(c.name));
    // Stops the test here, because the casts below would otherwise turn a missing widget into a
    // misleading "has no caption" failure.
    ASSERT_NE(w, nullptr) << c.name;
    QString text;
    // Labels and buttons share no base class with a text, so each is tried in turn. Check boxes
    // and push buttons both pass through the button branch.
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    else ADD_FAILURE() << c.name << " has no caption";
    EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
  }
  EXPECT_EQ(f.SheduleTab->tabText(0), "Основные");
  EXPECT_EQ(f.SheduleTab->tabText(1), "Резервные");
  EXPECT_EQ(f.pcTarif->tabText(0), "Тарифные зоны");
  EXPECT_EQ(f.pcTarif->tabText(1), "Тарифные сезоны");
  QStringList seasons, titles;
  for (int i = 0; i < f.cbSeason->count(); ++i) seasons << f.cbSeason->itemText(i);
  EXPECT_EQ(seasons.first(), "Сезон 1");
  EXPECT_EQ(seasons.last(), "Сезон 12");
  for (int c = 0; c < f.dgWorkDay->columnCount(); ++c) titles << f.dgWorkDay->horizontalHeaderItem(c)->text();
  EXPECT_EQ(titles.join(QLatin1Char(' ')), "Зона A B C D E F G H");
}

TEST_F(TariffFrame, ZoneClicksFollowTheOptions) {
  TFrameTarifs_3 f(&sheet);
  f.cbSeason->setCurrentIndex(2);
  // Grid column 0 holds the time and column c stands for bit c - 1. Column 2 therefore adds 0x02
  // to 0x05, giving 0x07, while overlap is allowed.
  f.FWorkdayZones[0][2][4] = 0x05;  // AC
  Click(f.dgWorkDay, 4, 2);         // B
  EXPECT_EQ(Zone(f, 0, 2, 4), "ABC");
  EXPECT_EQ(Zone(f, 0, 2, 4, tdWeekend), "-");

  f.FWorkdayZones[0][2][4] = 0x05;
  f.cbDisableOverlap->setChecked(true);  // every half-hour gets tariff A first
  EXPECT_EQ(Zone(f, 0, 2, 4), "A");
  // The mask is written past the editor, so it can overlap although the option forbids it. The
  // click must then replace both tariffs with B instead of adding to them.
  f.FWorkdayZones[0][2][4] = 0x05;
  Click(f.dgWorkDay, 4, 2);
  EXPECT_EQ(Zone(f, 0, 2, 4), "B");

  // Both duplications: the half-hour of season 3 goes to every season, both day types.
  f.cbDuplicateDays->setChecked(true);
  f.cbDuplicateSeason->setChecked(true);
  // Overlap is still forbidden here, so D replaces what every season held. The click is made on
  // the days-off grid and must reach the workdays too.
  Click(f.dgWeekDay, 10, 4);  // D on days off
  for (int season = 0; season < 12; ++season) {
    EXPECT_EQ(Zone(f, 0, season, 10), "D") << season;
    EXPECT_EQ(Zone(f, 0, season, 10, tdWeekend), "D") << season;
  }
  EXPECT_EQ(Zone(f, 1, 2, 10), "-");  // the reserve schedule is another

  // A click on the cell that is already current changes nothing.
  f.cbDuplicateSeason->setChecked(false);
  f.cbDuplicateDays->setChecked(false);
  f.cbDisableOverlap->setChecked(false);
  // This half-hour still holds D from the duplicated click. With overlap allowed, choosing a
  // tariff that is already set takes it off, which leaves "-".
  f.dgWorkDay->setCurrentCell(10, 4);
  EXPECT_EQ(Zone(f, 0, 2, 10), "-");
  // Click() would drop the current cell first and so count as a new click, bringing D back; the
  // plain call must not.
  f.dgWorkDay->setCurrentCell(10, 4);
  EXPECT_EQ(Zone(f, 0, 2, 10), "-");
}

// Only a click or a key edits: the focus coming to a grid by the Tab key moves no cell.
TEST_F(TariffFrame, FocusFromTheKeyboardEditsNothing) {
  TFrameTarifs_3 f(&sheet);
  for (QTableWidget* g : {f.dgWorkDay, f.dgWeekDay, f.sgCal}) {
    // The brush for season 3 is held down so that an unwanted move in the calendar would leave a
    // trace; without a brush the calendar would not change anyway.
    f.SeasonBtn[2]->click();
    // A Qt item view without a current cell picks one when it gains focus. The grids treat a
    // change of current cell as a click, so that default has to be kept from happening.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(g, &in);
    EXPECT_EQ(g->currentRow(), -1) << g->objectName().toStdString();
    f.SeasonBtn[2]->click();
  }
  for (int season = 0; season < 12; ++season)
    for (int h = 0; h < 48; ++h) ASSERT_EQ(f.FWorkdayZones[0][season][h] | f.FWeekendZones[0][season][h], 0);
  // January 1 keeps its initial season 1; the brush would have made it 3.
  EXPECT_EQ(f.FSeasonCalendar[0][0][0], 1);
}

TEST_F(TariffFrame, DisableChangeBlocksZonesButNotTheCalendar) {
  TFrameTarifs_3 f(&sheet);
  f.cbSeason->setCurrentIndex(0);
  // AB is chosen because each of the later actions could damage it: forbidding overlap would cut
  // it to A, and clearing would leave "-". Season 6 is checked for an unwanted copy.
  f.FWorkdayZones[0][0][0] = 0x03;
  f.cbDisableChange->setChecked(true);
  Click(f.dgWorkDay, 0, 3);
  f.cbDisableOverlap->setChecked(true);
  f.cbDuplicateSeason->setChecked(true);
  f.btnClearAll->click();
  EXPECT_EQ(Zone(f, 0, 0, 0), "AB");
  EXPECT_EQ(Zone(f, 0, 5, 0), "-");

  // The brush holds the button's index from 0, while the calendar stores season numbers from 1, so
  // brush 4 paints 5.
  f.SeasonBtn[4]->click();
  EXPECT_EQ(f.FSeasonBrush, 4);
  // Row 0 and column 0 are headers: row 3 is March and column 6 is day 6, stored at [2][5].
  Click(f.sgCal, 3, 6);  // March 6
  EXPECT_EQ(f.FSeasonCalendar[0][2][5], 5);
  f.SeasonBtn[4]->click();  // raised again: no brush
  EXPECT_EQ(f.FSeasonBrush, -1);
  Click(f.sgCal, 3, 7);
  // Without a brush the cell keeps March's own season.
  EXPECT_EQ(f.FSeasonCalendar[0][2][6], 3);
}

TEST_F(TariffFrame, ClearAllAndTheCalendarButtonsFromMacroCaptions) {
  TFrameTarifs_3 f(&sheet);
  f.FWorkdayZones[0][7][7] = 0x30;
  // ClickButton finds the button by its visible caption, so a changed caption breaks macros that
  // use it.
  f.ClickButton("Очистить всё");
  EXPECT_EQ(Zone(f, 0, 7, 7), "-");
  f.cbDisableOverlap->setChecked(true);
  // Forbidding overlap has already put A everywhere, so E and F are set again to let the next
  // press show its own effect.
  f.FWorkdayZones[0][7][7] = 0x30;
  f.ClickButton("");
  EXPECT_EQ(Zone(f, 0, 7, 7), "A");
  f.ClickButton("Обнулить всё");
  EXPECT_EQ(f.FSeasonCalendar[0][6][6], 0);
  f.ClickButton("Сезоны по месяцам");
  EXPECT_EQ(f.FSeasonCalendar[0][6][6], 7);
  f.ClickButton("Обнулить");  // no such button
  // Part of a caption must not match: had "Обнулить всё" been pressed, this would be 0.
  EXPECT_EQ(f.FSeasonCalendar[0][6][6], 7);
}

TEST_F(TariffFrame, ScheduleTabsExchangeTheOptionsSelectTabDoesNot) {
  TFrameTarifs_3 f(&sheet);
  f.cbDuplicateDays->setChecked(true);
  // Each schedule has its own set of options. Changing the tab swaps the check boxes to the other
  // set and shows or hides the date panel with them.
  f.SheduleTab->setCurrentIndex(1);  // as a click
  EXPECT_EQ(f.CurrentSchedule(), 1);
  EXPECT_EQ(f.GetReportTitle(), "Резервное тарифное расписание");
  EXPECT_FALSE(f.cbDuplicateDays->isChecked());
  EXPECT_FALSE(f.DatePanel->isHidden());
  f.SheduleTab->setCurrentIndex(0);
  EXPECT_TRUE(f.cbDuplicateDays->isChecked());
  EXPECT_TRUE(f.DatePanel->isHidden());

  // SelectTab changes the schedule but leaves the boxes and the panel as they stood, so they may
  // still show the other schedule's state.
  f.SelectTab("Резервные");
  EXPECT_EQ(f.CurrentSchedule(), 1);
  EXPECT_TRUE(f.cbDuplicateDays->isChecked());
  EXPECT_TRUE(f.DatePanel->isHidden());
  // The same call also takes captions of the zone and season pages; choosing one of those leaves
  // the schedule alone.
  f.SelectTab("Тарифные сезоны");
  EXPECT_EQ(f.CurrentSchedule(), 1);
  f.SelectTab("Основные");
  EXPECT_EQ(f.CurrentSchedule(), 0);
}

TEST_F(TariffFrame, CalendarHeadersPaintAWholeMonthOrADayOfEveryMonth) {
  TFrameTarifs_3 f(&sheet);
  sheet.resize(1000, 700);
  f.resize(1000, 700);
  sheet.show();
  // The calendar page must be shown and laid out before its cell rectangles are used to aim the
  // presses.
  f.pcTarif->setCurrentIndex(1);
  QApplication::processEvents();
  // Header painting answers to a mouse press, not to a change of current cell, so Click() cannot
  // stand in for it. The event goes to the viewport, whose coordinates visualRect uses.
  auto press = [&](int row, int col) {
    const QRect r = f.sgCal->visualRect(f.sgCal->model()->index(row, col));
    QMouseEvent e(QEvent::MouseButtonPress, r.center(), f.sgCal->viewport()->mapToGlobal(r.center()), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.sgCal->viewport(), &e);
  };
  press(2, 0);  // February without a brush
  EXPECT_EQ(f.FSeasonCalendar[0][1][0], 2);
  f.SeasonBtn[8]->click();
  press(2, 0);
  // All 31 entries of the row are painted, including days February does not have.
  for (int day = 0; day < 31; ++day) EXPECT_EQ(f.FSeasonCalendar[0][1][day], 9) << day;
  EXPECT_EQ(f.FSeasonCalendar[0][2][0], 3);
  // Column 15 is day 15, stored at index 14 of every month.
  press(0, 15);
  for (int m = 0; m < 12; ++m) EXPECT_EQ(f.FSeasonCalendar[0][m][14], 9) << m;
  EXPECT_EQ(f.sgCal->currentRow(), -1);  // the headers are no cells to select
}

TEST_F(TariffFrame, LayoutFollowsTheResizeRulesAndTheScrollBarMovesBothGrids) {
  TFrameTarifs_3 f(&sheet);
  sheet.resize(1000, 640);
  f.resize(1000, 640);
  sheet.show();
  QApplication::processEvents();
  for (QTableWidget* g : {f.dgWorkDay, f.dgWeekDay}) {
    const int panel = g->viewport()->width();
    // Eight equal tariff columns, with the time column taking what is left. A viewport of 450
    // gives (450 - 88) / 8 - 1 = 44 per tariff and 450 - 352 = 98 for the time.
    const int w = (panel - 88) / 8 - 1;
    for (int c = 1; c < 9; ++c) EXPECT_EQ(g->columnWidth(c), w) << c;
    EXPECT_EQ(g->columnWidth(0), panel - 8 * w);
  }
  // Rows are 20 pixels high and only whole ones count. A height of 410 shows 20 rows, so the bar
  // ends at 28 and the last page still reaches 23:30.
  const int visible = f.dgWorkDay->viewport()->height() / 20;
  EXPECT_EQ(f.ScrollBar->pageStep(), visible);
  EXPECT_EQ(f.ScrollBar->maximum(), 48 - visible);
  f.ScrollBar->setValue(5);
  // The row at the top edge proves that both grids scrolled together.
  EXPECT_EQ(f.dgWorkDay->rowAt(0), 5);
  EXPECT_EQ(f.dgWeekDay->rowAt(0), 5);

  f.pcTarif->setCurrentIndex(1);
  QApplication::processEvents();
  const int client = f.sgCal->viewport()->width();
  // The day columns share the width and the month column takes the remainder: a width of 1000
  // gives (1000 - 95) / 31 = 29 per day and 1000 - 899 = 101 for the month.
  EXPECT_EQ(f.sgCal->columnWidth(31), (client - 95) / 31);
  EXPECT_EQ(f.sgCal->columnWidth(0), client - 31 * ((client - 95) / 31));
}

TEST_F(TariffFrame, ReadRefreshesTheOptionsAndTheDate) {
  meter.version = 400;
  // One tariff in every half-hour, the same for both day types, is data that satisfies the overlap
  // and duplication options, so reading it must tick them.
  meter.SetAny(30, QByteArray(48, 1));
  meter.SetAny(31, QByteArray(48, 1));
  meter.SetAny(54, QByteArray(31, 1));
  meter.SetAny(55, MeterTime(QDateTime(QDate(2028, 2, 29), QTime(0, 0))));
  TFrameTarifs_3 f(&sheet);
  f.Read();
  EXPECT_TRUE(f.cbDisableChange->isChecked());
  EXPECT_TRUE(f.cbDisableOverlap->isChecked());
  EXPECT_TRUE(f.cbDuplicateDays->isChecked());
  EXPECT_TRUE(f.cbDuplicateSeason->isChecked());
  f.SheduleTab->setCurrentIndex(1);
  // The changeover date is checked only after a read with the reserve schedule chosen.
  f.Read();
  EXPECT_EQ(f.DateTimePicker->date(), QDate(2028, 2, 29));
  f.DateTimePicker->setDate(QDate(2029, 3, 1));
  EXPECT_EQ(f.FReserveDate, MeterWallClock(QDate(2029, 3, 1), QTime(0, 0)));
}

TEST_F(TariffFrame, FailedChecksMoveTheEditorAndOpenNoAccess) {
  meter.version = 550;
  TFrameTarifs_3 f(&sheet);
  // A schedule that passes the checks: tariff A everywhere and season 1 on each day. Each fault is
  // then added alone, so it is clear which check fired.
  for (int s = 0; s < 12; ++s) {
    std::memset(f.FWorkdayZones[0][s], 1, 48);
    std::memset(f.FWeekendZones[0][s], 1, 48);
  }
  std::memset(f.FSeasonCalendar[0], 1, sizeof f.FSeasonCalendar[0]);
  // At this version a calendar may name seasons 1 to 7, so 8 is the first value refused and 7, set
  // below, is accepted.
  f.FSeasonCalendar[0][7][30] = 8;
  EXPECT_THROW(f.Write(), Exception);
  EXPECT_EQ(f.pcTarif->currentIndex(), 1);

  f.FSeasonCalendar[0][7][30] = 7;
  // Mask 3 is A and B together in season 5. The season list is moved to season 1 so that ending at
  // index 4 shows the editor went to the faulty season.
  f.FWeekendZones[0][4][0] = 3;
  f.cbSeason->setCurrentIndex(0);
  try {
    f.Write();
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Для данного счетчика в тарифной зоне можно устанавливать\nтолько один из тарифов от A до D !");
  }
  EXPECT_EQ(f.pcTarif->currentIndex(), 0);
  EXPECT_EQ(f.cbSeason->currentIndex(), 4);
  // Both refusals came before any session was opened, so a bad schedule causes no traffic.
  EXPECT_TRUE(meter.session.empty());

  f.FWeekendZones[0][4][0] = 1;
  f.Write();
  EXPECT_EQ(meter.session.front(), "open 5");
  EXPECT_EQ(meter.session.back(), "close");
}

TEST_F(TariffFrame, SavedSchedulesLoadBackIdentical) {
  TFrameTarifs_3 saved(&sheet);
  // Different seeds keep the schedules apart, so loading one into the other's place would be
  // noticed.
  Fill(saved, 0, 1);
  Fill(saved, 1, 2);
  saved.FReserveDate = MeterWallClock(QDate(2027, 10, 31), QTime(0, 0));
  const QString main = dir.filePath("TARmain.txt"), reserve = dir.filePath("TARreserve.txt");
  saved.SaveToFile(main);
  // SaveToFile and LoadFromFile work on the chosen schedule, so the tab has to be selected before
  // each reserve file.
  saved.SelectTab("Резервные");
  saved.SaveToFile(reserve);

  TFrameTarifs_3 loaded(&sheet);
  loaded.LoadFromFile(main);
  loaded.SelectTab("Резервные");
  loaded.LoadFromFile(reserve);
  EXPECT_TRUE(SameSchedule(saved, loaded, 0));
  EXPECT_TRUE(SameSchedule(saved, loaded, 1));
  EXPECT_EQ(loaded.FReserveDate, saved.FReserveDate);
  EXPECT_EQ(loaded.DateTimePicker->date(), QDate(2027, 10, 31));
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_TRUE(loaded.cbDisableChange->isChecked());  // options refreshed from the file
}

TEST_F(TariffFrame, HandWrittenFilesOfEachKindLoad) {
  TFrameTarifs_3 f(&sheet);
  f.LoadFromFile(TARIFF_FILES "/TARhand_main.TXT");
  EXPECT_EQ(Zone(f, 0, 0, 0), "A");
  EXPECT_EQ(Zone(f, 0, 0, 0, tdWeekend), "B");
  // Half-hours count from midnight: 14 starts at 07:00 and 47 at 23:30.
  EXPECT_EQ(Zone(f, 0, 0, 14), "AC");
  EXPECT_EQ(Zone(f, 0, 11, 47, tdWeekend), "H");
  EXPECT_EQ(Zone(f, 0, 6, 20), "-");
  EXPECT_EQ(f.FSeasonCalendar[0][0][0], 1);
  // June 15 is in season 7, not the month's own 6, which shows that the file's calendar was used.
  // February 31 does not exist and reads as 0.
  EXPECT_EQ(f.FSeasonCalendar[0][5][14], 7);
  EXPECT_EQ(f.FSeasonCalendar[0][11][30], 12);
  EXPECT_EQ(f.FSeasonCalendar[0][1][30], 0);

  f.SelectTab("Резервные");
  f.LoadFromFile(TARIFF_FILES "/TARhand_reserve.VLZ");
  EXPECT_EQ(Zone(f, 1, 3, 0), "D");
  EXPECT_EQ(f.FSeasonCalendar[1][3][0], 4);
  EXPECT_EQ(f.FReserveDate, MeterWallClock(QDate(2027, 1, 15), QTime(0, 0)));
  EXPECT_TRUE(prompter.boxes.empty());

  // Opened by the dialog: its filter names both kinds.
  prompter.fileAnswers.push_back(QStringLiteral(TARIFF_FILES "/TARhand_main.TXT"));
  f.LoadFromFile("");
  ASSERT_EQ(prompter.fileRequests.size(), 1u);
  EXPECT_EQ(prompter.fileRequests[0].filter, "Таблица электросчетчика|TAR*.TXT;TAR*.VLZ");
  EXPECT_EQ(prompter.fileRequests[0].title, "Загрузка таблицы");
}

TEST_F(TariffFrame, FileWithoutCalendarOrDateShowsItsNotice) {
  TFrameTarifs_3 f(&sheet);
  Fill(f, 0, 3);
  const QString path = dir.filePath("TARshort.txt");
  f.SaveToFile(path);
  // Only the zone table and its header: cut the file after the first table.
  QFile file(path);
  // Opened without text translation, so the search below sees the line ends exactly as saved.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  // Finds the 23:30 row, the last of the zone table, then the blank line after it. The 4 keeps
  // that blank line and drops everything behind it.
  bytes.truncate(bytes.indexOf("\r\n\r\n", bytes.indexOf("+\r\n|23:30")) + 4);
  // Emptied first, or the old tail would remain after the shorter text.
  file.resize(0);
  file.write(bytes);
  file.close();

  // The file came from the main schedule but is loaded as the reserve one, which also needs a
  // date. Both gaps are reported in a single box.
  f.SelectTab("Резервные");
  f.LoadFromFile(path);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Предупреждение");
  EXPECT_EQ(prompter.boxes[0].text,
            "Указанный файл не содержит произвольные тарифные сезоны!\nТарифные сезоны расписаны по месяцам.\n"
            "Проверьте дату перехода на резервное расписание!");
  EXPECT_EQ(f.FWorkdayZones[1][5][5], f.FWorkdayZones[0][5][5]);
  // The source calendar held (4 + 4 + 3) % 13 = 11 here; 5 is the month's own season, used when
  // the file has no calendar.
  EXPECT_EQ(f.FSeasonCalendar[1][4][4], 5);
}

}  // namespace
