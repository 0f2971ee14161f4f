/*
 * Checks the archive logic that works without a device: which requests are made, how raw bytes
 * become records, and what the grid shows for them. The parameter number and the meter version
 * together choose the layout, and for parameter 14 also whether there are one or two sets.
 * DecodeArhivRecord turns an answer into a record, and an array of records then feeds the detail
 * box and the saved text rows.
 */
#include "arhiv_core.h"

#include "berlin_time.h"
#include "exception.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

namespace {

// The first two fields are the input, the other three the expected results.
struct LayoutCase {
  int param, version, columns;
  bool twoSets;
  int requests;
};

class ArhivLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ArhivLayout, ColumnsAndRequestsFollowTheVersion) {
  const auto c = GetParam();
  EXPECT_EQ(ArhivGridColumns(c.param, c.version), c.columns);
  // ArhivTwoSetVersion knows the version alone, so the parameter is tested beside it: 15 with
  // version 340 has to come out false.
  EXPECT_EQ(ArhivTwoSetVersion(c.version) && c.param == 14, c.twoSets);
  EXPECT_EQ(int(ArhivRequestPlan(c.param, c.version).size()), c.requests);
}

// Pairs such as 333/334 and 349/350 sit on both sides of each change of layout. A plan has 33
// requests, one per record, and 66 where two sets are read.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ArhivLayout,
    ::testing::Values(LayoutCase{14, 326, 4, false, 33}, LayoutCase{14, 327, 7, false, 33},
                      LayoutCase{14, 333, 7, false, 33}, LayoutCase{14, 334, 4, true, 66},
                      LayoutCase{14, 340, 4, true, 66}, LayoutCase{14, 349, 4, true, 66},
                      LayoutCase{14, 350, 7, false, 33}, LayoutCase{14, 358, 7, false, 33},
                      LayoutCase{14, 359, 4, true, 66}, LayoutCase{14, 399, 4, true, 66},
                      LayoutCase{14, 400, 7, false, 33}, LayoutCase{15, 340, 13, false, 33},
                      LayoutCase{16, 340, 17, false, 33}, LayoutCase{16, 200, 17, false, 33}));

TEST(Arhiv, RequestPlanWalksBackwardsAndReadsTheCurrentSetOnTwoSetMeters) {
  const auto plan = ArhivRequestPlan(14, 340);
  ASSERT_EQ(plan.size(), 66u);
  EXPECT_EQ(plan[0].A, 0);
  EXPECT_EQ(plan[0].C, 0);
  EXPECT_EQ(plan[1].A, 0);
  EXPECT_EQ(plan[1].C, 1);
  EXPECT_EQ(plan[1].Set, 1);
  // Each record takes two requests here, so plan[2] opens the second record. The values step back
  // modulo 256: 0, 255, 254 and so on, and the 33rd is 256 - 32 = 224.
  EXPECT_EQ(plan[2].A, 255);
  EXPECT_EQ(plan[65].A, 224);
  EXPECT_EQ(plan[65].Record, 32);
  const auto single = ArhivRequestPlan(15, 340);
  std::vector<int> indexes;
  for (const auto& r : single) {
    EXPECT_EQ(r.Param, 15);
    EXPECT_EQ(r.B, 0);
    EXPECT_EQ(r.C, 0);
    indexes.push_back(r.A);
  }
  EXPECT_EQ(indexes.front(), 0);
  EXPECT_EQ(indexes[1], 255);
  EXPECT_EQ(indexes[2], 254);
  EXPECT_EQ(indexes.back(), 224);
}

