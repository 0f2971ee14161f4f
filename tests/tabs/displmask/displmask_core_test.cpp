/*
 * Checks the conversions of the display mask between its three shapes: the state with its ticks,
 * the records sent to the meter, and the tables saved as text. It also covers which items a
 * version allows and how the two times are checked. Most tests go one way and back, comparing
 * exact bits or the reloaded state, so a shifted item or row shows up at once.
 */
#include "displmask_core.h"

#include "codepage.h"
#include "exception.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

namespace {

// Takes the path of a real file, including the conversion to the ANSI code page, so Cyrillic
// labels that did not survive it would show up as well.
TStringTable ThroughText(const TStringTable& table) {
  QStringList lines = SplitFileLines(platform::ToAnsi(GridText(table)));
  TStringTable parsed;
  ParseGridText(lines, parsed);
  return parsed;
}

// The top byte is widened before the shift, because as an int it could run into the sign bit.
uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

TEST(DisplMaskCore, ManualBitsBothWays) {
  TDisplMaskState s;
  s.Manual[24] = true;  // two bits
  s.Manual[26] = true;  // three places on
  s.Manual[12] = true;
  s.ManualTarif[0] = s.ManualTarif[7] = true;
  s.ManualDirect[5] = true;
  const TDisplManualRecord r = EncodeDisplManual(s);
  // Item numbers are not bit numbers throughout: item 24 fills bits 24 and 25, and item 26 lands
  // on bit 28. Bit 0 is expected although the test ticks no item 0. Tariffs 0 and 7 make 0x81,
  // direction 5 makes 0x20.
  EXPECT_EQ(Word(r.data()), 1u | 1u << 12 | 3u << 24 | 1u << 28);
  EXPECT_EQ(r[4], 0x81);
  EXPECT_EQ(r[5], 0x20);

  TDisplMaskState back;
  // Byte 3 holds bits 24 to 31, so 0x02 is bit 25. Either bit of the pair is enough to tick item
  // 24, and the bit must not be taken for item 25.
  const uint8_t onlyBit25[6] = {0, 0, 0, 0x02, 0, 0};
  DecodeDisplManual(onlyBit25, back);
  EXPECT_TRUE(back.Manual[24]);
  EXPECT_FALSE(back.Manual[25]);
}

TEST(DisplMaskCore, AutomaticRecordLayout) {
  TDisplMaskState s;
  ApplyDisplFixedItems(s);
  s.Auto[2] = true;   // second word bit 1
  s.Auto[13] = true;  // current: manual bit 10
  s.Auto[17] = true;  // never cycled: no bit
  s.Auto[27] = true;  // ratios: bits 24 and 25
  s.AutoTarif[1] = true;
  // The layout is the first word, a tariff byte at 4, a second word from byte 6, and the two times
  // at bytes 10 and 11.
  const TDisplAutoRecord r = EncodeDisplAuto(s, 44, 5);
  EXPECT_EQ(Word(r.data()), 1u | 1u << 10 | 3u << 24);
  EXPECT_EQ(r[4], 0x02);
  EXPECT_EQ(Word(r.data() + 6), 0x02u);
  EXPECT_EQ(r[10], 44);
  EXPECT_EQ(r[11], 5);

  TDisplMaskState back;
  DecodeDisplAuto(r.data(), back);
  EXPECT_TRUE(back.Auto[2] && back.Auto[13] && back.Auto[27]);
  EXPECT_FALSE(back.Auto[17]);
  EXPECT_EQ(back.ViewTime, "44");
}

TEST(DisplMaskCore, EnabledItemsByVersion) {
  // Starts at 1, so item 0 of the manual list is not covered here.
  for (int i = 1; i < DisplManualItems; ++i)
    EXPECT_EQ(DisplItemEnabled(TDisplList::Manual, i, 520), i == 7 || i == 9 || i == 10 || i == 29) << i;
  for (int i = 0; i < DisplAutoItems; ++i) {
    EXPECT_EQ(DisplItemEnabled(TDisplList::Auto, i, 520), i == 10 || i == 12 || i == 13) << i;
    EXPECT_EQ(DisplItemEnabled(TDisplList::Auto, i, 400), i != 0 && !DisplAutoItemNever(i)) << i;
  }
  EXPECT_TRUE(DisplItemEnabled(TDisplList::AutoTarif, 3, 520));
  EXPECT_FALSE(DisplItemEnabled(TDisplList::AutoTarif, 4, 520));
  EXPECT_FALSE(DisplItemEnabled(TDisplList::ManualDirect, 1, 520));
  EXPECT_TRUE(DisplItemEnabled(TDisplList::ManualDirect, 5, 363));
}

TEST(DisplMaskCore, TimesFitTheByteOrAMessageNamesTheField) {
  const struct {
    // Text that is no whole number falls back to 3 for the view time and 0 for the timeout. A
    // number outside 0..255 is refused instead, and that includes one too long for any integer
    // type, which must not pass for "not a number".
    const char *view, *timeout;
    int v, t;  // -1: refused
    const char* field;
  } cases[] = {
      {"3", "5", 3, 5, nullptr},     {"255", "255", 255, 255, nullptr},
      {"0", "0", 0, 0, nullptr},     // what a meter without automatic mode leaves: written as it is
      {"1", "4", 1, 4, nullptr},
      {"abc", "7", 3, 7, nullptr},   // not a number: 3 and 0
      {"3", "", 3, 0, nullptr},      {"2,5", "x", 3, 0, nullptr},
      {"300", "5", -1, -1, "Время индикации"},  {"-1", "5", -1, -1, "Время индикации"},
      {"3", "256", -1, -1, "Тайм-аут"},         {"3", "99999999999999999999", -1, -1, "Тайм-аут"},
  };
  for (const auto& c : cases) {
    uint8_t v = 0, t = 0;
    const QString problem = DisplMaskTimes(QString::fromUtf8(c.view), QString::fromUtf8(c.timeout), v, t);
    if (c.v < 0) {
      EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.field))) << c.view << " " << c.timeout << ": " << problem.toStdString();
    } else {
      EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
      EXPECT_EQ(v, c.v);
      EXPECT_EQ(t, c.t);
    }
  }
}

