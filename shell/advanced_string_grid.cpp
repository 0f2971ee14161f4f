/*
 * Draws a table whose leading rows and columns act as titles, with optional stripes, proportional
 * column widths and title rows that stay in place while scrolling. The free functions hold the
 * arithmetic for cell kinds and widths; the grid feeds them its settings. Painting goes from the
 * view through the delegate to DrawCell. Frozen titles are a second view on the same model laid
 * over the top margin, and UpdateFrozen brings it back in step after changes of size, rows or
 * columns.
 */
#include "advanced_string_grid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

TGridCellKind GridCellKind(int col, int row, int fixedCols, int fixedRows, bool striped) {
  // Fixed wins over striped. With one fixed row, rows 2 and 4 are striped and 1 and 3 plain.
  if (col < fixedCols || row < fixedRows) return TGridCellKind::Fixed;
  return striped && row % 2 == 0 ? TGridCellKind::Stripe : TGridCellKind::Plain;
}

bool GridCellCentred(int col, int row, int fixedCols, int fixedRows, bool centeredHeader) {
  // Only row 0 is centred; further fixed rows keep their text at the left.
  return centeredHeader && row == 0 && GridCellKind(col, row, fixedCols, fixedRows, false) == TGridCellKind::Fixed;
}

std::vector<int> GridColumnPercents(const std::vector<int>& widths) {
  std::vector<int> percents;
  long long sum = 0;
  for (int w : widths) sum += w;
  // Columns that are all zero wide have no proportions to keep.
  if (sum <= 0 || widths.size() < 2) return percents;
  // The last column gets no percentage, since it takes whatever is left. Widths 64, 64, 72 add up
  // to 200 and give 32, 32. The product is formed in long long so that a large width cannot
  // overflow.
  for (size_t i = 0; i + 1 < widths.size(); ++i) percents.push_back(static_cast<int>(widths[i] * 100LL / sum));
  return percents;
}

std::vector<int> GridStretchedWidths(const std::vector<int>& percents, int clientWidth, int colCount) {
  std::vector<int> widths;
  int used = 0;
  for (int p : percents) {
    const int w = static_cast<int>(static_cast<long long>(clientWidth) * p / 100);
    widths.push_back(w);
    used += w;
  }
  // The last column absorbs the rounding, less one pixel per column: 32 and 32 percent of 400 with
  // three columns give 128, 128 and 400 - 256 - 3 = 141. In a very narrow client area this turns
  // negative, and Resize raises it to 0.
  widths.push_back(clientWidth - used - colCount);
  return widths;
}

namespace {

class TGridDelegate : public QStyledItemDelegate {
 public:
  explicit TGridDelegate(TAdvancedStringGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}
  // The selection state in the option is not passed on, so a selected cell is painted like any
  // other.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    FGrid->DrawCell(painter, index.column(), index.row(), option.rect, index.data(Qt::DisplayRole).toString());
  }

 private:
  TAdvancedStringGrid* FGrid;
};

// The view of the frozen rows never scrolls down: the grid's current cell lies below it (the
// two views share the selection), and following it would put a record where the titles belong.
class TFrozenRowsView : public QTableView {
 public:
  explicit TFrozenRowsView(QWidget* parent) : QTableView(parent) {
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
      // Setting 0 raises the signal once more, this time with 0, and it ends there.
      if (value != 0) verticalScrollBar()->setValue(0);
    });
  }
  void scrollTo(const QModelIndex&, ScrollHint) override {}  // the grid's scroll bar moves it sideways
};

}  // namespace

TAdvancedStringGrid::TAdvancedStringGrid(QWidget* owner)
    : QTableWidget(owner),
      FStripColor(0, 255, 255),
      FHeaderFont(QApplication::font()),
      FFixedColor(240, 240, 240),
      FColor(Qt::white) {
  // Titles are ordinary cells in the fixed rows and columns, so Qt's own headers stay hidden.
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // Without this, Qt's minimum would keep Resize from making a column as narrow as it computes.
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setDefaultSectionSize(64);
  verticalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setDefaultSectionSize(24);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the grid, as the main window's Tab key handling expects.
  setTabKeyNavigation(false);
  setItemDelegate(new TGridDelegate(this));
  setColumnCount(5);
  setRowCount(5);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { TopLeftChanged(); });
}

