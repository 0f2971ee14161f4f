/*
 * Lets a tab's read write to a TAdvancedStringGrid through the TReadGrid interface, and empties
 * the data cells of such a grid.
 */
#include "read_grid.h"

#include "advanced_string_grid.h"

void ClearReadGrid(TReadGrid& grid, int firstCol, int firstRow) {
  // A start at or past the last row or column clears nothing.
  for (int r = firstRow; r < grid.RowCount(); ++r)
    for (int c = firstCol; c < grid.ColCount(); ++c) grid.SetCell(c, r, QString());
}

int TAdvancedReadGrid::ColCount() const { return FGrid->ColCount(); }
void TAdvancedReadGrid::SetColCount(int cols) { FGrid->SetColCount(cols); }
int TAdvancedReadGrid::RowCount() const { return FGrid->RowCount(); }
void TAdvancedReadGrid::SetRowCount(int rows) { FGrid->SetRowCount(rows); }

void TAdvancedReadGrid::SetCell(int col, int row, const QString& text) {
  // The bounds are checked against the grid's present size, so rows must be added before their
  // cells are set.
  if (col >= 0 && row >= 0 && col < FGrid->ColCount() && row < FGrid->RowCount()) FGrid->SetCell(col, row, text);
}
