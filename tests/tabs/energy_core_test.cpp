#include "energy_core.h"

#include "exception.h"
#include "ini_file.h"

#include <QTemporaryDir>

#include "qstring_print.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QString Sep(QString text) { return text.replace(QLatin1Char('.'), DisplayDecimalSeparator()); }

TEST(Energy, RowLabelsByGroup) {
  const QDateTime d(QDate(2026, 3, 9), QTime(14, 5));
  const QStringList expected{"на 09-03-2026", "на 01-01-2026", "на 01-03-2026", "на 09-03-2026",
                             "за 2026",       "за 03-2026",    "за 09-03-2026"};
  for (int g = 0; g < EnergyGroupCount; ++g) EXPECT_EQ(EnergyRowLabel(g, d), expected[g]) << g;
  const std::vector<int> params{1, 44, 43, 42, 4, 3, 2};
  for (int g = 0; g < EnergyGroupCount; ++g) EXPECT_EQ(EnergyGroup(g).Param, params[g]);
}

TEST(Energy, StepsBackByCalendarPeriods) {
  const QDateTime d(QDate(2024, 3, 31), QTime(10, 0));
  EXPECT_EQ(EnergyStepBack(2, d).date(), QDate(2024, 2, 29));
  EXPECT_EQ(EnergyStepBack(5, d).date(), QDate(2024, 2, 29));
  EXPECT_EQ(EnergyStepBack(6, d).date(), QDate(2024, 3, 30));
  EXPECT_EQ(EnergyStepBack(1, QDateTime(QDate(2024, 2, 29), QTime())).date(), QDate(2023, 2, 28));
  EXPECT_EQ(EnergyStepBack(4, d).time(), QTime(10, 0));
}

TEST(Energy, DirectionsCombineCountsWithoutWrapping) {
  const TEnergyRecord r{100, 250, 7, -3};
  const std::vector<int64_t> expected{100, 250, 7, -3, 350, 4, -150, 10};
  for (int d = 0; d < EnergyDirectionCount; ++d) EXPECT_EQ(EnergyDirectionValue(d, r), expected[d]) << d;
  const int32_t big = std::numeric_limits<int32_t>::max();
  const TEnergyRecord huge{big, big, big, std::numeric_limits<int32_t>::min()};
  EXPECT_EQ(EnergyDirectionValue(4, huge), 4294967294LL);
  EXPECT_EQ(EnergyDirectionValue(7, huge), 4294967295LL);
  EXPECT_EQ(EnergyCellText(6, r, 0.001, 3), Sep("-0.150"));
}

TEST(Energy, DirectionKeysAndUnits) {
  const QStringList keys{"ENEP", "ENEM", "ENRP", "ENRM", "ENE", "ENR", "ENEO", "ENRO"};
  for (int d = 0; d < EnergyDirectionCount; ++d) EXPECT_EQ(EnergyDirectionKey(d), keys[d]);
  EXPECT_EQ(EnergyDirectionKey(8), "ENG");
  EXPECT_EQ(EnergyHeader(0, 1), "Энергия(кВт·ч) ");
  EXPECT_EQ(EnergyHeader(5, 2), "Энергия(Мвар·ч) ");
  EXPECT_EQ(EnergyHeader(7, 0), "Энергия(вар·ч) ");
  EXPECT_EQ(EnergyDirectionItems()[5], "реактивная общая (R±)");
  EXPECT_EQ(EnergyDirectionItemsBase()[7], "реактивная баланс (R+| - |R-|");
  EXPECT_EQ(NumberFormatItems()[4], "0000,0000");
  EXPECT_EQ(NumberFormatItems().size(), 7);
}

TEST(Energy, ColumnTitlesFollowTheTariffChoice) {
  EXPECT_EQ(EnergyColumnTitles(2), QStringList({"Дата", "Всего"}));
  EXPECT_EQ(EnergyColumnTitles(10).last(), "H");
  EXPECT_EQ(EnergyColumnTitles(10).size(), 10);
}

TEST(Energy, ScaleWithBothDisplayFormatRecords) {
  // Parameter 52 form: float ratios.
  TDisplayFormat f52;
  f52.KI = 2.5f;
  f52.KU = 100;
  f52.EnergyUnit = 1;
  f52.EnergyFormat = 2;
  // Parameter 34 form: integer ratios widened.
  TDisplayFormat f34 = f52;
  f34.KI = 40;
  f34.KU = 1;
  f34.EnergyUnit = 2;
  f34.EnergyFormat = 4;
  const TEnergyRecord r{1234567, 0, 0, 0};
  const double s52 = EnergyScale(1000, f52);
  EXPECT_DOUBLE_EQ(s52, 0.25);
  EXPECT_EQ(EnergyCellText(0, r, s52, f52.EnergyFormat), Sep("308641.75"));
  const double s34 = EnergyScale(500, f34);
  EXPECT_DOUBLE_EQ(s34, 500 * 0.001 * 40 / 1e6);
  EXPECT_EQ(EnergyCellText(0, r, s34, f34.EnergyFormat), Sep("24.6913"));
}