TAdvancedStringGrid::~TAdvancedStringGrid() = default;

void TAdvancedStringGrid::SetStriped(bool value) {
  if (value == FStriped) return;
  FStriped = value;
  viewport()->update();
}

void TAdvancedStringGrid::SetStripColor(const QColor& value) {
  if (value == FStripColor) return;
  FStripColor = value;
  viewport()->update();
}

void TAdvancedStringGrid::SetCenteredHeader(bool value) {
  if (value == FCenteredHeader) return;
  FCenteredHeader = value;
  viewport()->update();
}

void TAdvancedStringGrid::SetHeaderFont(const QFont& value) {
  FHeaderFont = value;
  viewport()->update();
}

void TAdvancedStringGrid::SetFixedRows(int value) {
  FFixedRows = value;
  // The number of fixed rows decides which rows the frozen view takes over; fixed columns affect
  // only the painting.
  UpdateFrozen();
  viewport()->update();
}

void TAdvancedStringGrid::SetFixedCols(int value) {
  FFixedCols = value;
  viewport()->update();
}

void TAdvancedStringGrid::SetFixedColor(const QColor& value) {
  FFixedColor = value;
  viewport()->update();
}

void TAdvancedStringGrid::SetColor(const QColor& value) {
  FColor = value;
  viewport()->update();
}

QString TAdvancedStringGrid::Cell(int col, int row) const {
  // Qt takes the row first, the grid's own methods the column first. A cell never written has no
  // item and reads as empty.
  const QTableWidgetItem* it = item(row, col);
  return it ? it->text() : QString();
}

void TAdvancedStringGrid::SetCell(int col, int row, const QString& text) {
  QTableWidgetItem* it = item(row, col);
  if (it)
    it->setText(text);
  else
    setItem(row, col, new QTableWidgetItem(text));
}

int TAdvancedStringGrid::ClientWidth() const { return viewport()->width(); }

void TAdvancedStringGrid::SetAutoStretched(bool value) {
  // An equal value is not skipped: calling again with true takes new proportions from the present
  // column widths, so those must be set beforehand.
  FAutoStretched = value;
  FColPercents.clear();
  if (value) {
    std::vector<int> widths;
    for (int c = 0; c < columnCount(); ++c) widths.push_back(columnWidth(c));
    FColPercents = GridColumnPercents(widths);
  }
  Resize();
  viewport()->update();
}

void TAdvancedStringGrid::Resize() {
  if (!FAutoStretched || FColPercents.empty()) return;
  const int count = columnCount();
  const std::vector<int> widths = GridStretchedWidths(FColPercents, ClientWidth(), count);
  // Proportions date from the last SetAutoStretched, so the column count may differ by now; both
  // bounds are checked.
  for (int c = 0; c < count && c < static_cast<int>(widths.size()); ++c) setColumnWidth(c, std::max(0, widths[c]));
}

void TAdvancedStringGrid::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  Resize();
  UpdateFrozen();
}

void TAdvancedStringGrid::SetFixedRowsFrozen(bool value) {
  if (value == (FFrozen != nullptr)) return;
  if (!value) {
    delete FFrozen;
    // Cleared before the rows are shown again, because showing a row reports a resize and
    // UpdateFrozen would then use the deleted view.
    FFrozen = nullptr;
    for (int r = 0; r < rowCount(); ++r) setRowHidden(r, false);
    setViewportMargins(0, 0, 0, 0);
    return;
  }
  FFrozen = new TFrozenRowsView(this);
  FFrozen->setObjectName(QStringLiteral("FrozenRows"));
  FFrozen->setModel(model());
  // Must follow setModel, which gives the view a fresh selection model of its own.
  FFrozen->setSelectionModel(selectionModel());
  FFrozen->horizontalHeader()->hide();
  FFrozen->verticalHeader()->hide();
  FFrozen->horizontalHeader()->setMinimumSectionSize(0);
  FFrozen->verticalHeader()->setMinimumSectionSize(0);
  FFrozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FFrozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FFrozen->setFrameShape(QFrame::NoFrame);
  FFrozen->setFocusPolicy(Qt::NoFocus);
  FFrozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FFrozen->setShowGrid(showGrid());
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, FFrozen->horizontalScrollBar(), &QScrollBar::setValue);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { UpdateFrozen(); });
  connect(verticalHeader(), &QHeaderView::sectionResized, this, [this] { UpdateFrozen(); });
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                      &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
    connect(model(), signal, this, [this] { UpdateFrozen(); });
  FFrozen->show();
  UpdateFrozen();
}

