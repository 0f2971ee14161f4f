#pragma once
// Power tab without widgets: the averaging period, the average and maximum answers, titles,
// units, scaling and the choices kept in section [power].
#include "display_format.h"
#include "meter_answer.h"
#include "value_choices.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class TIniFile;

// --- choices ---
constexpr int PowerDirectionCount = 4;
QStringList PowerDirectionItems();
QStringList PowerTarifItemsBase();  // "всего" .. "по четырем тарифам"
// "Вт" .. "Мвар" by direction (0, 1 active; 2, 3 reactive) and unit byte, trimmed.
QString PowerUnitText(int direction, int unit);

TValueSettings LoadPowerSettings(const TIniFile& ini, int tarifItems);
void SavePowerSettings(TIniFile& ini, const TValueSettings& s);

// --- the averaging period: parameter 41, bit 1 of byte 1 ---
constexpr uint8_t PowerPeriodParam = 41;
int DecodePowerPeriod(const TMeterAnswer& answer);  // 15 or 30 minutes
QString CurrentPeriodTitle(int period);             // "Тек.30 мин"
QString PreviousPeriodTitle(int period);            // "Пред.30 мин"

// --- titles ---
QString PowerHeader(int period, int direction, int unit);  // lbHeader
QString AverageHeader(int unit);                           // AveHeader
QString MaxReportTitle(const QString& directionText, int direction, int unit);
QStringList AverageRowTitles();      // column 0, "Направление" first
QStringList AverageColumnTitles();   // row 0 at creation
QStringList MaxColumnTitles();       // "Месяц" .. "Значение"

// --- the average table ---
// Versions from 324 on have the long layout: 14 columns, ten older three-minute intervals.
bool AverageLongLayout(int version);
constexpr int AverageLongColumns = 14;
constexpr int AverageShortColumns = 5;
struct TAverageRequest {
  uint8_t Param;
  uint8_t Index;
};
TAverageRequest AverageRequest(int column);  // column 1 .. 13
int AverageTimeout(int version);              // 8000 ms for 500..599, else the port's own (0)
QString ThreeMinuteTitle(int minute);         // "3 мин от 57"
int PreviousThreeMinute(int minute);          // m - 3, 0 followed by 57
// P+, P-, Q+, Q-, P+ + P-, Q+ + Q- of a 16-byte answer.
constexpr int AverageRecordSize = 16;
std::array<float, 6> DecodeAverageValues(const TMeterAnswer& answer, int param);

// --- the maximum table ---
constexpr uint8_t PowerMaxParam = 7;
constexpr int PowerMaxRecordSize = 10;
struct TPowerMaximum {
  QDateTime When;  // on the meter's wall clock
  float Value = 0;
};
TPowerMaximum DecodePowerMaximum(const TMeterAnswer& answer);
// Month, tariff, date, time span of the period and the scaled value.
QStringList MaximumRowTexts(const TPowerMaximum& max, int tariff, int period, const TDisplayFormat& format);

// raw × KI × KU ÷ 10^(3 × power unit), in the power number format.
QString PowerValueText(double raw, const TDisplayFormat& format);

extern const char* const PowerClockMismatchText;
