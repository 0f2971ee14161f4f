#pragma once
// The meter's display-format record and the scaling every value tab applies with it.
#include <QByteArray>
#include <QString>

#include <cstdint>

class TTabMeter;

#pragma pack(push, 1)
struct TDisplayFormat {
  float KI = 1;
  float KU = 1;
  uint8_t EnergyUnit = 0;
  uint8_t EnergyFormat = 0;
  uint8_t EnergyMultiplier = 0;
  uint8_t PowerUnit = 0;
  uint8_t PowerFormat = 0;
  uint8_t PowerMultiplier = 0;
  uint8_t VoltageUnit = 0;
  uint8_t VoltageFormat = 0;
  uint8_t CurrentUnit = 0;
  uint8_t CurrentFormat = 0;
};
#pragma pack(pop)
static_assert(sizeof(TDisplayFormat) == 18, "the meter's record is 18 bytes");

// Number formats "0" .. "0.0000000", then the unit groups below.
constexpr int DisplayTextCount = 24;
extern const QString DisplayTexts[DisplayTextCount];

enum TDisplayGroup : int {
  dgVoltage = 8,
  dgCurrent = 10,
  dgActiveEnergy = 12,
  dgReactiveEnergy = 15,
  dgActivePower = 18,
  dgReactivePower = 21,
};

// Units in a group (2 for voltage and current, 3 otherwise).
int DisplayGroupSize(int groupStart);
// Number-format text of a format byte; bytes above 7 get the longest format.
QString DisplayFormatText(int formatByte);
// Unit text of a group's unit byte; a byte outside the group has no text ("").
QString DisplayUnitText(int groupStart, int unitByte);

// Parameter 52 (float ratios) for versions 324..499, parameter 34 (integer ratios) otherwise.
bool DisplayFormatHasFloatRatios(int version);
int DisplayFormatParam(int version);
// Answer time-out of the record's write: 8000 ms for versions 500..599 writing parameter 34.
int DisplayFormatWriteTimeout(int version);

// Decodes the first 18 answer bytes; a shorter answer throws Exception.
TDisplayFormat DecodeDisplayFormat(const uint8_t* data, int length, int version);
// The 18 bytes to write; integer ratios are cut toward zero.
QByteArray EncodeDisplayFormat(const TDisplayFormat& format, int version);

// The system's decimal separator.
QChar DisplayDecimalSeparator();
// Fixed-point text with `decimals` places (0..7), rounded, with the system's separator;
// never "-0".
QString FormatFixed(double value, int decimals);
// The unit byte that scales a value of the group: the byte itself when the group has that unit,
// else 0, so an unknown unit shows the unscaled value (it has no text either).
int DisplayScaleUnit(int groupStart, int unitByte);
// raw × ratio ÷ 10^(3 × unit), then the number, a blank and the unit text.
double ScaleValue(double raw, double ratio, int unitByte);
QString FormatScaledValue(double raw, double ratio, int unitByte, int formatByte, int groupStart);

// Meter exchange through Device (display_format_meter.cpp): the record of the version's
// parameter; meter refusals come out as TDeviceException.
TDisplayFormat ReadMeterDisplayFormat(int version);
TDisplayFormat ReadMeterDisplayFormat(TTabMeter& meter, int version);
void WriteMeterDisplayFormat(int version, const TDisplayFormat& format);
