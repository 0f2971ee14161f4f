/*
 * Works out how many positions a quantity takes on the meter's indicator, refuses a display format
 * that needs too many, and picks a default format from KI, KU and the rated values.
 * RequestRatedValues fetches the rated values that the check and the default both start from. Both
 * first reject values that are not finite and positive. In the digit arithmetic a unit step stands
 * for three digits and a multiplier for its own number of digits, while a non-zero multiplier
 * takes two positions itself.
 */
#include "capacity_check.h"

#include "device.h"
#include "exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace capacity {

namespace {

float FloatAt(const std::uint8_t* d) {
  float f;
  std::memcpy(&f, d, sizeof f);
  return f;
}

void Require(float value, const char* name) {
  if (std::isfinite(value) && value > 0) return;
  throw Exception(QStringLiteral("Недопустимое значение %1: %2").arg(QString::fromUtf8(name)).arg(value));
}

// Power and energy: no usable state means the largest multiplier with the largest unit.
TFormatChoice WithLargeFallback(TFormatChoice c) {
  // 10 is ChooseFormat's mark for no match and not a multiplier, so it must be replaced before the
  // choice goes into the format bytes.
  if (c.Multiplier == 10) c = {9, 2, 0};
  return c;
}

// Current and voltage have no multiplier and two units.
TFormatChoice WithSmallFallback(TFormatChoice c) {
  // ChooseFormat may answer with unit 2 or multiplier 9, which these quantities lack. An
  // eight-digit product gives unit 2 and so ends here as unit 1 without decimals.
  if (c.Multiplier != 0 || c.Unit > 1) c = {0, 1, 0};
  return c;
}

}  // namespace

TRatedValues TRatedValues::FromBytes(const std::uint8_t* d) {
  TRatedValues r;
  r.EnergyRating = FloatAt(d + 12);
  r.MaxVoltage = FloatAt(d + 20);
  r.MaxCurrent = FloatAt(d + 24);
  return r;
}

TRatedValues RequestRatedValues() {
  const std::uint8_t guard = Device.GetSerialCrc8();
  Device.RequireAnswerLength(10, 18);
  const std::uint8_t* d = Device.RequestShort(CmdRatedValues, 0, guard);
  // FromBytes gets a bare pointer and reads up to offset 27, so the length is checked first.
  Device.RequireAnswerLength(RatedValuesSize, CmdRatedValues);
  return TRatedValues::FromBytes(d);
}

void RequireUsableValues(const TRatedValues& rated, float ki, float ku) {
  Require(ki, "KI");
  Require(ku, "KU");
  Require(rated.EnergyRating, "коэффициента энергии счетчика");
  Require(rated.MaxVoltage, "максимального напряжения счетчика");
  Require(rated.MaxCurrent, "максимального тока счетчика");
}

int DigitsNeeded(float x) {
  int n = 1;
  float p = 10;
  // A float reaches infinity after 39 steps, which is not below any x.
  while (p < x && n < 40) {
    p *= 10;
    ++n;
  }
  return n;
}

int PositionsNeeded(int format, int unit, int multiplier, float x) {
  return format + std::max(1, DigitsNeeded(x) - 3 * unit - multiplier) + (multiplier != 0 ? 2 : 0);
}

TFormatChoice ChooseFormat(float x, float y) {
  const long double product = static_cast<long double>(x) * static_cast<long double>(y);
  if (!std::isfinite(product) || product <= 0) return {10, 0, 0};
  int n = static_cast<int>(std::trunc(std::log10(product))) + 1;
  for (int multiplier : {0, 9}) {
    // s steps through unit and decimals together: 0 is unit 0 with 3 decimals, 4 is unit 1 with 2.
    // The first s with n - s <= 2 keeps the value within five positions: 750 has n = 3, so s = 1,
    // unit 0 with 2 decimals, 750.00.
    for (int s = 0; s < 9; ++s)
      if (n - s <= 2) return {multiplier, s / 3, 3 - s % 3};
    // Multiplier 9 removes nine digits but takes two positions, a gain of seven. n = 12 fails the
    // first pass, then becomes 5 and gives s = 3.
    n -= 7;
  }
  return {10, 0, 0};
}

