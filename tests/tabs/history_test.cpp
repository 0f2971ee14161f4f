// What the history tabs share: stepping back to the release date, date texts without the
// machine's locale, and the refusal rules.
#include "history.h"
#include "value_choices.h"

#include "ini_file.h"
#include "qstring_print.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(History, StepsBackUntilALabelLiesBeforeTheRelease) {
  const QDateTime release(QDate(2026, 1, 20), QTime(0, 0));
  QDateTime label(QDate(2026, 3, 31), QTime(10, 0));
  QStringList labels;
  do labels << FormatDatePattern(QStringLiteral("mm-yyyy"), label);
  while (NextOlderPeriod(label, THistoryStep::Month, release));
  // The 31st steps to the last day of February, then stays on the 28th.
  EXPECT_EQ(labels, QStringList({"03-2026", "02-2026", "01-2026", "12-2025"}));
  EXPECT_EQ(StepBack(THistoryStep::Year, QDateTime(QDate(2024, 2, 29), QTime())).date(), QDate(2023, 2, 28));
  EXPECT_EQ(StepBack(THistoryStep::Day, QDateTime(QDate(2024, 3, 1), QTime(7, 0))),
            QDateTime(QDate(2024, 2, 29), QTime(7, 0)));
}

TEST(History, DatePatternsWithFixedRussianMonthNames) {
  const QDateTime t(QDate(2026, 3, 4), QTime(23, 45, 10));
  const struct {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"mmmm/yyyy", "Март/2026"}, {"dd-mm-yy", "04-03-26"},        {"hh:nn", "23:45"},
      {"за yyyy", "за 2026"},      {"на 01-mm-yyyy", "на 01-03-2026"}, {"за dd-mm-yyyy", "за 04-03-2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDatePattern(QString::fromUtf8(c.pattern), t), QString::fromUtf8(c.text));
  EXPECT_EQ(FormatDatePattern(QStringLiteral("mmmm"), QDate(2026, 9, 1)), "Сентябрь");
}

TEST(History, RefusalRules) {
  const THistoryRefusalRules energy{}, power{.NotCountedBox = false}, loss{.NotCountedBox = true, .ArgumentIsNoData = true};
  const struct {
    THistoryRefusalRules rules;
    int code;
    bool firstRow;
    int tariff;
    THistoryFailure action;
  } cases[] = {
      {energy, 2, true, 0, THistoryFailure::ErrorNotCounted}, {power, 2, true, 0, THistoryFailure::PassOn},
      {power, 3, true, 0, THistoryFailure::QuietEnd},         {power, 3, false, 1, THistoryFailure::PassOn},
      {power, 5, true, 3, THistoryFailure::WarnNoData},       {power, 5, false, 0, THistoryFailure::QuietEnd},
      {loss, 3, true, 0, THistoryFailure::WarnNoData},        {loss, 3, false, 0, THistoryFailure::QuietEnd},
      {loss, 5, true, 0, THistoryFailure::WarnNoData},        {loss, 2, false, 0, THistoryFailure::ErrorNotCounted},
      {loss, 4, true, 0, THistoryFailure::PassOn},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HistoryFailureAction(c.code, c.firstRow, c.tariff, c.rules), c.action) << c.code << " " << c.tariff;
  EXPECT_EQ(NoDataText("T"), "В счетчике отсутствуют данные об\n'T'");
}

TEST(ValueChoices, ListsAndUserFormat) {
  EXPECT_EQ(NumberFormatItems(),
            QStringList({"00000000,", "0000000,0", "000000,00", "00000,000", "0000,0000", "000,00000", "00,000000"}));
  EXPECT_EQ(TarifName(0), "Всего");
  EXPECT_EQ(TarifName(8), "H");
  EXPECT_EQ(TarifName(9), QString());
  TDisplayFormat f;
  f.KI = 40;
  f.KU = 100;
  f.PowerUnit = 1;
  f.PowerFormat = 2;
  const auto own = ApplyUserFormat(f, false, false, 2, 5, &TDisplayFormat::PowerUnit, &TDisplayFormat::PowerFormat);
  EXPECT_EQ(own.PowerUnit, 2);
  EXPECT_EQ(own.PowerFormat, 5);
  EXPECT_FLOAT_EQ(own.KI * own.KU, 1);
  EXPECT_EQ(own.EnergyUnit, f.EnergyUnit);
  const auto meter = ApplyUserFormat(f, true, false, 2, 5, &TDisplayFormat::PowerUnit, &TDisplayFormat::PowerFormat);
  EXPECT_EQ(meter.PowerUnit, 1);
  EXPECT_FLOAT_EQ(meter.KI, 40);
}

TEST(ValueChoices, SettingsOutsideTheirListsFallBack) {
  QTemporaryDir dir;
  TIniFile ini(dir.filePath("velmar.cfg"));
  const QString s = QStringLiteral("power");
  ini.WriteInteger(s, "msur", 3);
  ini.WriteInteger(s, "frmt", -1);
  ini.WriteInteger(s, "direct", 4);
  ini.WriteInteger(s, "tarifs", 7);
  ini.WriteBool(s, "fect", false);
  const TValueSettings v = LoadValueSettings(ini, s, 4, 9);
  EXPECT_EQ(v.Msur, 0);
  EXPECT_EQ(v.Frmt, 3);
  EXPECT_EQ(v.Direct, 0);
  EXPECT_EQ(v.Tarifs, 7);
  EXPECT_FALSE(v.Fect);
  EXPECT_TRUE(v.Koef);
  EXPECT_EQ(LoadValueSettings(ini, s, 4, 5).Tarifs, 0);  // the base list cannot select it
}

}  // namespace
