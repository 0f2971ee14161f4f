#pragma once
// Whether a display format fits the meter's indicator for given KI and KU, and the default
// format computed from them, both from the meter's rated values (command 107). No widgets here.
#include "display_format.h"

#include <QString>

#include <cstdint>

namespace capacity {

constexpr std::uint8_t CmdRatedValues = 107;
constexpr int RatedValuesSize = 28;

struct TRatedValues {
  float EnergyRating = 0;  // offset 12
  float MaxVoltage = 0;    // offset 20, before KU
  float MaxCurrent = 0;    // offset 24, before KI
  static TRatedValues FromBytes(const std::uint8_t* data);
};

// Command 107 with the serial number's guard byte; a short answer is refused.
TRatedValues RequestRatedValues();

// The digit count of a value is undefined for these: refused with a message naming the value.
void RequireUsableValues(const TRatedValues& rated, float ki, float ku);

// The smallest n >= 1 with 10^n (a float built by repeated multiplication) not below x.
int DigitsNeeded(float x);
int PositionsNeeded(int format, int unit, int multiplier, float x);

struct TFormatChoice {
  int Multiplier = 0;  // 0, 9, or 10 when no state fits
  int Unit = 0;
  int Format = 0;      // decimal places
  bool operator==(const TFormatChoice&) const = default;
};
TFormatChoice ChooseFormat(float x, float y);

// Throws the message of the first quantity (energy, power, current, voltage) that does not fit.
void CheckDisplayFormat(const TDisplayFormat& format, const TRatedValues& rated);
// The format with units, decimals and multipliers chosen for its KI and KU.
TDisplayFormat DefaultDisplayFormat(TDisplayFormat format, const TRatedValues& rated);

}  // namespace capacity
