/*
 * Reads the loss table from the meter and can redraw it in another unit. ReadLossTable checks the
 * clock, fetches the ratios if asked, then the meter's scale, then one record per period going
 * back in time, writing each row as it arrives. TLossState keeps the raw sums and the parts of the
 * factors, and RescaleLossTable needs nothing else but the unit.
 */
#include "loss_read.h"

#include "clock_check.h"
#include "device.h"
#include "display_format.h"

namespace {

// Status 2 is the tab's box, 3 and 5 mean no data (a warning on the first row only).
constexpr THistoryRefusalRules LossRefusals{.NotCountedBox = true, .ArgumentIsNoData = true};

// Called only for a refusal that ends the read (not PassOn).
TLossOutcome Outcome(THistoryFailure failure) {
  switch (failure) {
    case THistoryFailure::WarnNoData: return TLossOutcome::NoData;
    case THistoryFailure::ErrorNotCounted: return TLossOutcome::NotCounted;
    default: return TLossOutcome::Done;
  }
}

void WriteValueCells(TReadGrid& grid, int row, const TLossRecord& record, const TLossState& state) {
  for (int i = 0; i < 3; ++i) {
    grid.SetCell(1 + i, row, FormatFixed(double(record.I2[i]) * state.Factors.FI, state.Frmt));
    grid.SetCell(4 + i, row, FormatFixed(double(record.U2[i]) * state.Factors.FU, state.Frmt));
  }
}

// Builds the factors afresh from the stored parts instead of adjusting the old ones, so repeated
// unit changes do not pile up.
void MakeFactors(TLossState& state, int unit) {
  state.Factors = LossFactors(state.KI, state.KU, unit, state.Koef, state.MulI2, state.MulU2);
  state.Factors.FI *= state.Scale.I2;
  state.Factors.FU *= state.Scale.U2;
}

}  // namespace

// Record k belongs in row k + 1, below the titles; the second loop condition stops at the grid's
// end if it has fewer rows than there are records.
void RescaleLossTable(TLossState& state, int unit, TReadGrid& grid) {
  MakeFactors(state, unit);
  for (size_t k = 0; k < state.Records.size() && int(k) + 1 < grid.RowCount(); ++k)
    WriteValueCells(grid, int(k) + 1, state.Records[k], state);
}

TLossOutcome ReadLossTable(TTabMeter& meter, const TLossChoices& c, TReadGrid& grid,
                           const std::function<void()>& startRows, TLossState& state) {
  QDateTime now;
  if (!CheckMeterClock(meter, c.Group != 0, now)) return TLossOutcome::ClockMismatch;

  const QDateTime release = DecodeMeterTime(meter.ReadParam(19), 19);
  const int version = meter.GetVersion();
  float ki = 1, ku = 1;
  if (c.KiKu) {
    const TDisplayFormat format = ReadMeterDisplayFormat(meter, version);
    ki = format.KI;
    ku = format.KU;
  }
  // Reset only after the clock check and the ratios have succeeded, so a failure up to here leaves
  // the previous sums and factors in place.
  state = TLossState();
  state.KI = ki;
  state.KU = ku;
  state.Koef = c.Koef;
  state.MulI2 = c.MulI2;
  state.MulU2 = c.MulU2;
  state.Frmt = c.Frmt;
  // Scale is still 1 here, so the state has factors even if the meter refuses the scale request
  // below.
  MakeFactors(state, c.Msur);

  grid.SetRowCount(2);
  startRows();
  ClearReadGrid(grid, 0, 1);

  try {
    state.Scale = DecodeLossScale(meter.ReadParamEx(LossScaleParam, 0, 0, 0));
    MakeFactors(state, c.Msur);
  } catch (const TDeviceException& e) {
    // Refusals of the factors end quietly (3, 5) as on a later row, never with the warning.
    const THistoryFailure failure = HistoryFailureAction(e.Code, false, 0, LossRefusals);
    if (failure == THistoryFailure::PassOn) throw;
    return Outcome(failure);
  }

  const TLossGroup& group = LossGroup(c.Group);
  QDateTime label = now;
  // h runs 0, -1, -2 and the cast sends it as 0, 255, 254, so the newest period comes first.
  for (int row = 1, h = 0; row <= HistoryMaxRows; ++row, --h) {
    TLossRecord record;
    try {
      record = DecodeLossRecord(meter.ReadParamEx(group.Param, uint8_t(h), 0, 0), group.Param);
    } catch (const TDeviceException& e) {
      const THistoryFailure failure = HistoryFailureAction(e.Code, h == 0, 0, LossRefusals);
      if (failure == THistoryFailure::PassOn) throw;
      return Outcome(failure);
    }
    // Grows the grid only once a record is decoded, so a refusal adds no empty row at the end.
    if (row >= grid.RowCount()) grid.SetRowCount(row + 1);
    grid.SetCell(0, row, LossRowLabel(c.Group, label));
    state.Records.push_back(record);
    WriteValueCells(grid, row, record, state);
    if (!NextOlderPeriod(label, group.Step, release)) break;
  }
  return TLossOutcome::Done;
}
