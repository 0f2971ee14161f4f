// The load profile frame without a meter: form defaults, settings, directions, kind and format
// choices, the date handlers, column widths, the popup menu, and the chart's stairs.
#include "advanced_string_grid.h"
#include "clock.h"
#include "frame_srez_3.h"
#include "ini_file.h"
#include "meter_clock.h"
#include "qstring_print.h"
#include "srez_chart.h"

#include <QChart>
#include <QSplitter>

#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

// Minutes and seconds off any half-hour boundary, so a stop time of 14:47:12 can only be the
// clock's own reading, not a rounded slice time.
const QDateTime PcNow(QDate(2026, 3, 15), QTime(14, 47, 12));

// Each test builds its frame on the stack as a child of sheet, with settings in a fresh temporary
// directory and the time held by the fake clock. A frame on the stack is destroyed before TearDown
// and leaves its parent by itself, so it is not deleted twice.
class SrezFrame : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8()); }
  void TearDown() override {
    // Widgets still directly under the sheet are deleted first, while the variable still points at
    // this test's directory.
    qDeleteAll(sheet.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  TIniFile Ini() { return TIniFile(dir.filePath(QStringLiteral("velmar.cfg"))); }
  // Row 0 of the table holds the column titles; Cell takes the column first, then the row.
  static QStringList Titles(const TFrameSrez_3& f) {
    QStringList out;
    for (int c = 0; c < f.SrezTbl->ColCount(); ++c) out << f.SrezTbl->Cell(c, 0);
    return out;
  }
  // The frame laid out on the shown sheet at that size.
  void ShowAt(TFrameSrez_3& f, int width, int height) {
    sheet.resize(width, height);
    f.resize(width, height);
    sheet.show();
    // Layouts take the new sizes while events are processed, so widths and heights measured before
    // this would be stale.
    QApplication::processEvents();
  }

  // Members are destroyed in reverse order: the sheet with its children goes before the clock and
  // the directory. Keep sheet last.
  QTemporaryDir dir;
  platform::FakeClock clock{PcNow};
  QWidget sheet;
};

// The directory is empty here, so everything comes from the frame's own defaults: all six
// directions shown, format index 3, and the unit box disabled.
TEST_F(SrezFrame, DefaultsWithoutSettings) {
  TFrameSrez_3 f(&sheet);
  EXPECT_EQ(f.FFilePrefix, "S_E");
  EXPECT_EQ(f.lbHeader->text(), "Срезы энергии");
  EXPECT_EQ(f.dtpStartDate->date(), PcNow.date());
  EXPECT_EQ(f.dtpStartTime->time(), QTime(0, 0));
  EXPECT_EQ(f.dtpStopTime->time().toString("hh:mm:ss"), "14:47:12");
  EXPECT_EQ(f.cbFrmt->currentIndex(), 3);
  EXPECT_EQ(f.cbFrmt->itemText(6), "00,000000");
  EXPECT_FALSE(f.cbMsur->isEnabled());
  EXPECT_EQ(Titles(f), (QStringList{"Дата", "Время", "Активная ±", "Реактивная ±", "Активная +", "Активная -",
                                    "Реактивная +", "Реактивная -"}));
  // The series name ends with a space that the column title of the same direction does not have.
  EXPECT_EQ(f.SeriesForQplusminus->name(), "Реактивная ± ");
  EXPECT_EQ(f.SeriesForPplus->color(), QColor(255, 0, 128));
  EXPECT_EQ(f.SeriesForQminus->color(), QColor(255, 128, 0));
}

TEST_F(SrezFrame, SettingsRestoredAndWrittenBack) {
  {
    // The inner blocks matter: this ini object is gone before the frame reads the file, and the
    // frame is gone before the file is read back.
    TIniFile ini = Ini();
    for (const char* key : {"ap", "am", "rp", "apm"}) ini.WriteBool("srez", key, false);
    ini.WriteInteger("srez", "enpow", 1);
    ini.WriteBool("srez", "fect", false);
    ini.WriteInteger("srez", "msur", 2);
    // An index the frame does not accept: below, 9 comes up as 3, the same as with no setting.
    ini.WriteInteger("srez", "frmt", 9);
  }
  {
    TFrameSrez_3 f(&sheet);
    EXPECT_EQ(f.KindIndex(), 1);
    EXPECT_TRUE(f.cbMsur->isEnabled());
    EXPECT_EQ(f.cbMsur->currentIndex(), 2);
    EXPECT_EQ(f.cbFrmt->currentIndex(), 3);
    // Only rm and rpm were left out of the file, and a direction without an entry comes up ticked,
    // which leaves the two reactive columns.
    EXPECT_EQ(Titles(f), (QStringList{"Дата", "Время", "Реактивная ±", "Реактивная -"}));
    EXPECT_FALSE(f.SeriesForPplus->isVisible());
    EXPECT_TRUE(f.SeriesForQminus->isVisible());
    f.cbFrmt->setCurrentIndex(5);
    // The index was changed from code, so the handler is called by hand, as after a user's choice.
    f.rgKindClick();
    f.cbReactivM->click();
  }
  TIniFile ini = Ini();
  // The fallbacks passed here and below differ from the expected values, so a key missing from the
  // file fails the test instead of passing by its default.
  EXPECT_EQ(ini.ReadInteger("srez", "frmt", 0), 5);
  EXPECT_EQ(ini.ReadInteger("srez", "enpow", 0), 1);
  EXPECT_FALSE(ini.ReadBool("srez", "rm", true));
  EXPECT_TRUE(ini.ReadBool("srez", "rpm", false));
}

TEST_F(SrezFrame, UntickingEveryDirectionTicksActiveImportAgain) {
  TFrameSrez_3 f(&sheet);
  // All six boxes start ticked, so each click unticks one. Active import, at index 2, goes off at
  // the third click while others remain; only the last click leaves none ticked and brings it
  // back.
  for (int i = 0; i < 6; ++i) f.DirectionBox(i)->click();
  EXPECT_TRUE(f.cbActivP->isChecked());
  EXPECT_TRUE(f.SeriesForPplus->isVisible());
  EXPECT_FALSE(f.SeriesForPplusminus->isVisible());
  EXPECT_EQ(Titles(f), (QStringList{"Дата", "Время", "Активная +"}));
}

TEST_F(SrezFrame, KindSwitchesUnitsHeaderAndFileKey) {
  TFrameSrez_3 f(&sheet);
  // Setting the index alone is not enough: the expectations on unit texts, header and file prefix
  // follow the call to rgKindClick.
  f.SetKindIndex(1);
  f.rgKindClick();
  EXPECT_EQ(f.cbMsur->itemText(0), "Вт (вар)");
  EXPECT_EQ(f.lbHeader->text(), "'Срезы' мощности(Вт,вар)");
  EXPECT_EQ(f.lbHeader->toolTip(), "Вычисляются из срезов энергии");
  EXPECT_EQ(f.FFilePrefix, "S_P");
  f.cbFormat->click();
  // The unit's position survives the change of kind while its text changes: index 1 reads кВт·ч
  // (квар·ч) once the kind is energy again.
  f.cbMsur->setCurrentIndex(1);
  f.SetKindIndex(0);
  f.rgKindClick();
  EXPECT_EQ(f.cbMsur->itemText(1), "кВт·ч (квар·ч)");
  EXPECT_EQ(f.cbMsur->currentIndex(), 1);
  EXPECT_EQ(f.lbHeader->text(), "Срезы энергии(кВт·ч,квар·ч)");
  EXPECT_EQ(f.FFilePrefix, "S_E");
}

TEST_F(SrezFrame, DateHandlersSetTheTimes) {
  TFrameSrez_3 f(&sheet);
  // A time other than midnight, so that the handler's reset to 00:00 shows.
  f.dtpStartTime->setTime(QTime(9, 0));
  f.dtpStartDateChange();
  EXPECT_EQ(f.dtpStartTime->time(), QTime(0, 0));
  // A stop date in the past runs to the last second of its day; going back to today takes the
  // current time from the clock again.
  f.dtpStopDate->setDate(PcNow.date().addDays(-1));
  f.dtpStopDateChange();
  EXPECT_EQ(f.dtpStopTime->time().toString("hh:mm:ss"), "23:59:59");
  f.dtpStopDate->setDate(PcNow.date());
  f.dtpStopDateChange();
  EXPECT_EQ(f.dtpStopTime->time().toString("hh:mm:ss"), "14:47:12");
}

TEST_F(SrezFrame, ColumnWidthsByTheTableRule) {
  TFrameSrez_3 f(&sheet);
  ShowAt(f, 900, 600);
  ASSERT_GT(f.SrezTbl->ClientWidth(), 500);
  // Integer division: the pixels left over go to column 1. With a client width of 880, w is 640 /
  // 6 = 106 and column 1 gets 880 - 99 - 8 - 636 = 137; with column 0 at 100 the columns add up to
  // 873, 7 less than the client width.
  const int client = f.SrezTbl->ClientWidth(), w = (client - 240) / 6;
  EXPECT_EQ(f.SrezTbl->columnWidth(0), 100);
  EXPECT_EQ(f.SrezTbl->columnWidth(1), client - 99 - 8 - 6 * w);
  EXPECT_EQ(f.SrezTbl->columnWidth(7), w);
}

// Laid out as the tab page of a 1600x1000 main window, the chart's plot is tall enough to read
// and the table still shows its rows; with the splitter dragged down to the chart's minimum,
// half of the chart is still plot. Measured with the font the minimum was chosen for (DejaVu
// Sans, which the setup installs), whatever font the machine would take by default.
TEST_F(SrezFrame, ChartHasRoomAtAMainWindowSize) {
  const QFont before = QApplication::font();
  QFont font = before;
  font.setFamilies({QStringLiteral("DejaVu Sans")});
  QApplication::setFont(font);
  // Restores the application font on every way out, including the return made by a failed ASSERT.
  // It is declared before the frame, so the frame is destroyed first.
  struct TFontBack {
    QFont Font;
    ~TFontBack() { QApplication::setFont(Font); }
  } back{before};
  // QFontInfo tells which font was really matched, so a machine without this one stops here and
  // not at a puzzling height below.
  ASSERT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
  TFrameSrez_3 f(&sheet);
  ShowAt(f, 1600, 820);
  EXPECT_GE(f.SrezChart->chart()->plotArea().height(), 180);
  EXPECT_GE(f.SrezTbl->viewport()->height(), 8 * 20);
  // The splitter shares out only the space it has, so the oversized 10000 gives the second pane
  // all it can get and leaves the first at its least.
  f.Splitter1->setSizes({0, 10000});
  QApplication::processEvents();
  EXPECT_GE(f.SrezChart->chart()->plotArea().height(), 100);
}

TEST_F(SrezFrame, PopupShowsTheTableOrTheChartItems) {
  TFrameSrez_3 f(&sheet);
  for (const char* name : {"SaveToFile", "SaveToXLS", "PrintChart", "PrintTable"}) {
    auto* a = new QAction(QString::fromLatin1(name), &f);
    a->setObjectName(QString::fromLatin1(name));
    f.PopupMenu->addAction(a);
  }
  // QMenu::actions also lists hidden actions, so the expected lists hold only if the returned menu
  // really contains no others.
  auto names = [](QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions()) out << a->objectName();
    return out;
  };
  EXPECT_EQ(names(f.PopupMenuPopup(false)), (QStringList{"SaveToFile", "SaveToXLS", "PrintTable"}));
  EXPECT_EQ(names(f.PopupMenuPopup(true)), (QStringList{"PrintChart"}));
  // The same actions stay in the frame's own menu, and choosing a subset must not leave any of
  // them hidden there.
  for (QAction* a : f.PopupMenu->actions()) EXPECT_TRUE(a->isVisible());
}