TEST(Arhiv, TitlesFollowLayoutAndSetView) {
  EXPECT_EQ(ArhivTitles(14, 340, 0),
            QStringList({"Дата и время", "Напряжение фазы A", "Напряжение фазы B", "Напряжение фазы C"}));
  EXPECT_EQ(ArhivTitles(14, 340, 1),
            QStringList({"Дата и время", "Ток фазы A", "Ток фазы B", "Ток фазы C"}));
  // A one-set meter has no current events to toggle to.
  EXPECT_EQ(ArhivTitles(14, 326, 1), ArhivTitles(14, 326, 0));
  EXPECT_EQ(ArhivTitles(14, 326, 0)[3], "Напряжение фазы C");
  EXPECT_EQ(ArhivTitles(14, 400, 0),
            QStringList({"Дата и время", "Напряжение фазы A", "Ток фазы A", "Напряжение фазы B",
                         "Ток фазы B", "Напряжение фазы C", "Ток фазы C"}));
  EXPECT_EQ(ArhivTitles(16, 400, 1).size(), 17);
  EXPECT_EQ(ArhivTitles(16, 400, 1)[16], "Сканирование пароля");
}

TEST(Arhiv, ClicksToggleOnlyOnTwoSetTitles) {
  EXPECT_EQ(ArhivClickAction(14, 340, false, 2, 0), TArhivClick::ToggleSet);
  EXPECT_EQ(ArhivClickAction(14, 340, true, 2, 3), TArhivClick::None);
  // Column 0 holds the date in both sets, so a click on its title toggles nothing.
  EXPECT_EQ(ArhivClickAction(14, 340, false, 0, 0), TArhivClick::None);
  EXPECT_EQ(ArhivClickAction(14, 326, false, 2, 0), TArhivClick::None);
  EXPECT_EQ(ArhivClickAction(16, 400, true, 7, 1), TArhivClick::Detail);
  EXPECT_EQ(ArhivClickAction(16, 400, false, 7, 1), TArhivClick::None);
  EXPECT_EQ(ArhivViewedSet(14, 340, 1), 1);
  // A choice of set 1 falls back to 0 where the version has one set.
  EXPECT_EQ(ArhivViewedSet(14, 400, 1), 0);
}

TEST(Arhiv, DecodesTheFirstNineBytesAndRejectsShortAnswers) {
  // Six time bytes run from seconds to year, then come the events, low byte first (0x40, 0x80
  // gives 0x8040), and the detail. The tenth byte is ignored.
  const uint8_t bytes[10] = {5, 4, 3, 2, 1, 26, 0x40, 0x80, 0x05, 0xEE};
  const TArhivRecord r = DecodeArhivRecord({bytes, 10}, 16);
  EXPECT_EQ(r.Events, 0x8040);
  EXPECT_EQ(r.Detail, 5);
  EXPECT_EQ(ArhivTimeText(r), "02-01-26 03:04:05");
  try {
    // Eight bytes are one too few; the message has to carry the parameter number passed in.
    DecodeArhivRecord({bytes, 8}, 16);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("16"));
  }
  EXPECT_THROW(DecodeArhivRecord({nullptr, 10}, 15), Exception);
}

TEST(Arhiv, EmptyAndDamagedRecordsShowTheirDates) {
  // The two texts differ in the year, so a record still in its initial state can be told from an
  // empty or damaged one.
  EXPECT_EQ(ArhivTimeText(InitialArhivRecord()), "01-01-01 00:00:00");
  EXPECT_EQ(ArhivTimeText(TArhivRecord{}), "01-01-00 00:00:00");
  TArhivRecord bad;
  const uint8_t t[6] = {0, 61, 25, 31, 2, 9};  // 31 February, invalid time
  std::copy(t, t + 6, bad.Time);
  // An impossible date gives the fixed text and is not rolled over into March.
  EXPECT_EQ(ArhivTimeText(bad), "01-01-00 00:00:00");
}