TEST(DisplMaskCore, SavedTablesLoadBackIdentical) {
  TDisplMaskState s;
  ApplyDisplFixedItems(s);
  s.Manual[3] = s.Manual[29] = true;
  s.ManualTarif[2] = true;
  s.Auto[1] = true;
  s.Auto[5] = true;
  s.AutoDirect[4] = true;
  s.ViewTime = QStringLiteral("12");
  s.AutoTimeout = QStringLiteral("30");
  const TStringTable manual = DisplManualTable(s), automatic = DisplAutoTable(s);
  EXPECT_EQ(manual.RowCount(), 47);
  EXPECT_EQ(automatic.RowCount(), 50);
  // Rows 48 and 49 hold the two times; the shorter form tested below ends just before them.
  EXPECT_EQ(automatic.Cell(0, 48), QString::fromUtf8(DisplViewTimeLabel));

  TDisplMaskState loaded;
  const TStringTable autoText = ThroughText(automatic);
  LoadDisplMaskTables(ThroughText(manual), &autoText, loaded);
  EXPECT_EQ(loaded.Manual, s.Manual);
  EXPECT_EQ(loaded.ManualTarif, s.ManualTarif);
  EXPECT_EQ(loaded.Auto, s.Auto);
  EXPECT_EQ(loaded.AutoDirect, s.AutoDirect);
  EXPECT_EQ(loaded.ViewTime, "12");
  EXPECT_EQ(loaded.AutoTimeout, "30");
}

TEST(DisplMaskCore, ShortFormsLoadAndOtherShapesAreRefused) {
  TDisplMaskState s;
  s.Manual[4] = true;
  s.Auto[4] = true;
  TStringTable manual = DisplManualTable(s), automatic = DisplAutoTable(s);
  // 45 and 48 rows are the accepted short forms, each two rows less than the full table.
  manual.SetRowCount(45);
  automatic.SetRowCount(48);  // no rows for the two times
  TDisplMaskState loaded;
  LoadDisplMaskTables(manual, &automatic, loaded);
  EXPECT_TRUE(loaded.Manual[4] && loaded.Auto[4] && loaded.Manual[0]);
  // Times missing from the file load as "0", not as the "3" a new state starts with.
  EXPECT_EQ(loaded.ViewTime, "0");
  EXPECT_EQ(loaded.AutoTimeout, "0");

  TDisplMaskState kept;
  kept.Manual[9] = true;
  // 40 rows fit neither form. The automatic table is still acceptable and would set the view time
  // to "0", so finding "3" afterwards proves that a refused load changes nothing, not even from
  // the good table.
  manual.SetRowCount(40);
  try {
    LoadDisplMaskTables(manual, &automatic, kept);
    ADD_FAILURE() << "loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(DisplLoadErrorText));
  }
  EXPECT_TRUE(kept.Manual[9]);
  EXPECT_EQ(kept.ViewTime, "3");
}

}  // namespace
