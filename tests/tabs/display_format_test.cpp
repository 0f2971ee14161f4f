/*
 * Checks the codec for the meter's 18-byte display format record and the functions that turn a raw
 * value into a text with scale, decimals and unit. Record and Bits build answers byte by byte, in
 * the integer or the float form of the ratios, and the decoder has to choose the form from the
 * version. Sep adapts expected texts to the decimal separator in use.
 */
#include "display_format.h"

#include "exception.h"

#include "qstring_print.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

QString Sep(QString text) { return text.replace(QLatin1Char('.'), DisplayDecimalSeparator()); }

// The ratios go in as 32-bit words, low byte first, followed by the tail. Ten tail bytes make a
// complete record of 18.
std::vector<uint8_t> Record(uint32_t ki, uint32_t ku, std::vector<uint8_t> tail) {
  std::vector<uint8_t> b;
  for (uint32_t v : {ki, ku})
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Copies the bit pattern; a plain conversion would turn 2.5 into 2.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

struct VersionCase {
  int version;
  int param;
  bool floats;
};

class DisplayFormatVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(DisplayFormatVersion, ParameterAndRatioFormFollowTheVersion) {
  const auto c = GetParam();
  EXPECT_EQ(DisplayFormatParam(c.version), c.param);
  const std::vector<uint8_t> tail{1, 3, 7, 2, 4, 9, 1, 2, 0, 3};
  // Reading the wrong form cannot pass by chance: the integer 40 taken as a float is almost zero,
  // and the bits of 2.5f taken as an integer exceed a billion.
  const auto bytes = c.floats ? Record(Bits(2.5f), Bits(100.0f), tail) : Record(40, 6000, tail);
  const TDisplayFormat f = DecodeDisplayFormat(bytes.data(), int(bytes.size()), c.version);
  EXPECT_FLOAT_EQ(f.KI, c.floats ? 2.5f : 40.0f);
  EXPECT_FLOAT_EQ(f.KU, c.floats ? 100.0f : 6000.0f);
  EXPECT_EQ(f.EnergyUnit, 1);
  EXPECT_EQ(f.EnergyFormat, 3);
  EXPECT_EQ(f.EnergyMultiplier, 7);
  EXPECT_EQ(f.PowerUnit, 2);
  EXPECT_EQ(f.PowerFormat, 4);
  EXPECT_EQ(f.PowerMultiplier, 9);
  EXPECT_EQ(f.VoltageUnit, 1);
  EXPECT_EQ(f.VoltageFormat, 2);
  EXPECT_EQ(f.CurrentUnit, 0);
  EXPECT_EQ(f.CurrentFormat, 3);
}

// Versions 324 to 499 use parameter 52 with float ratios, the others tested use 34 with integers.
// The pairs 323/324 and 499/500 pin both edges.
INSTANTIATE_TEST_SUITE_P(Boundaries, DisplayFormatVersion,
                         ::testing::Values(VersionCase{323, 34, false}, VersionCase{324, 52, true},
                                           VersionCase{499, 52, true}, VersionCase{500, 34, false},
                                           VersionCase{599, 34, false}, VersionCase{100, 34, false}));

TEST(DisplayFormat, ShortAnswerIsAnErrorNamingTheParameter) {
  const auto bytes = Record(1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0});  // 17 bytes
  try {
    DecodeDisplayFormat(bytes.data(), 17, 400);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("52"))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("17"))) << e.Message().toStdString();
  }
  // A null buffer must throw even though the stated length is sufficient.
  EXPECT_THROW(DecodeDisplayFormat(nullptr, 18, 500), Exception);
}

