/*
 * Reads the energy history of one group and writes it into a table row by row, from the current
 * period back to older ones. The clock check comes first because the time it yields labels row 1,
 * and format and scale must be known before a cell is written.
 */
#include "energy_read.h"

#include "clock_check.h"
#include "device.h"
#include "energy_core.h"
#include "history.h"


TEnergyOutcome ReadEnergyTable(TTabMeter& meter, const TEnergyChoices& c, TEnergyTable& table,
                               TEnergyState& state) {
  QDateTime now;
  // A mismatch returns before the table is touched, so the rows of an earlier read stay.
  if (!CheckMeterClock(meter, c.Group != 0, now)) return TEnergyOutcome::ClockMismatch;

  const QDateTime release = DecodeMeterTime(meter.ReadParam(19), 19);
  const int version = meter.GetVersion();
  state.Format = ReadMeterDisplayFormat(meter, version);
  state.Format = ApplyEnergyChoices(state.Format, c.Fect, c.Koef, c.Msur, c.Frmt);
  state.Scale = EnergyScale(DecodeEnergyConstant(meter.ReadParam(24)), state.Format);

  table.StartRows();
  // Row 1 must not keep the previous read's values when the first request fails.
  for (int col = 0; col < c.Tarifs + 2; ++col) table.SetCell(col, 1, QString());
  table.SetHeader(EnergyHeader(c.Direct, state.Format.EnergyUnit));

  const TEnergyGroup& group = EnergyGroup(c.Group);
  const uint8_t param = group.Param;
  QDateTime label = now;
  // h runs 0, -1, -2 and is sent as a byte, so the period before the current one is requested as
  // 255.
  for (int row = 1, h = 0; row <= HistoryMaxRows; ++row, --h) {
    if (param == 1 && h != 0) break;
    for (int t = 0; t <= c.Tarifs; ++t) {
      TEnergyRecord record;
      try {
        record = DecodeEnergyRecord(meter.ReadParamEx(param, uint8_t(h), uint8_t(t), 0), param);
      } catch (const TDeviceException& e) {
        switch (HistoryFailureAction(e.Code, h == 0, t)) {
          case THistoryFailure::QuietEnd: return TEnergyOutcome::Done;
          case THistoryFailure::WarnNoData: return TEnergyOutcome::NoData;
          case THistoryFailure::ErrorNotCounted: return TEnergyOutcome::NotCounted;
          case THistoryFailure::PassOn: throw;
        }
      }
      // The row is added and labelled only once its first value has arrived, so a period refused
      // at tariff 0 adds no row.
      if (t == 0) {
        if (row >= table.RowCount()) table.SetRowCount(row + 1);
        table.SetCell(0, row, EnergyRowLabel(c.Group, label));
      }
      table.SetCell(t + 1, row, EnergyCellText(c.Direct, record, state.Scale, state.Format.EnergyFormat));
    }
    if (!NextOlderPeriod(label, group.Step, release)) break;
  }
  return TEnergyOutcome::Done;
}
