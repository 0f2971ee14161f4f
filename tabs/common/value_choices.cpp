/*
 * Supplies the texts of the choice lists, loads and saves the chosen indexes, and applies them to
 * a display format. Loading replaces each index that does not fit its list with a default, while
 * saving writes the values as given. ApplyUserFormat then decides whether the meter's record or
 * the user's choices count.
 */
#include "value_choices.h"

#include "ini_file.h"

QStringList EnergyUnitItems() { return {"Вт·ч (вар·ч)", "кВт·ч (квар·ч)", "МВт·ч (Мвар·ч)"}; }

QStringList PowerUnitItems() { return {"Вт (вар)", "кВт (квар)", "МВт (Мвар)"}; }

QStringList NumberFormatItems() {
  QStringList items;
  // The item index equals the number of decimals: 3 gives "00000,000", five zeros before the comma
  // and three after.
  for (int decimals = 0; decimals <= 6; ++decimals)
    items << QString(8 - decimals, QLatin1Char('0')) + QLatin1Char(',') + QString(decimals, QLatin1Char('0'));
  return items;
}

QStringList TarifItemsExtra() {
  return {"по пяти тарифам", "по шести тарифам", "по семи тарифам", "по восьми тарифам"};
}

QString TarifName(int tariff) {
  const char* const names[] = {"Всего", "A", "B", "C", "D", "E", "F", "G", "H"};
  return tariff >= 0 && tariff <= 8 ? QString::fromUtf8(names[tariff]) : QString();
}

int SettingIndex(int value, int validMax, int items, int def) {
  // Two limits apply: the highest value the setting may have and the length of this tab's list. A
  // stored tariff choice of 8 passes the first, but in a list of 5 items it falls back to the
  // default.
  return value >= 0 && value <= validMax && value < items ? value : def;
}

TValueSettings LoadValueSettings(const TIniFile& ini, const QString& s, int directItems, int tarifItems) {
  TValueSettings v;
  v.Fect = ini.ReadBool(s, QStringLiteral("fect"), true);
  v.Msur = SettingIndex(ini.ReadInteger(s, QStringLiteral("msur"), 0), 2, 3, 0);
  v.Frmt = SettingIndex(ini.ReadInteger(s, QStringLiteral("frmt"), 3), 6, 7, 3);
  v.Koef = ini.ReadBool(s, QStringLiteral("koef"), true);
  v.Direct = SettingIndex(ini.ReadInteger(s, QStringLiteral("direct"), 0), directItems - 1, directItems, 0);
  v.Tarifs = SettingIndex(ini.ReadInteger(s, QStringLiteral("tarifs"), 0), 8, tarifItems, 0);
  return v;
}

void SaveValueSettings(TIniFile& ini, const QString& s, const TValueSettings& v) {
  ini.WriteBool(s, QStringLiteral("fect"), v.Fect);
  ini.WriteInteger(s, QStringLiteral("msur"), v.Msur);
  ini.WriteInteger(s, QStringLiteral("frmt"), v.Frmt);
  ini.WriteBool(s, QStringLiteral("koef"), v.Koef);
  ini.WriteInteger(s, QStringLiteral("direct"), v.Direct);
  ini.WriteInteger(s, QStringLiteral("tarifs"), v.Tarifs);
}

// Works on its own copy of the record, so the caller's stays as read. The member pointers name the
// unit and format fields to replace, which lets one function serve different quantities.
TDisplayFormat ApplyUserFormat(TDisplayFormat format, bool useMeterFormat, bool useRatios, int unit,
                               int decimals, uint8_t TDisplayFormat::*unitField,
                               uint8_t TDisplayFormat::*formatField) {
  if (!useMeterFormat) {
    format.*unitField = uint8_t(unit);
    format.*formatField = uint8_t(decimals);
    // Ratios of 1 leave values unmultiplied. While the meter's format is in use, `useRatios` has
    // no effect and the record's ratios stay.
    if (!useRatios) format.KI = format.KU = 1;
  }
  return format;
}