void CheckDisplayFormat(const TDisplayFormat& f, const TRatedValues& r) {
  RequireUsableValues(r, f.KI, f.KU);
  const float p = f.KI * f.KU;
  const float e = r.MaxCurrent * r.EnergyRating * 3;
  const float pe = p * e;
  // This sum has no floor of one digit, unlike PositionsNeeded, so the two limits catch different
  // formats. A small value with a multiplier and 6 decimals passes the first but needs 6 + 1 + 2 =
  // 9 positions and fails the second.
  if (DigitsNeeded(pe) - 3 * f.EnergyUnit - f.EnergyMultiplier + f.EnergyFormat + (f.EnergyMultiplier ? 2 : 0) > 4 ||
      PositionsNeeded(f.EnergyFormat, f.EnergyUnit, f.EnergyMultiplier, pe) > 8)
    throw Exception(QStringLiteral(
        "При заданных значениях KI,KU и формата отображения энергии возможен неправильный расчет или переполнение "
        "разрядной сетки индикатора при индикации энергия."));
  const float w = r.MaxCurrent * r.MaxVoltage * 3;
  const float pw = p * w;
  if (PositionsNeeded(f.PowerFormat, f.PowerUnit, f.PowerMultiplier, pw) > 7)
    throw Exception(QStringLiteral(
        "При заданных значениях KI,KU и формата отображения мощности разрядности индикатора электросчетчика "
        "недостаточно для отображения максимального значения мощности."));
  const float i = f.KI * r.MaxCurrent;
  if (PositionsNeeded(f.CurrentFormat, f.CurrentUnit, 0, i) > 7)
    throw Exception(QStringLiteral(
        "При заданных значениях KI и формата отображения тока разрядности индикатора электросчетчика недостаточно "
        "для отображения максимального значения тока."));
  const float u = f.KU * r.MaxVoltage;
  if (PositionsNeeded(f.VoltageFormat, f.VoltageUnit, 0, u) > 7)
    throw Exception(QStringLiteral(
        "При заданных значениях KU и формата отображения напряжения разрядности индикатора электросчетчика "
        "недостаточно для отображения максимального значения напряжения."));
}

TDisplayFormat DefaultDisplayFormat(TDisplayFormat f, const TRatedValues& r) {
  RequireUsableValues(r, f.KI, f.KU);
  const TFormatChoice current = WithSmallFallback(ChooseFormat(f.KI, r.MaxCurrent));
  f.CurrentUnit = static_cast<std::uint8_t>(current.Unit);
  f.CurrentFormat = static_cast<std::uint8_t>(current.Format);
  const TFormatChoice voltage = WithSmallFallback(ChooseFormat(f.KU, r.MaxVoltage));
  f.VoltageUnit = static_cast<std::uint8_t>(voltage.Unit);
  f.VoltageFormat = static_cast<std::uint8_t>(voltage.Format);
  const float p = f.KI * f.KU;
  const float w = r.MaxVoltage * r.MaxCurrent * 3;
  const TFormatChoice power = WithLargeFallback(ChooseFormat(p, w));
  f.PowerMultiplier = static_cast<std::uint8_t>(power.Multiplier);
  f.PowerUnit = static_cast<std::uint8_t>(power.Unit);
  f.PowerFormat = static_cast<std::uint8_t>(power.Format);
  // This is 100 times the energy CheckDisplayFormat tests, so the chosen format leaves room for
  // two more digits.
  const float e = r.EnergyRating * r.MaxCurrent * 300;
  const TFormatChoice energy = WithLargeFallback(ChooseFormat(p, e));
  f.EnergyMultiplier = static_cast<std::uint8_t>(energy.Multiplier);
  f.EnergyUnit = static_cast<std::uint8_t>(energy.Unit);
  f.EnergyFormat = static_cast<std::uint8_t>(energy.Format);
  return f;
}

}  // namespace capacity