// A slice gives two points, its value at its start and at its end. In the shortened case the five
// slices pass the limit of 4: the first run keeps 1 and 5, the 5 stretching from x(1) to x(3) over
// the dropped 2, and the second keeps 2 and 9. The scale of 0.5 halves the heights.
TEST(SrezChart, StairsAndRunsOfLongProfiles) {
  TSrezProfile p;
  const QDateTime t0 = MeterWallClock(QDate(2026, 3, 14), QTime(0, 0));
  const int counts[] = {1, 5, 2, 2, 9};
  // The first of the four counts is active import, which SrezStairs reads as series 2.
  for (int i = 0; i < 5; ++i) p.Add(t0.addSecs(1800 * i), {uint16_t(counts[i]), 0, 0, 0});
  auto x = [&](int i) { return double(t0.addSecs(1800 * i).toMSecsSinceEpoch()); };
  QList<QPointF> expected{{x(0), 1}, {x(1), 1}, {x(1), 5}, {x(2), 5}, {x(2), 2},
                          {x(3), 2}, {x(3), 2}, {x(4), 2}, {x(4), 9}};
  EXPECT_EQ(SrezStairs(p, 2, 1.0), expected);  // broken off: no step down
  // Closing gives the last slice its end, so the 9 points become 2 * 5 + 1 = 11: the 9 is carried
  // to x(5) and then drops to 0.
  p.Close(t0.addSecs(1800 * 5));
  expected << QPointF(x(5), 9) << QPointF(x(5), 0);
  EXPECT_EQ(SrezStairs(p, 2, 1.0), expected);
  // Past maxSlices, runs of neighbouring slices keep their lowest and highest value where they
  // came: runs 1 5 2 and 2 9 lose only the 2 between the 5 and the next run.
  EXPECT_EQ(SrezStairs(p, 2, 0.5, 4, 4), (QList<QPointF>{{x(0), 0.5},
                                                      {x(1), 0.5},
                                                      {x(1), 2.5},
                                                      {x(3), 2.5},
                                                      {x(3), 1},
                                                      {x(4), 1},
                                                      {x(4), 4.5},
                                                      {x(5), 4.5},
                                                      {x(5), 0}}));
  // A zero among the archive's longest profile is a step of its own.
  TSrezProfile months;
  // Exactly at the limit, so no slices are merged yet; one more could put the zero into a run. The
  // profile is not closed, hence 2 * n - 1 points.
  for (int i = 0; i < SrezChartMaxSlices; ++i) months.Add(t0.addSecs(1800 * i), {uint16_t(i == 1001 ? 0 : 7), 0, 0, 0});
  const QList<QPointF> stairs = SrezStairs(months, 2, 1.0);
  EXPECT_EQ(stairs.size(), 2 * SrezChartMaxSlices - 1);
  EXPECT_TRUE(stairs.contains(QPointF(x(1001), 0)));
  EXPECT_TRUE(stairs.contains(QPointF(x(1002), 0)));
}

