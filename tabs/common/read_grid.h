#pragma once
// A grid as a tab's read writes it, so the read runs without widgets in tests.
#include <QString>

class TAdvancedStringGrid;

class TReadGrid {
 public:
  virtual ~TReadGrid() = default;
  virtual int ColCount() const = 0;
  virtual void SetColCount(int cols) = 0;
  virtual int RowCount() const = 0;
  virtual void SetRowCount(int rows) = 0;
  virtual void SetCell(int col, int row, const QString& text) = 0;
};

// Empties the cells from (firstCol, firstRow) on: values of an earlier read (perhaps of another
// meter) must not stand under new titles when the next request fails.
void ClearReadGrid(TReadGrid& grid, int firstCol, int firstRow);

// The frames' grids; cells outside the grid are ignored.
class TAdvancedReadGrid : public TReadGrid {
 public:
  explicit TAdvancedReadGrid(TAdvancedStringGrid* grid) : FGrid(grid) {}
  int ColCount() const override;
  void SetColCount(int cols) override;
  int RowCount() const override;
  void SetRowCount(int rows) override;
  void SetCell(int col, int row, const QString& text) override;

 private:
  TAdvancedStringGrid* FGrid;
};
