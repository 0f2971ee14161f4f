#pragma once
// Energy tab without widgets: groups, directions, labels, scaling, the clock check, status
// handling per row and tariff, and the choices kept in section [energy].
#include "display_format.h"
#include "history.h"
#include "meter_answer.h"
#include "value_choices.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

class TIniFile;

// --- groups (index = cbGroupEnergy item) ---
constexpr int EnergyGroupCount = 7;
struct TEnergyGroup {
  uint8_t Param;
  const char* LabelPattern;  // platform date pattern: dd, mm, yyyy
  THistoryStep Step;
};
const TEnergyGroup& EnergyGroup(int index);
QStringList EnergyGroupItems();
// The label date formatted with the group's pattern.
QString EnergyRowLabel(int group, const QDateTime& date);
QDateTime EnergyStepBack(int group, const QDateTime& date);

// --- directions (index = cbDirect item) ---
constexpr int EnergyDirectionCount = 8;
struct TEnergyRecord {
  int32_t APlus = 0, AMinus = 0, RPlus = 0, RMinus = 0;
};
constexpr int EnergyRecordSize = 16;
TEnergyRecord DecodeEnergyRecord(const TMeterAnswer& answer, int param);
// The counts combined in 64 bits, so a sum or difference of two large counts cannot wrap.
int64_t EnergyDirectionValue(int direction, const TEnergyRecord& record);
bool EnergyDirectionReactive(int direction);
// File key of saved tables: "ENEP" .. "ENRO"; "ENG" outside the list.
QString EnergyDirectionKey(int direction);
QStringList EnergyDirectionItems();      // three-phase form
QStringList EnergyDirectionItemsBase();  // the base form's own list
QString EnergyUnitText(int direction, int unit);  // "Вт·ч" .. "Мвар·ч", "" outside

// --- tariffs ---
QStringList EnergyTarifItemsBase();   // "всего" .. "по четырем тарифам "
QStringList EnergyColumnTitles(int columnCount);  // "Дата", "Всего", "A" ..


// --- scaling ---
// ApplyUserFormat on the energy unit and format.
TDisplayFormat ApplyEnergyChoices(TDisplayFormat format, bool useMeterFormat, bool useRatios,
                                  int unit, int decimals);
double EnergyScale(uint16_t constant, const TDisplayFormat& format);
QString EnergyCellText(int direction, const TEnergyRecord& record, double scale, int decimals);
QString EnergyHeader(int direction, int unit);  // "Энергия(кВт·ч) "

// --- refusals of the energy requests: HistoryFailureAction with its default rules ---
extern const char* const EnergyNotCountedText;
extern const char* const EnergyClockMismatchText;

// --- settings of section [energy] ---
struct TEnergySettings : TValueSettings {
  int Group = 0;
};
// Restores with the tariff list holding `tarifItems` entries (5 in the base, 9 three-phase).
TEnergySettings LoadEnergySettings(const TIniFile& ini, int tarifItems);
void SaveEnergySettings(TIniFile& ini, const TEnergySettings& s);