// The meter records its own season change at 02:00 on the day a PC in Berlin skips that hour.
TEST(Arhiv, RecordsInTheHourThePcSkipsShowTheirTime) {
  const TBerlinTime berlin;
  const struct {
    uint8_t Time[6];
    const char* Text;
  } cases[] = {{{0, 0, 2, 29, 3, 26}, "29-03-26 02:00:00"}, {{59, 59, 2, 29, 3, 26}, "29-03-26 02:59:59"}};
  for (const auto& c : cases) {
    TArhivRecord r;
    std::copy(c.Time, c.Time + 6, r.Time);
    // A conversion through Berlin local time would move 02:00 to another hour, so the text has to
    // come from the stored fields.
    EXPECT_EQ(ArhivTimeText(r), c.Text);
  }
}

TEST(Arhiv, DetailBoxOfSeasonChanges) {
  TArhivRecordSet set{};
  const uint8_t bytes[9] = {30, 15, 12, 24, 3, 26, 0x40, 0, 5};
  // Grid row 0 holds the titles, so the record at index 2 belongs to row 3. Event 0x40 is bit 6
  // and stands in column 7; detail 5 has bits 0 and 2 set, which gives the two lines of text.
  set[2] = DecodeArhivRecord({bytes, 9}, 16);
  TArhivDetailBox box;
  ASSERT_TRUE(ArhivDetailBox(16, 400, set, 7, 3, box));
  EXPECT_EQ(box.Caption, "Уточнение для 'Изм. сезонов'");
  EXPECT_EQ(box.Text,
            "24-03-26 12:15:30\n\nИзменена дата переключения на 'лето'"
            "\nВкл. режим авт. расчета даты перекл. на 'лето'");
  EXPECT_FALSE(ArhivDetailBox(16, 400, set, 7, 2, box));  // unmarked record
  set[2].Detail = 0;
  EXPECT_FALSE(ArhivDetailBox(16, 400, set, 7, 3, box));
  set[2].Events = 0x0001;
  set[2].Detail = 0xFF;
  EXPECT_FALSE(ArhivDetailBox(16, 400, set, 1, 3, box));  // "Откр. крышки" has no texts
  set[2].Events = 0x0010;
  set[2].Detail = 0x84;  // "Изм. тарифов": only bits 0 and 1 have texts
  EXPECT_FALSE(ArhivDetailBox(16, 400, set, 5, 3, box));
}

TEST(Arhiv, SavedErrorArchiveHasThirteenColumnsOfMarks) {
  TArhivRecordSet set;
  set.fill(InitialArhivRecord());
  // For parameter 15 the column does not follow from the bit number: bit 1 marks column 1 and bit
  // 15 marks column 12.
  set[0].Events = 0x0002 | 0x8000;
  const auto rows = ArhivTextRows(15, 400, 0, set);
  // One title row and 33 records.
  ASSERT_EQ(rows.size(), 34u);
  EXPECT_EQ(rows[0][0], "Дата и время");
  EXPECT_EQ(rows[0][1], "Сбой часов");
  EXPECT_EQ(rows[0][12], "Ошибка ОЗУ");
  for (const auto& row : rows) EXPECT_EQ(row.size(), 13);
  EXPECT_EQ(rows[1][1], "+");
  EXPECT_EQ(rows[1][2], " ");
  EXPECT_EQ(rows[1][12], "+");
  EXPECT_EQ(rows[33][0], "01-01-01 00:00:00");
  EXPECT_EQ(rows[33][1], " ");
}

TEST(Arhiv, WidthsSplitByQuotientAndRemainder) {
  // 100 / 3 is 33 with remainder 1, and the first column takes the extra pixel. A negative total
  // gives zeros, and a count of 0 gives an empty list.
  EXPECT_EQ(SplitWidths(100, 3), (std::vector<int>{34, 33, 33}));
  EXPECT_EQ(SplitWidths(12, 4), (std::vector<int>{3, 3, 3, 3}));
  EXPECT_EQ(SplitWidths(-5, 2), (std::vector<int>{0, 0}));
  EXPECT_TRUE(SplitWidths(10, 0).empty());
}

}  // namespace
