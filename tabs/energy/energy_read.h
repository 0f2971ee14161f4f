#pragma once
// The energy tab's Read without widgets: clock check, release date, display format, scale and
// the rows, written into a table as they arrive.
#include "display_format.h"
#include "tab_meter.h"
#include "value_choices.h"

#include <QDateTime>
#include <QString>

// Columns = Tarifs + 2.
struct TEnergyChoices : TValueSettings {
  int Group = 0;
};

// The grid the rows go to.
class TEnergyTable {
 public:
  virtual ~TEnergyTable() = default;
  virtual int RowCount() const = 0;
  virtual void SetRowCount(int rows) = 0;
  virtual void SetCell(int col, int row, const QString& text) = 0;
  // Row count 2 and the column widths, before the first row.
  virtual void StartRows() = 0;
  virtual void SetHeader(const QString& header) = 0;
};

enum class TEnergyOutcome { Done, ClockMismatch, NoData, NotCounted };

struct TEnergyState {
  TDisplayFormat Format;
  double Scale = 0;
};

// Meter refusals end the rows as the tab shows them (outcome); any other failure throws with
// the rows read so far kept.
TEnergyOutcome ReadEnergyTable(TTabMeter& meter, const TEnergyChoices& choices, TEnergyTable& table,
                               TEnergyState& state);