TEST(Energy, UserChoicesReplaceUnitFormatAndRatios) {
  TDisplayFormat f;
  f.KI = 5;
  f.KU = 10;
  f.EnergyUnit = 2;
  f.EnergyFormat = 1;
  const auto meter = ApplyEnergyChoices(f, true, false, 0, 6);  // cbKoef ignored while fect ticked
  EXPECT_EQ(meter.EnergyUnit, 2);
  EXPECT_FLOAT_EQ(meter.KI, 5);
  const auto own = ApplyEnergyChoices(f, false, true, 0, 6);
  EXPECT_EQ(own.EnergyUnit, 0);
  EXPECT_EQ(own.EnergyFormat, 6);
  EXPECT_FLOAT_EQ(own.KU, 10);
  const auto bare = ApplyEnergyChoices(f, false, false, 1, 3);
  EXPECT_FLOAT_EQ(bare.KI, 1);
  EXPECT_FLOAT_EQ(bare.KU, 1);
  EXPECT_DOUBLE_EQ(EnergyScale(2000, bare), 2.0 / 1000);  // the constant still applies
  TDisplayFormat unknownUnit;
  unknownUnit.EnergyUnit = 4;  // no such unit: shown without one, and not divided either
  EXPECT_DOUBLE_EQ(EnergyScale(1000, unknownUnit), 1.0);
}

TEST(Energy, ConstantAndRecordAnswersAreLengthChecked) {
  const uint8_t p24[6] = {1, 2, 3, 4, 0xE8, 0x03};
  EXPECT_EQ(DecodeEnergyConstant({p24, 6}), 1000);
  EXPECT_THROW(DecodeEnergyConstant({p24, 5}), Exception);
  const uint8_t rec[16] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 2, 0, 0, 0};
  const TEnergyRecord r = DecodeEnergyRecord({rec, 16}, 43);
  EXPECT_EQ(r.APlus, 1);
  EXPECT_EQ(r.AMinus, -1);
  EXPECT_EQ(r.RPlus, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(r.RMinus, 2);
  try {
    DecodeEnergyRecord({rec, 15}, 43);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("43"));
    EXPECT_TRUE(e.Message().contains("15"));
  }
}

TEST(Energy, RefusalsPerRowAndTariff) {
  struct Case {
    int code;
    bool firstRow;
    int tariff;
    THistoryFailure action;
  };
  const Case cases[] = {
      {3, true, 0, THistoryFailure::QuietEnd},        {3, false, 0, THistoryFailure::QuietEnd},
      {3, false, 2, THistoryFailure::PassOn},         {5, true, 0, THistoryFailure::WarnNoData},
      {5, true, 4, THistoryFailure::WarnNoData},      {5, false, 0, THistoryFailure::QuietEnd},
      {2, false, 3, THistoryFailure::ErrorNotCounted}, {2, true, 0, THistoryFailure::ErrorNotCounted},
      {4, true, 0, THistoryFailure::PassOn},          {7, false, 1, THistoryFailure::PassOn},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HistoryFailureAction(c.code, c.firstRow, c.tariff), c.action) << c.code << " " << c.tariff;
  EXPECT_EQ(NoDataText("T"), "В счетчике отсутствуют данные об\n'T'");
}

TEST(Energy, SettingsRanges) {
  QTemporaryDir dir;
  TIniFile ini(dir.filePath("velmar.cfg"));
  TEnergySettings d = LoadEnergySettings(ini, 9);
  EXPECT_TRUE(d.Fect);
  EXPECT_TRUE(d.Koef);
  EXPECT_EQ(d.Frmt, 3);
  EXPECT_EQ(d.Tarifs, 0);

  ini.WriteInteger("energy", "tarifs", 7);
  ini.WriteInteger("energy", "frmt", 6);
  ini.WriteInteger("energy", "msur", 2);
  ini.WriteBool("energy", "fect", false);
  EXPECT_EQ(LoadEnergySettings(ini, 5).Tarifs, 0);  // the base list cannot select it
  const TEnergySettings kept = LoadEnergySettings(ini, 9);
  EXPECT_EQ(kept.Tarifs, 7);
  EXPECT_EQ(kept.Frmt, 6);
  EXPECT_EQ(kept.Msur, 2);
  EXPECT_FALSE(kept.Fect);

  ini.WriteInteger("energy", "tarifs", 9);
  ini.WriteInteger("energy", "frmt", -1);
  ini.WriteInteger("energy", "group", 12);
  ini.WriteInteger("energy", "msur", 3);
  ini.WriteInteger("energy", "direct", 8);
  const TEnergySettings bad = LoadEnergySettings(ini, 9);
  EXPECT_EQ(bad.Tarifs, 0);
  EXPECT_EQ(bad.Frmt, 3);
  EXPECT_EQ(bad.Group, 0);
  EXPECT_EQ(bad.Msur, 0);
  EXPECT_EQ(bad.Direct, 0);

  TEnergySettings s;
  s.Koef = false;
  s.Direct = 5;
  s.Group = 6;
  SaveEnergySettings(ini, s);
  TIniFile again(dir.filePath("velmar.cfg"));
  const TEnergySettings back = LoadEnergySettings(again, 9);
  EXPECT_FALSE(back.Koef);
  EXPECT_EQ(back.Direct, 5);
  EXPECT_EQ(back.Group, 6);
}

}  // namespace
