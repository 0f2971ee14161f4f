/*
 * Turns the energy tab's list choices and the meter's raw answers into the texts the grid shows,
 * without touching a widget. The group index picks a request parameter, a label pattern and a step
 * back in time, while the direction index picks how the four counts of a record are combined. A
 * count becomes cell text by being decoded, combined, multiplied by the scale of the chosen
 * display format and written with the chosen decimals. The functions keep no state between calls;
 * only the last two reach outside, to the settings file.
 */
#include "energy_core.h"

#include "ini_file.h"

#include <cmath>

namespace {

// The order must match EnergyGroupItems, because the list index alone ties a text to its
// parameter. Index 4, the growth over a year, requests parameter 4 and steps back by years.
const TEnergyGroup Groups[EnergyGroupCount] = {
    {1, "на dd-mm-yyyy", THistoryStep::Year},  {44, "на 01-01-yyyy", THistoryStep::Year},
    {43, "на 01-mm-yyyy", THistoryStep::Month}, {42, "на dd-mm-yyyy", THistoryStep::Day},
    {4, "за yyyy", THistoryStep::Year},         {3, "за mm-yyyy", THistoryStep::Month},
    {2, "за dd-mm-yyyy", THistoryStep::Day},
};

const char* const DirectionKeys[EnergyDirectionCount] = {"ENEP", "ENEM", "ENRP", "ENRM",
                                                         "ENE",  "ENR",  "ENEO", "ENRO"};

// Assembles the bytes low byte first, whatever the byte order of the PC. Each is widened to
// unsigned before its shift, so a top byte of 0x80 or more does not overflow a signed int; FF FF
// FF FF gives -1.
int32_t LoadI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

const char* const EnergyNotCountedText = "Этот счетчик такой вид энергии не учитывает !!!";
const char* const EnergyClockMismatchText =
    "Для правильной интерпретации энергии, дата PC и электросчетчика должны совпадать";

// An index outside the table, such as the -1 of a list with no selection, falls back to the first
// group instead of reading past the array.
const TEnergyGroup& EnergyGroup(int index) {
  if (index < 0 || index >= EnergyGroupCount) index = 0;
  return Groups[index];
}

QStringList EnergyGroupItems() {
  return {"всего от сброса",    "на начало года",      "на начало месяца",   "на начало суток",
          "приращение за год", "приращение за месяц", "приращение за сутки"};
}

QString EnergyRowLabel(int group, const QDateTime& date) {
  return FormatDatePattern(QString::fromUtf8(EnergyGroup(group).LabelPattern), date.date());
}

QDateTime EnergyStepBack(int group, const QDateTime& date) { return StepBack(EnergyGroup(group).Step, date); }

TEnergyRecord DecodeEnergyRecord(const TMeterAnswer& answer, int param) {
  // Must come before the loads, which read bytes 0 to 15 of the answer.
  RequireAnswerLength(answer, EnergyRecordSize, param);
  const uint8_t* d = answer.Data;
  return {LoadI32(d), LoadI32(d + 4), LoadI32(d + 8), LoadI32(d + 12)};
}

// Widening one operand takes the other along: 2000000000 + 2000000000 gives 4000000000, which 32
// bits cannot hold. A direction outside 0 to 7 gives 0.
int64_t EnergyDirectionValue(int direction, const TEnergyRecord& r) {
  switch (direction) {
    case 0: return r.APlus;
    case 1: return r.AMinus;
    case 2: return r.RPlus;
    case 3: return r.RMinus;
    case 4: return int64_t(r.APlus) + r.AMinus;
    case 5: return int64_t(r.RPlus) + r.RMinus;
    case 6: return int64_t(r.APlus) - r.AMinus;
    case 7: return int64_t(r.RPlus) - r.RMinus;
  }
  return 0;
}

bool EnergyDirectionReactive(int direction) {
  return direction == 2 || direction == 3 || direction == 5 || direction == 7;
}

QString EnergyDirectionKey(int direction) {
  if (direction < 0 || direction >= EnergyDirectionCount) return QStringLiteral("ENG");
  return QString::fromLatin1(DirectionKeys[direction]);
}

QStringList EnergyDirectionItems() {
  return {"активная импорт (E+)",          "активная экспорт (E-)",
          "реактивная импорт (R+)",        "реактивная экспорт ( R-)",
          "активная общая (E±)",           "реактивная общая (R±)",
          "активная баланс (|E+| - |E-|)", "реактивная баланс (|R+| - |R-|)"};
}

// Only the last text differs from the three-phase list, so a direction index means the same in
// both forms.
QStringList EnergyDirectionItemsBase() {
  QStringList items = EnergyDirectionItems();
  items.last() = QStringLiteral("реактивная баланс (R+| - |R-|");
  return items;
}

QString EnergyUnitText(int direction, int unit) {
  return DisplayUnitText(EnergyDirectionReactive(direction) ? dgReactiveEnergy : dgActiveEnergy, unit);
}

QStringList EnergyTarifItemsBase() {
  return {"всего", "по одному тарифу ", "по двум тарифам ", "по трем тарифам ",
          "по четырем тарифам "};
}

// With 4 columns the result is the date and TarifName(0) to TarifName(2). The final mid() matters
// for a count of 0 or less, where the date is already in the list and has to go.
QStringList EnergyColumnTitles(int columnCount) {
  QStringList titles{QStringLiteral("Дата")};
  for (int t = 0; t <= 8 && titles.size() < columnCount; ++t) titles << TarifName(t);
  return titles.mid(0, qMax(0, columnCount));
}

TDisplayFormat ApplyEnergyChoices(TDisplayFormat format, bool useMeterFormat, bool useRatios,
                                  int unit, int decimals) {
  return ApplyUserFormat(format, useMeterFormat, useRatios, unit, decimals, &TDisplayFormat::EnergyUnit,
                         &TDisplayFormat::EnergyFormat);
}

// The constant counts in thousandths, and each step of the scale unit divides by another 1000. A
// constant of 1000 with both ratios 1 and a scale unit of 1 gives 1000 * 0.001 / 1000 = 0.001.
double EnergyScale(uint16_t constant, const TDisplayFormat& format) {
  // Both energy groups have the same units; an unknown one scales nothing.
  return constant * 0.001 * double(format.KI) * double(format.KU) /
         std::pow(10.0, 3 * DisplayScaleUnit(dgActiveEnergy, format.EnergyUnit));
}

QString EnergyCellText(int direction, const TEnergyRecord& record, double scale, int decimals) {
  return FormatFixed(double(EnergyDirectionValue(direction, record)) * scale, decimals);
}

QString EnergyHeader(int direction, int unit) {
  return QStringLiteral("Энергия(") + EnergyUnitText(direction, unit).trimmed() + QStringLiteral(") ");
}

TEnergySettings LoadEnergySettings(const TIniFile& ini, int tarifItems) {
  const QString s = QStringLiteral("energy");
  TEnergySettings e;
  // Fills only the TValueSettings part of e, so Group still has to be read after it.
  static_cast<TValueSettings&>(e) = LoadValueSettings(ini, s, EnergyDirectionCount, tarifItems);
  e.Group = SettingIndex(ini.ReadInteger(s, QStringLiteral("group"), 0), 6, 7, 0);
  return e;
}

void SaveEnergySettings(TIniFile& ini, const TEnergySettings& e) {
  const QString s = QStringLiteral("energy");
  SaveValueSettings(ini, s, e);
  ini.WriteInteger(s, QStringLiteral("group"), e.Group);
}
