/*
 * Fills the power tab's two tables from the meter and writes each part into the view as it
 * arrives. The clock check comes first, so a mismatch ends the read before a table or the state
 * has changed. Period and display format are then kept in the state, because titles, averages and
 * maxima are all built from them. The monthly maxima come last, since a refusal there can end the
 * read with the rows so far kept.
 */
#include "power_read.h"

#include "clock_check.h"
#include "device.h"
#include "history.h"
#include "power_core.h"

namespace {

int ReadPeriod(TTabMeter& meter) {
  try {
    return DecodePowerPeriod(meter.ReadParam(PowerPeriodParam));
  } catch (const TDeviceException& e) {
    if (e.Code == 2) return 30;  // a meter without the option averages over half an hour
    throw;
  }
}

void ReadAverages(TTabMeter& meter, int version, const TDisplayFormat& format, TPowerView& view) {
  TReadGrid& grid = view.Average();
  const bool longLayout = AverageLongLayout(version);
  int minute = 0;
  if (longLayout) {
    grid.SetColCount(AverageLongColumns);
    // Rounded down to the start of a three-minute interval: minute 59 gives 59 / 3 * 3 = 57, and
    // the columns from 3 on are then titled 57, 54, 51 and so on backwards.
    minute = DecodeMeterTime(meter.ReadParam(32), 32).time().minute() / 3 * 3;
  } else {
    // A grid left in the long layout has minute titles in columns 3 and 4, so they are rewritten
    // before it shrinks.
    if (grid.ColCount() != AverageShortColumns) {
      grid.SetCell(3, 0, QStringLiteral("Тек.3 мин"));
      grid.SetCell(4, 0, QStringLiteral("Пред.3 мин"));
    }
    grid.SetColCount(AverageShortColumns);
  }
  view.SetAverageLongLayout(longLayout);
  ClearReadGrid(grid, 1, 1);

  const int columns = longLayout ? AverageLongColumns : AverageShortColumns;
  for (int col = 1; col < columns; ++col) {
    const TAverageRequest request = AverageRequest(col);
    const auto values =
        DecodeAverageValues(meter.ReadParamEx(request.Param, request.Index, 0, 0, AverageTimeout(version)), request.Param);
    if (longLayout && col >= 3) {
      grid.SetCell(col, 0, ThreeMinuteTitle(minute));
      minute = PreviousThreeMinute(minute);
    }
    for (int row = 0; row < 6; ++row) grid.SetCell(col, row + 1, PowerValueText(values[row], format));
  }
}

}  // namespace

TPowerOutcome ReadPowerTables(TTabMeter& meter, const TValueSettings& c, TPowerView& view, TPowerState& state) {
  QDateTime now;
  if (!CheckMeterClock(meter, true, now)) return TPowerOutcome::ClockMismatch;

  const QDateTime release = DecodeMeterTime(meter.ReadParam(19), 19);
  state.Period = ReadPeriod(meter);
  const int version = meter.GetVersion();
  state.Format = ApplyUserFormat(ReadMeterDisplayFormat(meter, version), c.Fect, c.Koef, c.Msur, c.Frmt,
                                 &TDisplayFormat::PowerUnit, &TDisplayFormat::PowerFormat);
  const TDisplayFormat& format = state.Format;

  TReadGrid& average = view.Average();
  average.SetCell(1, 0, CurrentPeriodTitle(state.Period));
  average.SetCell(2, 0, PreviousPeriodTitle(state.Period));
  view.SetHeader(PowerHeader(state.Period, c.Direct, format.PowerUnit));
  view.SetAverageHeader(AverageHeader(format.PowerUnit));

  TReadGrid& maximum = view.Maximum();
  maximum.SetRowCount(2);
  ClearReadGrid(maximum, 0, 1);

  ReadAverages(meter, version, format, view);

  const uint8_t direction = uint8_t(c.Direct + 1);
  QDateTime label = now;
  // k counts months back and is sent as one byte: 0 goes out as 0, -1 as 255, -2 as 254. row runs
  // on across months and tariffs.
  for (int row = 1, k = 0; k > -HistoryMaxRows; --k) {
    for (int t = 0; t <= c.Tarifs; ++t) {
      TPowerMaximum max;
      try {
        max = DecodePowerMaximum(meter.ReadParamEx(PowerMaxParam, uint8_t(k), uint8_t(t), direction));
      } catch (const TDeviceException& e) {
        switch (HistoryFailureAction(e.Code, k == 0, t, {.NotCountedBox = false})) {
          case THistoryFailure::QuietEnd: return TPowerOutcome::Done;
          case THistoryFailure::WarnNoData: return TPowerOutcome::NoData;
          case THistoryFailure::ErrorNotCounted:
          case THistoryFailure::PassOn: throw;
        }
      }
      if (row >= maximum.RowCount()) maximum.SetRowCount(row + 1);
      const QStringList cells = MaximumRowTexts(max, t, state.Period, format);
      for (int col = 0; col < cells.size(); ++col) maximum.SetCell(col, row, cells[col]);
      ++row;
    }
    // label is never displayed; it only limits how far back the loop goes.
    if (!NextOlderPeriod(label, THistoryStep::Month, release)) break;
  }
  return TPowerOutcome::Done;
}