TEST(DisplayFormat, IntegerFormCutsRatiosTowardZero) {
  TDisplayFormat f;
  f.KI = 2.5f;
  // 2.9 separates cutting from rounding: the integer form must hold 2, not 3. The float form of
  // version 400 below keeps the fraction.
  f.KU = 2.9f;
  f.EnergyUnit = 1;
  f.CurrentFormat = 3;
  const QByteArray out = EncodeDisplayFormat(f, 500);
  ASSERT_EQ(out.size(), 18);
  EXPECT_EQ(out.mid(0, 4), QByteArray("\x02\0\0\0", 4));
  EXPECT_EQ(out.mid(4, 4), QByteArray("\x02\0\0\0", 4));
  EXPECT_EQ(uint8_t(out[8]), 1);
  EXPECT_EQ(uint8_t(out[17]), 3);
  const QByteArray floats = EncodeDisplayFormat(f, 400);
  const TDisplayFormat back =
      DecodeDisplayFormat(reinterpret_cast<const uint8_t*>(floats.constData()), 18, 400);
  EXPECT_FLOAT_EQ(back.KI, 2.5f);
  EXPECT_EQ(DisplayFormatWriteTimeout(500), 8000);
  EXPECT_EQ(DisplayFormatWriteTimeout(600), 0);
  EXPECT_EQ(DisplayFormatWriteTimeout(400), 0);
}

TEST(DisplayFormat, ScalingExamples) {
  // 230.4 × 100 = 23040 V, and unit 1 divides by 1000 to give 23.04. With no decimals 2.5 becomes
  // 3, so halves are rounded up here rather than to the even digit.
  EXPECT_EQ(FormatScaledValue(230.4, 100, 1, 2, dgVoltage), Sep("23.04 кВ"));
  EXPECT_EQ(FormatScaledValue(2500000, 1, 2, 3, dgActivePower), Sep("2.500 МВт"));
  EXPECT_EQ(FormatScaledValue(2500000, 1, 2, 0, dgReactivePower), Sep("3 Мвар"));
  EXPECT_EQ(FormatScaledValue(12.5, 2, 0, 1, dgCurrent), Sep("25.0 А"));
}

TEST(DisplayFormat, TextsOutsideTheTableAreNeverIndexed) {
  EXPECT_EQ(DisplayTexts[0], "0");
  EXPECT_EQ(DisplayTexts[7], "0.0000000");
  EXPECT_EQ(DisplayTexts[16], "квар·ч");
  EXPECT_EQ(DisplayUnitText(dgVoltage, 2), QString());
  EXPECT_EQ(DisplayUnitText(dgReactivePower, 3), QString());
  EXPECT_EQ(DisplayUnitText(dgReactivePower, 255), QString());
  // A format number past the table falls back to the last format, seven decimals. With format 9
  // and unit 5 the next check therefore gives "1.0000000 " with nothing after the space.
  EXPECT_EQ(DisplayFormatText(200), "0.0000000");
  EXPECT_EQ(FormatScaledValue(1, 1, 5, 9, dgCurrent), Sep("1.0000000 "));
}

TEST(DisplayFormat, UnitOutsideItsGroupScalesNothing) {
  // No unit is shown, so the value must not be divided by one either.
  const struct {
    // The first three units lie outside their groups and leave 230 as it is. The last two are
    // valid: 230 / 1000 shows as 0.2 and 230 / 1000000 as 0.0.
    int Unit;
    int Group;
    const char* Text;
  } cases[] = {{2, dgVoltage, "230.0 "}, {3, dgActivePower, "230.0 "}, {255, dgReactiveEnergy, "230.0 "},
               {1, dgVoltage, "0.2 кВ"}, {2, dgActivePower, "0.0 МВт"}};
  for (const auto& c : cases)
    EXPECT_EQ(FormatScaledValue(230, 1, c.Unit, 1, c.Group), Sep(c.Text)) << c.Unit << " " << c.Group;
}

TEST(DisplayFormat, FixedFormatNeverShowsMinusZero) {
  // Rounded to three decimals this is zero, so the sign must go; a value that stays nonzero keeps
  // it.
  EXPECT_EQ(FormatFixed(-0.0004, 3), Sep("0.000"));
  EXPECT_EQ(FormatFixed(-12.345, 1), Sep("-12.3"));
}

}  // namespace