TEST(SrezChart, TimeLabelsOnTheMeterClockAtWholeSteps) {
  auto ms = [](QDate d, QTime t) { return MeterWallClock(d, t).toMSecsSinceEpoch(); };
  const QDate day(2026, 3, 29);
  // The step grows with the range: 30 minutes, 4 hours, 14 days. Labels sit on whole multiples of
  // the step, not at the range's start: 10:10 gives 10:30 first, and 2 July 2026 is day 20636 = 14
  // * 1474 since 1970. A label falling on either end of the range is included.
  const struct {
    qint64 From, To;
    QStringList Texts;
  } cases[] = {
      {ms(day, QTime(0, 0)), ms(day.addDays(1), QTime(0, 0)),
       {"29-03<br>00:00", "29-03<br>04:00", "29-03<br>08:00", "29-03<br>12:00", "29-03<br>16:00", "29-03<br>20:00",
        "30-03<br>00:00"}},
      {ms(day, QTime(10, 10)), ms(day, QTime(12, 0)),
       {"29-03<br>10:30", "29-03<br>11:00", "29-03<br>11:30", "29-03<br>12:00"}},
      {ms(QDate(2026, 7, 1), QTime(0, 0)), ms(QDate(2026, 9, 1), QTime(0, 0)),
       {"02-07<br>00:00", "16-07<br>00:00", "30-07<br>00:00", "13-08<br>00:00", "27-08<br>00:00"}},
  };
  for (const auto& c : cases) {
    QStringList texts;
    for (const TSrezTimeLabel& l : SrezTimeLabels(c.From, c.To)) {
      // Meter wall time is kept as if it were UTC, so formatting X in UTC must give the label's
      // text back. In local time 29 March could lose an hour.
      EXPECT_EQ(l.Text, QDateTime::fromMSecsSinceEpoch(l.X, Qt::UTC).toString("dd-MM<br>hh:mm"));
      texts << l.Text;
    }
    EXPECT_EQ(texts, c.Texts);
  }
}

}  // namespace
