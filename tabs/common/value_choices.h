#pragma once
// Choices the value tabs offer alike (energy, power, losses): the number-format list, the
// further tariffs of the three-phase family, the meter's format or the user's unit and decimals,
// and their settings with every stored value checked against its list.
#include "display_format.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TIniFile;

// "00000000," .. "00,000000": index = number of decimals (0..6).
QStringList NumberFormatItems();
// The unit lists of energy ("Вт·ч (вар·ч)" ..) and power ("Вт (вар)" ..): index = unit byte.
QStringList EnergyUnitItems();
QStringList PowerUnitItems();
// "по пяти тарифам" .. "по восьми тарифам".
QStringList TarifItemsExtra();
// "Всего", "A" .. "H" for tariff 0..8; "" outside.
QString TarifName(int tariff);

// A value within 0..validMax that a list of `items` entries can select, else the default.
int SettingIndex(int value, int validMax, int items, int def);

// The format group (fect, msur, frmt, koef) with the direction and the tariff count.
struct TValueSettings {
  bool Fect = true;
  int Msur = 0;
  int Frmt = 3;
  bool Koef = true;
  int Direct = 0;
  int Tarifs = 0;
};
// `directItems` directions; the tariff list holds `tarifItems` entries (5 in the base, 9 three-phase).
TValueSettings LoadValueSettings(const TIniFile& ini, const QString& section, int directItems, int tarifItems);
void SaveValueSettings(TIniFile& ini, const QString& section, const TValueSettings& s);

// The tab's record after the user's choices: with the meter's format unticked the unit and
// format bytes (the fields given) come from the lists, and with the ratios also unticked
// KI = KU = 1.
TDisplayFormat ApplyUserFormat(TDisplayFormat format, bool useMeterFormat, bool useRatios, int unit,
                               int decimals, uint8_t TDisplayFormat::*unitField,
                               uint8_t TDisplayFormat::*formatField);
