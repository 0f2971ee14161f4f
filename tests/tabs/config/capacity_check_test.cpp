// The indicator capacity check and the default display format, against the worked examples.
#include "capacity_check.h"

#include "exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace capacity;

namespace {

// Turns the check's exception into a text that can be compared; an empty text means that the
// format was accepted.
QString CheckMessage(const TDisplayFormat& f, const TRatedValues& r) {
  try {
    CheckDisplayFormat(f, r);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

TRatedValues Rated(float energyRating, float maxVoltage, float maxCurrent) {
  TRatedValues r;
  r.EnergyRating = energyRating;
  r.MaxVoltage = maxVoltage;
  r.MaxCurrent = maxCurrent;
  return r;
}

// kWh 0.00, kW 0.000, V 0.00, A 0.000
TDisplayFormat Fitting(float ki, float ku) {
  // Units and multipliers not set here keep the defaults of the type. The tests start from this
  // format and spoil one field, so that only the quantity under test can fail.
  TDisplayFormat f;
  f.KI = ki;
  f.KU = ku;
  f.EnergyUnit = 1;
  f.EnergyFormat = 2;
  f.PowerUnit = 1;
  f.PowerFormat = 3;
  f.VoltageFormat = 2;
  f.CurrentFormat = 3;
  return f;
}

TEST(CapacityTest, DigitsAndPositions) {
  // A power of ten counts as its exponent: 100 needs 2 digits, 101 needs 3. The result never drops
  // below 1, even for 0.001.
  EXPECT_EQ(DigitsNeeded(100), 2);
  EXPECT_EQ(DigitsNeeded(101), 3);
  EXPECT_EQ(DigitsNeeded(1), 1);
  EXPECT_EQ(DigitsNeeded(0.001f), 1);
  EXPECT_EQ(DigitsNeeded(3e8f), 9);
  EXPECT_LE(DigitsNeeded(std::numeric_limits<float>::infinity()), 40);  // ends
  // The arguments are decimals, unit, multiplier and largest value: 3 decimals and the 2 digits of
  // 100 make 5. On the next line unit 1 takes three digits away, which would leave -1, so one
  // digit is kept and the sum is 1 + 2 = 3.
  EXPECT_EQ(PositionsNeeded(3, 0, 0, 100), 5);
  EXPECT_EQ(PositionsNeeded(2, 1, 0, 100), 3);   // at least one digit before the point
  EXPECT_EQ(PositionsNeeded(1, 0, 9, 2e10f), 5);  // 11 - 9 digits, the multiplier's two
}

// A choice is multiplier, unit and decimals. Here n counts the written digits, so 100 has 3,
// unlike in DigitsNeeded. Each unit step removes three digits and multiplier 9 removes nine at the
// cost of two positions: for n = 17, 17 - 9 - 6 = 2 digits, 1 decimal and the two positions make
// 5. Multiplier 10 marks that no state fits.
TEST(CapacityTest, ChooseFormatByDigitsOfTheLargestValue) {
  const struct {
    float X, Y;
    TFormatChoice Choice;
  } cases[] = {
      {1, 100, {0, 0, 2}},      // n = 3
      {1, 0.5f, {0, 0, 3}},     // n = 1
      {1, 30000, {0, 1, 3}},    // n = 5
      {1, 5e7f, {0, 2, 3}},     // n = 8
      {1, 5e9f, {0, 2, 1}},     // n = 10
      {1, 2e10f, {9, 0, 1}},    // n = 11
      {1, 5e16f, {9, 2, 1}},    // n = 17
      {1, 5e17f, {10, 0, 0}},   // n = 18: no state
      {1000, 1000, {0, 1, 1}},  // the product in extended precision: n = 7
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseFormat(c.X, c.Y), c.Choice) << c.X << " x " << c.Y;
}

TEST(CapacityTest, CheckNamesTheFirstQuantityThatDoesNotFit) {
  const TRatedValues r = Rated(1, 265, 100);
  EXPECT_EQ(CheckMessage(Fitting(1, 1), r), QString());

  TDisplayFormat voltage = Fitting(1, 1);
  voltage.VoltageFormat = 5;  // 5 decimals + 3 digits
  EXPECT_TRUE(CheckMessage(voltage, r).startsWith(QStringLiteral("При заданных значениях KU и формата отображения напряжения")));

  TDisplayFormat current = Fitting(1, 1);
  // 6 decimals and the 2 digits of 100 A need 8 positions, against 5 in the format that fits.
  current.CurrentFormat = 6;
  EXPECT_TRUE(CheckMessage(current, r).startsWith(QStringLiteral("При заданных значениях KI и формата отображения тока")));

  // KI x KU of a million overflows energy and power: energy is named.
  EXPECT_EQ(CheckMessage(Fitting(1000, 1000), r),
            QStringLiteral("При заданных значениях KI,KU и формата отображения энергии возможен неправильный расчет или "
                           "переполнение разрядной сетки индикатора при индикации энергия."));
  // The largest power is 3 x 265 V x 100 A = 79500 W. Its five digits fit with 3 decimals in kW,
  // but not in W.
  TDisplayFormat power = Fitting(1, 1);
  power.PowerUnit = 0;
  power.PowerFormat = 3;  // 3 + 5 digits in W
  EXPECT_EQ(CheckMessage(power, r),
            QStringLiteral("При заданных значениях KI,KU и формата отображения мощности разрядности индикатора "
                           "электросчетчика недостаточно для отображения максимального значения мощности."));
}

TEST(CapacityTest, UndefinedDigitCountsAreRefusedByName) {
  // NaN compares false with everything, so a plain test for "zero or less" would let it through to
  // the digit count.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    TRatedValues Rated;
    float KI;
    const char* Message;
  } cases[] = {
      {Rated(1, 265, nan), 1, "Недопустимое значение максимального тока счетчика: nan"},
      {Rated(1, 0, 100), 1, "Недопустимое значение максимального напряжения счетчика: 0"},
      {Rated(-2, 265, 100), 1, "Недопустимое значение коэффициента энергии счетчика: -2"},
      {Rated(1, 265, 100), inf, "Недопустимое значение KI: inf"},
  };
  // The check and the default format must refuse the same input with the same text, because both
  // need digit counts that such values do not have.
  for (const auto& c : cases) {
    TDisplayFormat f = Fitting(c.KI, 1);
    EXPECT_EQ(CheckMessage(f, c.Rated), QString::fromUtf8(c.Message));
    try {
      DefaultDisplayFormat(f, c.Rated);
      ADD_FAILURE() << c.Message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
    }
  }
}

TEST(CapacityTest, DefaultFormatWithFallbacks) {
  // Each value goes by its digits as in the table of choices: 100 A and 265 V have 3 and get 2
  // decimals, 79500 W has 5 and gets 3 decimals in the second unit.
  TDisplayFormat f = DefaultDisplayFormat(Fitting(1, 1), Rated(1, 265, 100));
  EXPECT_EQ(f.CurrentUnit, 0);
  EXPECT_EQ(f.CurrentFormat, 2);  // the digits of 100
  EXPECT_EQ(f.VoltageUnit, 0);
  EXPECT_EQ(f.VoltageFormat, 2);
  EXPECT_EQ(f.PowerMultiplier, 0);
  EXPECT_EQ(f.PowerUnit, 1);
  EXPECT_EQ(f.PowerFormat, 3);  // 79500 W
  EXPECT_EQ(f.EnergyMultiplier, 0);
  EXPECT_EQ(f.EnergyUnit, 1);
  EXPECT_EQ(f.EnergyFormat, 3);  // 30000
  // The ratios are input, not part of the choice, and come back unchanged.
  EXPECT_EQ(f.KI, 1);

  // Large ratios: current and voltage fall back to the second unit without decimals, power and
  // energy past the last state to multiplier 9 in the largest unit.
  f = DefaultDisplayFormat(Fitting(1e7f, 1e7f), Rated(1, 265, 100));
  EXPECT_EQ(f.CurrentUnit, 1);
  EXPECT_EQ(f.CurrentFormat, 0);
  EXPECT_EQ(f.VoltageUnit, 1);
  EXPECT_EQ(f.VoltageFormat, 0);
  EXPECT_EQ(f.PowerMultiplier, 9);
  EXPECT_EQ(f.PowerUnit, 2);
  EXPECT_EQ(f.PowerFormat, 0);
  EXPECT_EQ(f.EnergyMultiplier, 9);
  EXPECT_EQ(f.EnergyUnit, 2);
  EXPECT_EQ(f.EnergyFormat, 0);
}

}  // namespace
