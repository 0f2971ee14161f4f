#pragma once
// The current values tab without widgets: status and banner texts, the chart types and the
// trend the chart shows.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>

QString QuadrantText(uint8_t b);
QString SeasonText(uint8_t b);
QString BatteryText(uint8_t b);
bool BatteryAlarm(uint8_t b);  // an empty battery shows red
// The active tariffs of the status byte, each named by `name` (tariff number from 0).
template <class F>
QString TariffList(uint8_t bits, F name) {
  QString s;
  for (int n = 0; n < 8; ++n)
    if ((bits >> n) & 1u) s += name(n);
  return s;
}

// The wiring message: parameter 14's voltage bits, and the extended status byte when all three
// phases carry voltage (0 when it could not be read); `showExt` bits as in velmar.cfg show_ext.
QString WiringMessage(int voltageBits, uint8_t extendedStatus, uint16_t showExt);
// The message followed by the texts of the error word's bits.
QString BannerText(uint16_t errorWord, const QString& message);

// Chart types: item texts and which series they show (A, B, C, Sum).
const QStringList& ChartTypeItems();
bool ChartTypeUsesPhases(int index);
// The formatter a chart type takes its values from: 0 voltages, 1 currents, 2 active powers,
// 3 reactive powers, 4 power factors.
int ChartTypeQuantity(int index);

// The points of the four series (A, B, C, Sum) and the value axis. Every series keeps at most
// `Cap` points, dropping its oldest, so the four stay in step and memory stays bounded. The axis
// spans the points dated within `WindowMs` up to the newest reading (what the chart shows), so it
// shrinks again once a spike has left the window, also when the meter's clock went back.
class TTrend {
 public:
  static constexpr int Cap = 1001;
  static constexpr double WindowMs = 10 * 60 * 1000;
  struct TPoint {
    double X;
    double Y;
  };

  void Reset(const std::array<bool, 4>& active);
  // Drops the points but keeps which series are active.
  void Restart() { Reset(FActive); }
  // One step of the display format of the values to come: the least height of the axis.
  void SetStep(double step) { FStep = step > 0 ? step : 1.0; }
  // Adds one point to each active series; returns which series dropped their oldest point.
  std::array<bool, 4> Add(double x, const std::array<double, 4>& y);
  const std::deque<TPoint>& Points(int series) const { return FPoints[series]; }
  bool Active(int series) const { return FActive[series]; }
  double AxisMin() const { return FMin; }
  double AxisMax() const { return FMax; }
  // "0.000", "0.00", "0.0" or "0" by the size of the axis bounds.
  QString AxisFormat() const;
  // Decimals of the axis labels at `ticks` evenly spread ticks: those of AxisFormat, more where
  // two labels would read the same.
  int AxisDecimals(int ticks) const;

 private:
  void Fit();

  std::array<std::deque<TPoint>, 4> FPoints;
  std::array<bool, 4> FActive{};
  double FStep = 0.001;
  double FLastX = 0;
  double FMin = 0;
  double FMax = 0;
};
