#pragma once
// The power tab's Read without widgets: clock check, release date, period, display format,
// the average table and the monthly maxima, written into the tables as they arrive.
#include "display_format.h"
#include "read_grid.h"
#include "tab_meter.h"
#include "value_choices.h"

#include <QString>

// The tab's two tables and titles.
class TPowerView {
 public:
  virtual ~TPowerView() = default;
  virtual TReadGrid& Average() = 0;
  virtual TReadGrid& Maximum() = 0;
  virtual void SetHeader(const QString& text) = 0;         // lbHeader
  virtual void SetAverageHeader(const QString& text) = 0;  // AveHeader
  // Column widths of the long layout (no stretching), or stretching for the short one.
  virtual void SetAverageLongLayout(bool longLayout) = 0;
};

enum class TPowerOutcome { Done, ClockMismatch, NoData };

struct TPowerState {
  TDisplayFormat Format{};
  int Period = 30;
};

// Meter refusals of the maxima end the rows as the tab shows them (outcome); any other failure
// throws with what was read so far kept.
TPowerOutcome ReadPowerTables(TTabMeter& meter, const TValueSettings& choices, TPowerView& view, TPowerState& state);
