/*
 * Checks, with neither a meter nor a window, how raw phase records become scaled numbers and
 * texts, how status bits become messages, and how the trend picks its value axis. Byte records and
 * display formats are built in place and handed to the value classes. The trend tests share an
 * order of calls: Reset chooses the series, SetStep, where used, gives the smallest axis margin,
 * Add feeds dated points, and the axis is read last.
 */
#include "current_core.h"
#include "phase_values.h"

#include "qstring_print.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The buffer is 16 bytes whatever is passed, so slots without a value read as 0.0 and at most four
// values fit.
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
  std::vector<uint8_t> bytes(16, 0);
  int k = 0;
  for (float v : values) std::memcpy(bytes.data() + 4 * k++, &v, 4);
  return bytes;
}

TDisplayFormat Format(float ki, float ku, uint8_t vUnit, uint8_t vFormat, uint8_t iUnit, uint8_t iFormat,
                      uint8_t pUnit, uint8_t pFormat) {
  TDisplayFormat f;
  f.KI = ki, f.KU = ku;
  f.VoltageUnit = vUnit, f.VoltageFormat = vFormat, f.CurrentUnit = iUnit, f.CurrentFormat = iFormat;
  f.PowerUnit = pUnit, f.PowerFormat = pFormat;
  return f;
}

TEST(PhaseValues, ScalingAndTexts) {
  const auto u = Floats({230.0f, 231.0f, 229.0f});
  const TPhasesValueU volts(u.data(), Format(1, 1, 0, 1, 0, 0, 0, 0));
  EXPECT_FLOAT_EQ(volts.Value(0), 230.0f);
  EXPECT_EQ(volts.Text(2), "231.0 В");

  const auto i = Floats({5, 5, 5});
  // Each phase is 5 × 100 = 500 A. Index 0 gives the sum, 1500 A, and index 1 is the first phase;
  // unit 1 divides by 1000, hence 1.5 and "0.500 кА".
  const TPhasesValueI amps(i.data(), Format(100, 1, 0, 0, 1, 3, 0, 0));
  EXPECT_FLOAT_EQ(amps.Value(0), 1500.0f);
  EXPECT_FLOAT_EQ(amps.DisplayValue(0), 1.5f);
  EXPECT_EQ(amps.Text(1), "0.500 кА");

  // A power record has four slots, the total first and then the phases.
  const auto p = Floats({3000, 1000, 1000, 1000});
  const TDisplayFormat kw = Format(1, 1, 0, 0, 0, 0, 1, 3);
  const TPhasesValueP active(p.data(), kw);
  EXPECT_FLOAT_EQ(active.DisplayValue(0), 3.0f);
  EXPECT_FLOAT_EQ(active.DisplayValue(1), 1.0f);
  EXPECT_EQ(active.Text(1), "1.000 кВт");
  EXPECT_EQ(TPhasesValueQ(p.data(), kw).Text(0), "3.000 квар");

  const auto f = Floats({50.02f});
  EXPECT_EQ(TPhasesValueF(f.data(), kw).Text(3), "50.020 Гц");
  // 119.6 tells rounding from cutting: it must show as 120°, while 240.4 goes down to 240°.
  const auto a = Floats({240.4f, 119.6f, 120.2f});
  const TPhasesValueAngleU angles(a.data(), kw);
  EXPECT_EQ(angles.Text(1) + angles.Text(2) + angles.Text(3), "240°120°120°");
  const auto pf = Floats({-0.5f, 1, 0.98f});
  EXPECT_EQ(TPhasesValuePF(pf.data(), kw).Text(1), "-0.5000");
}

TEST(PhaseValues, AUnitOutsideItsGroupLeavesTheValueUnscaled) {
  const auto u = Floats({230.0f, 231.0f, 229.0f});
  const TPhasesValueU volts(u.data(), Format(1, 1, 5, 1, 0, 0, 0, 0));
  EXPECT_FLOAT_EQ(volts.DisplayValue(1), 230.0f);
  EXPECT_EQ(volts.Text(1), "230.0 ");
}

