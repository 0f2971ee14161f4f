#pragma once
// The value tabs' grid: a string grid with striped rows, a header font of its own, a centred
// header row and columns that keep their widths as percentages of the client width.
//
// Fixed rows and columns are ordinary cells of the table (the Qt headers are hidden), so cell
// (column, row) addresses the same text as in the saved tables.
#include <QColor>
#include <QFont>
#include <QTableWidget>

#include <vector>

class QTableView;

// Which background a cell takes, without a widget.
enum class TGridCellKind { Fixed, Stripe, Plain };
TGridCellKind GridCellKind(int col, int row, int fixedCols, int fixedRows, bool striped);
// The fixed cells of row 0 are centred when the header is.
bool GridCellCentred(int col, int row, int fixedCols, int fixedRows, bool centeredHeader);
// Percentages of all columns but the last (integer division); empty when the widths sum to 0.
std::vector<int> GridColumnPercents(const std::vector<int>& widths);
// New widths for a client width: the last column takes what is left less one pixel per line.
std::vector<int> GridStretchedWidths(const std::vector<int>& percents, int clientWidth, int colCount);

class TAdvancedStringGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TAdvancedStringGrid(QWidget* owner = nullptr);
  ~TAdvancedStringGrid() override;

  bool Striped() const { return FStriped; }
  QColor StripColor() const { return FStripColor; }
  bool AutoStretched() const { return FAutoStretched; }
  bool CenteredHeader() const { return FCenteredHeader; }
  const QFont& HeaderFont() const { return FHeaderFont; }
  void SetStriped(bool value);
  void SetStripColor(const QColor& value);
  void SetAutoStretched(bool value);
  void SetCenteredHeader(bool value);
  void SetHeaderFont(const QFont& value);

  // The string grid's own properties.
  int FixedRows() const { return FFixedRows; }
  int FixedCols() const { return FFixedCols; }
  void SetFixedRows(int value);
  void SetFixedCols(int value);
  QColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(const QColor& value);
  QColor Color() const { return FColor; }
  void SetColor(const QColor& value);
  int ColCount() const { return columnCount(); }
  int RowCount() const { return rowCount(); }
  void SetColCount(int value) { setColumnCount(value); }
  void SetRowCount(int value) { setRowCount(value); }
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  // The percentages in force; empty unless AutoStretched.
  const std::vector<int>& ColPercents() const { return FColPercents; }
  int ClientWidth() const;

  // Keeps the fixed rows at the top while the rows below scroll: a second view over the same
  // items shows them in a margin above the viewport, where the grid's own copies are hidden.
  void SetFixedRowsFrozen(bool value);
  // The view of the frozen rows; nullptr while they scroll with the others.
  QTableView* FrozenView() const { return FFrozen; }

  // Draws one cell as the grid shows it; public so the delegate and tests reach it.
  void DrawCell(QPainter* painter, int col, int row, const QRect& rect, const QString& text) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void TopLeftChanged();

 private:
  void Resize();
  void UpdateFrozen();
  QTableView* FFrozen = nullptr;
  bool FUpdatingFrozen = false;

  bool FStriped = true;
  QColor FStripColor;
  bool FAutoStretched = false;
  bool FCenteredHeader = true;
  QFont FHeaderFont;
  std::vector<int> FColPercents;
  int FFixedRows = 1;
  int FFixedCols = 1;
  QColor FFixedColor;
  QColor FColor;
};
