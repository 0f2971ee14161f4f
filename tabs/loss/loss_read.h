#pragma once
// The losses tab's Read without widgets: clock check, release date, ratios, the meter's factors
// and the rows, written into the grid as they arrive.
#include "loss_core.h"
#include "read_grid.h"
#include "tab_meter.h"

#include <functional>
#include <vector>

struct TLossChoices {
  int Group = 0;
  int Msur = 0;
  int Frmt = 0;
  bool KiKu = false;
  bool Koef = false;
  double MulI2 = 1;
  double MulU2 = 1;
};

enum class TLossOutcome { Done, ClockMismatch, NoData, NotCounted };

struct TLossState {
  TLossFactors Factors;  // FI and FU with the meter's factors, as the last read applied them
  // What the factors were made of and the sums read, so the shown values follow a change of
  // unit without asking the meter again.
  float KI = 1, KU = 1;
  TLossScale Scale;
  bool Koef = false;
  double MulI2 = 1, MulU2 = 1;
  int Frmt = 0;
  std::vector<TLossRecord> Records;  // rows 1 .. of the grid
};

// `startRows` gives the grid two rows and its column widths before the first request. Meter
// refusals of the factors and the rows end the read as the tab shows them (outcome); any other
// failure throws with the rows read so far kept.
TLossOutcome ReadLossTable(TTabMeter& meter, const TLossChoices& choices, TReadGrid& grid,
                           const std::function<void()>& startRows, TLossState& state);
// The value cells of the rows read, in `unit`, from the sums and factors of the last read.
void RescaleLossTable(TLossState& state, int unit, TReadGrid& grid);
