#pragma once
// Losses tab without widgets: the I²·t and U²·t sums by year, month or day, the meter's factors,
// the unit factors and the user's multipliers, and the choices kept in section [loss].
#include "history.h"
#include "meter_answer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class TIniFile;

// --- groups (index = cbGroupLoss item) ---
constexpr int LossGroupCount = 3;
struct TLossGroup {
  uint8_t Param;
  const char* LabelPattern;
  THistoryStep Step;
};
const TLossGroup& LossGroup(int index);
QStringList LossGroupItems();
QString LossRowLabel(int group, const QDateTime& date);

// --- units (index = cbMsur item) ---
constexpr int LossUnitCount = 4;
QStringList LossUnitItems();
double LossUnitFactor(int unit);  // 1, 1/3600, 1e-6, 1/3.6e9; 1 outside
QString LossHeader(const QString& unitText);  // "Потери I2,U2 (А·А·с, В·В·с)"
QStringList LossColumnTitles();   // "", "Ia2" .. "Uc2"

// --- answers ---
constexpr uint8_t LossScaleParam = 0x40;
constexpr int LossRecordSize = 24;
constexpr int LossScaleSize = 8;
struct TLossRecord {
  std::array<uint32_t, 3> I2{};
  std::array<uint32_t, 3> U2{};
};
TLossRecord DecodeLossRecord(const TMeterAnswer& answer, int param);
struct TLossScale {
  float I2 = 1;
  float U2 = 1;
};
TLossScale DecodeLossScale(const TMeterAnswer& answer);

// --- the series and parallel multipliers ---
// The edit's text as a number (the system's decimal separator or a point); false for anything else.
bool ParseMultiplier(const QString& text, double& value);
// What a multiplier edit stands for when it is used: its number, or 1.
double MultiplierOf(const QString& text);
QString MultiplierText(double value);  // the platform's float text: "1", "1,5"

// FI and FU before the meter's own factors: KI², KU² × unit factor × the multipliers when ticked.
struct TLossFactors {
  double FI = 1;
  double FU = 1;
};
TLossFactors LossFactors(float ki, float ku, int unit, bool useMultipliers, double mulI2, double mulU2);

// --- settings of section [loss] ---
struct TLossSettings {
  int Msur = 0;
  int Frmt = 0;
  int Group = 0;
  bool KiKu = false;
  bool Koef = false;
  double MulI2 = 1;
  double MulU2 = 1;
};
TLossSettings LoadLossSettings(const TIniFile& ini);
void SaveLossSettings(TIniFile& ini, const TLossSettings& s);

extern const char* const LossClockMismatchText;
extern const char* const LossNotCountedText;