TEST(CurrentTexts, WiringAndBanner) {
  // In voltages a clear bit means a missing phase: 5 is 101 in binary, so B is missing. In status,
  // bits 0 to 2 mark a connection fault on A, B and C, and bit 3 a wrong phase sequence; all three
  // fault bits together give no text. The bits 0, 1 and 2 of showExt let through the voltage,
  // sequence and connection texts in turn.
  const struct {
    int voltages;
    uint8_t status;
    uint16_t showExt;
    const char* text;
  } cases[] = {
      {5, 0, 7, "Нет напряжения по фазе 'B'. "},
      {0, 0, 7, "Нет напряжения по фазам 'A','B','C'. "},
      {5, 0, 6, ""},  // bit 0 off: no missing-voltage text
      {7, 0x08 | 2, 7, "Неправильное чередование фаз. Ошибка подключения по фазе 'B'.  "},
      {7, 0x08, 5, ""},
      {7, 7, 7, ""},
      {7, 4, 4, "Ошибка подключения по фазе 'C'.  "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WiringMessage(c.voltages, c.status, c.showExt), QString::fromUtf8(c.text)) << c.voltages << " " << int(c.status);
  EXPECT_EQ(BannerText(0x0102, QStringLiteral("Нет напряжения по фазе 'B'. ")),
            "Нет напряжения по фазе 'B'. Сбой часов. Ошибка обмена с DSP. ");
  // 0x0075 sets bits 0, 2, 4, 5 and 6, so the one text comes from bit 4.
  EXPECT_EQ(BannerText(0x0075, QString()), "Внутренняя ошибка. ");  // bits 0, 2, 5, 6 have no text
  EXPECT_EQ(QuadrantText(3), "P+,Q-");
  EXPECT_EQ(BatteryText(4), "100%");
  EXPECT_EQ(BatteryText(9), "(9)");
  // Bits 0 and 2 are set, so the callback gets 0 and 2. It supplies the space itself, which is why
  // the list ends with one.
  EXPECT_EQ(TariffList(0x05, [](int n) { return QString(QChar(u'A' + n)) + QLatin1Char(' '); }), "A C ");
}

TEST(Trend, AxisAroundTheFirstValueAndAlwaysInOrder) {
  // 0.01 % of the value each way, but at least one step of the values' format.
  const struct {
    // For 3000 the margin is 0.3, above the step. For 7.581 it would be about 0.00076, so the step
    // of 0.001 wins. For -200 the margin must come from the magnitude, or the minimum would land
    // above the maximum.
    double y, step;
    double min, max;
  } cases[] = {{3000, 0.001, 2999.7, 3000.3},
               {-200, 0.001, -200.02, -199.98},
               {0, 0.001, -0.001, 0.001},
               {0, 0.01, -0.01, 0.01},
               {7.581, 0.001, 7.580, 7.582}};
  for (const auto& c : cases) {
    TTrend t;
    // Only the fourth series is on. The zeros passed for the other three must not count, or the
    // axis for 3000 would reach down to 0.
    t.Reset({false, false, false, true});
    t.SetStep(c.step);
    t.Add(0, {0, 0, 0, c.y});
    EXPECT_NEAR(t.AxisMin(), c.min, 1e-9) << c.y;
    EXPECT_NEAR(t.AxisMax(), c.max, 1e-9) << c.y;
    EXPECT_LT(t.AxisMin(), t.AxisMax());
  }
  TTrend t;
  t.Reset({true, true, true, false});
  t.Add(0, {230, 231, 229, 0});
  t.Add(1, {1500, 231, 229, 0});
  EXPECT_EQ(t.AxisFormat(), "0");
  // Reset has to drop the earlier points: with 1500 still in range the format would stay without
  // decimals.
  t.Reset({true, false, false, false});
  t.Add(0, {0.98, 0, 0, 0});
  EXPECT_EQ(t.AxisFormat(), "0.000");
}

TEST(Trend, AxisFollowsThePointsOfTheLastTenMinutes) {
  const double minute = 60 * 1000;
  TTrend t;
  t.Reset({false, false, false, true});
  t.SetStep(0.001);
  t.Add(0, {0, 0, 0, 0});
  t.Add(1 * minute, {0, 0, 0, 0});
  EXPECT_NEAR(t.AxisMax(), 0.001, 1e-12);  // a trend starting at 0 kW is not stuck at -1..1
  t.Add(2 * minute, {0, 0, 0, 5});
  EXPECT_NEAR(t.AxisMin(), 0, 1e-12);
  EXPECT_NEAR(t.AxisMax(), 5, 1e-12);
  // At minute 11 the window is minutes 1 to 11 with both ends included, so the zero of minute 1
  // still holds the minimum at 0. The next point moves the start to minute 2.
  for (int m = 3; m <= 11; ++m) t.Add(m * minute, {0, 0, 0, 5});
  EXPECT_NEAR(t.AxisMin(), 0, 1e-12);  // the minute-1 point is still on the screen
  t.Add(12 * minute, {0, 0, 0, 5});
  EXPECT_NEAR(t.AxisMin(), 5 - 0.001, 1e-12);  // only fives left: the axis closes in on them
  EXPECT_NEAR(t.AxisMax(), 5 + 0.001, 1e-12);
  t.Add(13 * minute, {0, 0, 0, 4.9});
  EXPECT_NEAR(t.AxisMin(), 4.9, 1e-12);
  EXPECT_NEAR(t.AxisMax(), 5, 1e-12);
}

// The meter's clock goes back (its season switch at 03:00, or a correction): the chart shows the
// ten minutes up to the newest reading, so the axis takes exactly the points dated in them.
TEST(Trend, AxisTakesOnlyThePointsOnScreenAfterTheClockWentBack) {
  const double minute = 60 * 1000;
  const double three = 3 * 60 * minute;  // 03:00
  TTrend t;
  t.Reset({false, false, false, true});
  t.SetStep(0.001);
  // Twenty points, half a minute apart, from 02:50:00 to 02:59:30. The readings added below are
  // dated earlier, so points are no longer stored in time order and the window has to be tested at
  // both ends.
  for (double x = three - 10 * minute; x < three; x += minute / 2) t.Add(x, {0, 0, 0, 100});
  const struct {
    double at;  // minutes after 02:00 of the reading after the switch
    double min, max;
  } readings[] = {{0, 5 - 0.001, 5 + 0.001},     // 02:00: the 02:50..02:59 points lie ahead, off screen
                  {30, 5 - 0.001, 5 + 0.001},    // 02:30
                  {52, 5, 100},                  // 02:52: the hundreds of 02:50..02:52 are back on screen
                  {65, 5, 100},                  // 03:05: 02:55..02:59 still are
                  {70, 5 - 0.001, 5 + 0.001}};   // 03:10: all have left it
  // Kept outside the loop, so each reading continues the series where the previous one stopped.
  double x = three - 60 * minute;
  for (const auto& r : readings) {
    for (; x <= three - 60 * minute + r.at * minute; x += minute / 2) t.Add(x, {0, 0, 0, 5});
    EXPECT_NEAR(t.AxisMin(), r.min, 1e-9) << r.at;
    EXPECT_NEAR(t.AxisMax(), r.max, 1e-9) << r.at;
  }
}

TEST(Trend, AxisLabelsNeverRepeatAValue) {
  const struct {
    std::vector<double> y;
    double step;
    // Five ticks make four gaps. 7.581 gives the axis 7.580..7.582 with gaps of 0.0005, which need
    // 4 decimals; 0..1500 has gaps of 375, which need none.
    int decimals;
  } cases[] = {{{7.581}, 0.001, 4}, {{229.9, 230.1}, 0.1, 2}, {{0, 1500}, 0.001, 0}, {{0.98}, 0.0001, 5}};
  for (const auto& c : cases) {
    TTrend t;
    t.Reset({true, false, false, false});
    t.SetStep(c.step);
    for (size_t i = 0; i < c.y.size(); ++i) t.Add(double(i), {c.y[i], 0, 0, 0});
    const int ticks = 5;
    const int decimals = t.AxisDecimals(ticks);
    EXPECT_EQ(decimals, c.decimals) << c.y[0];
    QStringList labels;
    for (int i = 0; i < ticks; ++i)
      labels << QString::number(t.AxisMin() + i * (t.AxisMax() - t.AxisMin()) / (ticks - 1), 'f', decimals);
    EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(' ').toStdString();
  }
}

TEST(Trend, EverySeriesKeepsTheSameBoundedLength) {
  TTrend t;
  t.Reset({true, true, true, false});
  // One point more than fits: the point at X = 0 is dropped and the front becomes X = 1. The
  // fourth value is passed too, but its series is off and stores nothing.
  for (int i = 0; i < TTrend::Cap + 1; ++i) t.Add(i, {1, 2, 3, 4});
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(int(t.Points(s).size()), TTrend::Cap) << s;
    EXPECT_EQ(t.Points(s).front().X, 1) << s;
  }
  EXPECT_TRUE(t.Points(3).empty());
}

}  // namespace
