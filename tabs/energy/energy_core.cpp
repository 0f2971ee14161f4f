#include "energy_core.h"

#include "ini_file.h"

#include <cmath>

namespace {

const TEnergyGroup Groups[EnergyGroupCount] = {
    {1, "на dd-mm-yyyy", TEnergyStep::Year},  {44, "на 01-01-yyyy", TEnergyStep::Year},
    {43, "на 01-mm-yyyy", TEnergyStep::Month}, {42, "на dd-mm-yyyy", TEnergyStep::Day},
    {4, "за yyyy", TEnergyStep::Year},         {3, "за mm-yyyy", TEnergyStep::Month},
    {2, "за dd-mm-yyyy", TEnergyStep::Day},
};

const char* const DirectionKeys[EnergyDirectionCount] = {"ENEP", "ENEM", "ENRP", "ENRM",
                                                         "ENE",  "ENR",  "ENEO", "ENRO"};

int32_t LoadI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

const char* const EnergyNotCountedText = "Этот счетчик такой вид энергии не учитывает !!!";
const char* const EnergyClockMismatchText =
    "Для правильной интерпретации энергии, дата PC и электросчетчика должны совпадать";

const TEnergyGroup& EnergyGroup(int index) {
  if (index < 0 || index >= EnergyGroupCount) index = 0;
  return Groups[index];
}

QStringList EnergyGroupItems() {
  return {"всего от сброса",    "на начало года",      "на начало месяца",   "на начало суток",
          "приращение за год", "приращение за месяц", "приращение за сутки"};
}

QString FormatDatePattern(const QString& pattern, const QDate& date) {
  QString out;
  for (int i = 0; i < pattern.size();) {
    if (pattern.mid(i, 4) == QLatin1String("yyyy")) {
      out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
      i += 4;
    } else if (pattern.mid(i, 2) == QLatin1String("dd")) {
      out += QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
      i += 2;
    } else if (pattern.mid(i, 2) == QLatin1String("mm")) {
      out += QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

QString EnergyRowLabel(int group, const QDateTime& date) {
  return FormatDatePattern(QString::fromUtf8(EnergyGroup(group).LabelPattern), date.date());
}

QDateTime EnergyStepBack(int group, const QDateTime& date) {
  switch (EnergyGroup(group).Step) {
    case TEnergyStep::Year: return date.addYears(-1);
    case TEnergyStep::Month: return date.addMonths(-1);
    case TEnergyStep::Day: return date.addDays(-1);
  }
  return date;
}

TEnergyRecord DecodeEnergyRecord(const TMeterAnswer& answer, int param) {
  RequireAnswerLength(answer, EnergyRecordSize, param);
  const uint8_t* d = answer.Data;
  return {LoadI32(d), LoadI32(d + 4), LoadI32(d + 8), LoadI32(d + 12)};
}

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

QStringList EnergyTarifItemsExtra() {
  return {"по пяти тарифам", "по шести тарифам", "по семи тарифам", "по восьми тарифам"};
}

QStringList EnergyColumnTitles(int columnCount) {
  const QStringList all{"Дата", "Всего", "A", "B", "C", "D", "E", "F", "G", "H"};
  return all.mid(0, qBound(0, columnCount, int(all.size())));
}

QStringList EnergyUnitItems() { return {"Вт·ч (вар·ч)", "кВт·ч (квар·ч)", "МВт·ч (Мвар·ч)"}; }

QStringList EnergyFormatItems() {
  QStringList items;
  for (int decimals = 0; decimals <= 6; ++decimals)
    items << QString(8 - decimals, QLatin1Char('0')) + QLatin1Char(',') + QString(decimals, QLatin1Char('0'));
  return items;
}

uint16_t DecodeEnergyConstant(const TMeterAnswer& answer) {
  RequireAnswerLength(answer, 6, 24);
  return uint16_t(answer.Data[4] | answer.Data[5] << 8);
}

TDisplayFormat ApplyEnergyChoices(TDisplayFormat format, bool useMeterFormat, bool useRatios,
                                  int unit, int decimals) {
  if (!useMeterFormat) {
    format.EnergyUnit = uint8_t(unit);
    format.EnergyFormat = uint8_t(decimals);
    if (!useRatios) format.KI = format.KU = 1;
  }
  return format;
}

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

TEnergyFailure EnergyFailureAction(int code, bool firstRow, int tariff) {
  switch (code) {
    case 2: return TEnergyFailure::ErrorNotCounted;
    case 3: return tariff == 0 ? TEnergyFailure::QuietEnd : TEnergyFailure::PassOn;
    case 5: return firstRow ? TEnergyFailure::WarnNoData : TEnergyFailure::QuietEnd;
  }
  return TEnergyFailure::PassOn;
}

QString EnergyNoDataText(const QString& reportTitle) {
  return QStringLiteral("В счетчике отсутствуют данные об\n'") + reportTitle + QStringLiteral("'");
}

int EnergySettingIndex(int value, int validMax, int items, int def) {
  return value >= 0 && value <= validMax && value < items ? value : def;
}

TEnergySettings LoadEnergySettings(const TIniFile& ini, int tarifItems) {
  const QString s = QStringLiteral("energy");
  TEnergySettings e;
  e.Fect = ini.ReadBool(s, QStringLiteral("fect"), true);
  e.Msur = EnergySettingIndex(ini.ReadInteger(s, QStringLiteral("msur"), 0), 2, 3, 0);
  e.Frmt = EnergySettingIndex(ini.ReadInteger(s, QStringLiteral("frmt"), 3), 6, 7, 3);
  e.Koef = ini.ReadBool(s, QStringLiteral("koef"), true);
  e.Direct = EnergySettingIndex(ini.ReadInteger(s, QStringLiteral("direct"), 0), 7, 8, 0);
  e.Tarifs = EnergySettingIndex(ini.ReadInteger(s, QStringLiteral("tarifs"), 0), 8, tarifItems, 0);
  e.Group = EnergySettingIndex(ini.ReadInteger(s, QStringLiteral("group"), 0), 6, 7, 0);
  return e;
}

void SaveEnergySettings(TIniFile& ini, const TEnergySettings& e) {
  const QString s = QStringLiteral("energy");
  ini.WriteBool(s, QStringLiteral("fect"), e.Fect);
  ini.WriteInteger(s, QStringLiteral("msur"), e.Msur);
  ini.WriteInteger(s, QStringLiteral("frmt"), e.Frmt);
  ini.WriteBool(s, QStringLiteral("koef"), e.Koef);
  ini.WriteInteger(s, QStringLiteral("direct"), e.Direct);
  ini.WriteInteger(s, QStringLiteral("tarifs"), e.Tarifs);
  ini.WriteInteger(s, QStringLiteral("group"), e.Group);
}