// Moves the first FFixedRows rows out of the grid into the frozen view, reserves their height as a
// top margin and lays the view there.
void TAdvancedStringGrid::UpdateFrozen() {
  // Hiding a row reports it resized to 0, which must not come back here as its new height.
  if (!FFrozen || FUpdatingFrozen) return;
  const struct TBusy {
    bool& Flag;
    explicit TBusy(bool& f) : Flag(f) { Flag = true; }
    ~TBusy() { Flag = false; }
  } busy(FUpdatingFrozen);
  // Taken over on each update, as the grid's delegate or selection mode may have been changed
  // since the view was made.
  FFrozen->setItemDelegate(itemDelegate());
  FFrozen->setSelectionMode(selectionMode());
  for (int c = 0; c < columnCount(); ++c) FFrozen->setColumnWidth(c, columnWidth(c));
  const int fixed = std::min(FFixedRows, rowCount());
  int height = 0;
  for (int r = 0; r < fixed; ++r) {
    // A row takes its height into the frozen view before it is hidden here.
    if (!isRowHidden(r)) {
      FFrozen->setRowHeight(r, rowHeight(r));
      setRowHidden(r, true);
    }
    // Read from the frozen view, because a hidden row has height 0 in the grid. Two title rows of
    // 24 reserve 48 pixels.
    height += FFrozen->rowHeight(r);
  }
  // Rows that are no longer fixed come back here; while the titles are frozen, a row below them
  // cannot be kept hidden.
  for (int r = fixed; r < rowCount(); ++r)
    if (isRowHidden(r)) setRowHidden(r, false);
  // Only a changed height lays the grid out again: a column width set from a resize handler
  // must not resize the viewport under it.
  if (viewportMargins().top() != height) setViewportMargins(0, height, 0, 0);
  // The frozen view is a child of the grid, not of its viewport, so its place starts just inside
  // the frame.
  const QRect place(frameWidth(), frameWidth(), viewport()->width(), height);
  if (FFrozen->geometry() != place) FFrozen->setGeometry(place);
  FFrozen->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
}

void TAdvancedStringGrid::TopLeftChanged() {
  // A grid without a horizontal scroll bar must not slide sideways when code or the current cell
  // scrolls it; the user would have no bar to return with.
  if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && horizontalScrollBar()->value() != 0)
    horizontalScrollBar()->setValue(0);
}

void TAdvancedStringGrid::DrawCell(QPainter* painter, int col, int row, const QRect& rect, const QString& text) const {
  const TGridCellKind kind = GridCellKind(col, row, FFixedCols, FFixedRows, FStriped);
  const bool centred = GridCellCentred(col, row, FFixedCols, FFixedRows, FCenteredHeader);
  const QColor background = kind == TGridCellKind::Fixed ? FFixedColor : kind == TGridCellKind::Stripe ? FStripColor : FColor;
  const QFont& font = kind == TGridCellKind::Fixed ? FHeaderFont : this->font();
  // The view paints many cells with one painter, so font, pen and clip must not carry over to the
  // next.
  painter->save();
  painter->fillRect(rect, background);
  painter->setFont(font);
  painter->setPen(palette().color(QPalette::Text));
  const QFontMetrics fm(font);
  const int textHeight = fm.height();
  const int top = rect.top() + (rect.height() - textHeight) / 2;
  // Centring a 30 pixel text in a 64 pixel cell starts it 17 pixels in; a text wider than the cell
  // starts left of it and is clipped at both ends.
  const int left = centred ? rect.left() + (rect.width() - fm.horizontalAdvance(text)) / 2 : rect.left() + 5;
  painter->setClipRect(rect);
  // The point given to drawText is the baseline, hence the ascent added to the top of the text.
  painter->drawText(QPoint(left, top + fm.ascent()), text);
  painter->restore();
}
