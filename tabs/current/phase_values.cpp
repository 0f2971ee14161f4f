/*
 * Turns the raw floats of one meter answer into scaled values and grid text. The constructor keeps
 * a copy of the answer, Raw() picks floats out of it, Value() applies KU and KI where the quantity
 * takes them, DisplayValue() moves to the display unit and Text() formats that. A change in
 * Value() therefore reaches the later steps too.
 */
#include "phase_values.h"

#include <cmath>
#include <cstring>

namespace {

double UnitDivisor(int group, int unit) { return std::pow(1000.0, DisplayScaleUnit(group, unit)); }

// The cap holds texts to 7 decimals: a format byte of 9 gives 7.
int Places(int formatByte) { return qMin(formatByte, 7); }

QString WithUnit(float value, int formatByte, int group, int unit) {
  return FormatFixed(value, Places(formatByte)) + QLatin1Char(' ') + DisplayUnitText(group, unit);
}

}  // namespace

// The buffer has 16 bytes, so bytes must not exceed that; the copy lets the object outlive the
// answer.
TPhasesValue::TPhasesValue(const uint8_t* answer, int bytes, const TDisplayFormat& format) : FFormat(format) {
  std::memcpy(FBuffer, answer, size_t(bytes));
}

// memcpy reads the float without alignment or aliasing trouble, in the host's byte order. k must
// stay within 0..3.
float TPhasesValue::Raw(int k) const {
  float f;
  std::memcpy(&f, FBuffer + 4 * k, sizeof f);
  return f;
}

float TPhasesValue::Mean() const {
  return float((static_cast<long double>(Raw(0)) + Raw(1) + Raw(2)) * (1.0L / 3.0L));
}

float TPhasesValue::Sum() const { return float(static_cast<long double>(Raw(0)) + Raw(1) + Raw(2)); }

float TPhasesValueU::Value(int i) const { return (i == 0 ? Mean() : Raw(i - 1)) * FFormat.KU; }
float TPhasesValueU::DisplayValue(int i) const {
  return float(Value(i) / UnitDivisor(dgVoltage, FFormat.VoltageUnit));
}
QString TPhasesValueU::Text(int i) const {
  return WithUnit(DisplayValue(i), FFormat.VoltageFormat, dgVoltage, FFormat.VoltageUnit);
}
int TPhasesValueU::Decimals() const { return Places(FFormat.VoltageFormat); }

float TPhasesValueAngleU::Value(int i) const { return i == 0 ? Mean() : Raw(i - 1); }
QString TPhasesValueAngleU::Text(int i) const { return FormatFixed(DisplayValue(i), Decimals()) + QStringLiteral("°"); }
int TPhasesValueAngleU::Decimals() const { return 0; }

// Index 0 is the sum of the phases here, not the mean as for voltages.
float TPhasesValueI::Value(int i) const { return (i == 0 ? Sum() : Raw(i - 1)) * FFormat.KI; }
float TPhasesValueI::DisplayValue(int i) const {
  return float(Value(i) / UnitDivisor(dgCurrent, FFormat.CurrentUnit));
}
QString TPhasesValueI::Text(int i) const {
  return WithUnit(DisplayValue(i), FFormat.CurrentFormat, dgCurrent, FFormat.CurrentUnit);
}
int TPhasesValueI::Decimals() const { return Places(FFormat.CurrentFormat); }

// The answer carries four floats with the total first, so i indexes it directly, without the i - 1
// used for voltages.
float TPhasesValueP::Value(int i) const { return Raw(i) * FFormat.KU * FFormat.KI; }
float TPhasesValueP::DisplayValue(int i) const {
  return float(Value(i) / UnitDivisor(UnitGroup(), FFormat.PowerUnit));
}
QString TPhasesValueP::Text(int i) const {
  return WithUnit(DisplayValue(i), FFormat.PowerFormat, UnitGroup(), FFormat.PowerUnit);
}
int TPhasesValueP::Decimals() const { return Places(FFormat.PowerFormat); }

float TPhasesValuePF::Value(int i) const { return i == 0 ? Mean() : Raw(i - 1); }
QString TPhasesValuePF::Text(int i) const { return FormatFixed(DisplayValue(i), Decimals()); }
int TPhasesValuePF::Decimals() const { return 4; }

QString TPhasesValueF::Text(int i) const { return FormatFixed(DisplayValue(i), Decimals()) + QStringLiteral(" Гц"); }
int TPhasesValueF::Decimals() const { return 3; }
