// The striped grid: stretched column arithmetic, stripes and the centred header row.
#include "advanced_string_grid.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// A column's share is its width in percent of the total, cut to a whole number; the last column
// takes what is left, less one pixel per column. For 10, 20 and 30 in 600 the shares are 16 % and
// 33 %, which give 96 and 198, and the last gets 600 - 294 - 3 = 303.
TEST(GridArithmetic, PercentsAndStretchedWidths) {
  struct Case {
    std::vector<int> widths;
    int client;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{50, 50, 50, 50}, 400, {100, 100, 100, 96}},
      {{64, 128, 64}, 300, {75, 150, 72}},   // 25 %, 50 %
      {{10, 20, 30}, 600, {96, 198, 303}},   // 16 %, 33 %
  };
  for (const Case& c : cases) {
    const std::vector<int> p = GridColumnPercents(c.widths);
    EXPECT_EQ(GridStretchedWidths(p, c.client, static_cast<int>(c.widths.size())), c.expected);
  }
}

TEST(GridArithmetic, ColumnsWithoutWidthKeepNoPercentages) {
  // Widths that add up to zero leave nothing to take a percentage of, so the result is empty, just
  // as it is for no columns.
  EXPECT_TRUE(GridColumnPercents({0, 0, 0}).empty());
  EXPECT_TRUE(GridColumnPercents({}).empty());
}

// The cell functions take the column, the row, the number of fixed columns, the number of fixed
// rows and a switch, in that order.
TEST(GridArithmetic, StripesAndHeaderCells) {
  // One fixed row and column: rows 2, 4, ... are striped, 1, 3, ... not.
  EXPECT_EQ(GridCellKind(1, 1, 1, 1, true), TGridCellKind::Plain);
  EXPECT_EQ(GridCellKind(1, 2, 1, 1, true), TGridCellKind::Stripe);
  EXPECT_EQ(GridCellKind(3, 3, 1, 1, true), TGridCellKind::Plain);
  EXPECT_EQ(GridCellKind(3, 4, 1, 1, true), TGridCellKind::Stripe);
  EXPECT_EQ(GridCellKind(3, 4, 1, 1, false), TGridCellKind::Plain);
  // A fixed column wins over the stripe: row 4 is striped in column 3 but not in column 0.
  EXPECT_EQ(GridCellKind(0, 4, 1, 1, true), TGridCellKind::Fixed);
  // Two fixed rows: only row 0 is centred; row 1 is a header cell left-aligned.
  EXPECT_TRUE(GridCellCentred(2, 0, 1, 2, true));
  EXPECT_FALSE(GridCellCentred(2, 1, 1, 2, true));
  EXPECT_EQ(GridCellKind(2, 1, 1, 2, true), TGridCellKind::Fixed);
  EXPECT_FALSE(GridCellCentred(2, 0, 1, 2, false));
  EXPECT_FALSE(GridCellCentred(2, 3, 1, 2, true));
}

TEST(AdvancedStringGrid, AutoStretchedFollowsTheClientWidth) {
  TAdvancedStringGrid grid;
  grid.SetColCount(4);
  for (int c = 0; c < 4; ++c) grid.setColumnWidth(c, 50);
  grid.SetAutoStretched(true);
  // Four columns give three percentages, because the last width is a remainder.
  EXPECT_EQ(grid.ColPercents(), (std::vector<int>{25, 25, 25}));
  // Adds whatever the grid has around its viewport, so that the client width comes out at 400.
  grid.resize(400 + grid.width() - grid.viewport()->width(), 200);
  grid.show();
  QApplication::processEvents();
  ASSERT_EQ(grid.ClientWidth(), 400);
  EXPECT_EQ(grid.columnWidth(0), 100);
  EXPECT_EQ(grid.columnWidth(1), 100);
  EXPECT_EQ(grid.columnWidth(2), 100);
  EXPECT_EQ(grid.columnWidth(3), 96);
  grid.SetAutoStretched(false);
  EXPECT_TRUE(grid.ColPercents().empty());
}

TEST(AdvancedStringGrid, PaintsStripesAndKeepsColumnZeroInView) {
  TAdvancedStringGrid grid;
  grid.SetColCount(3);
  grid.SetRowCount(6);
  grid.SetStripColor(QColor(255, 255, 200));
  grid.setShowGrid(false);
  grid.SetCell(1, 1, QStringLiteral("x"));
  grid.resize(300, 220);
  grid.show();
  QApplication::processEvents();
  const QImage image = grid.viewport()->grab().toImage();
  // Samples two pixels inside the right edge at mid-height, clear of the "x" at the left; grid
  // lines are off so that none is hit.
  const auto colourAt = [&](int col, int row) {
    const QRect r = grid.visualRect(grid.model()->index(row, col));
    return image.pixelColor(r.right() - 2, r.center().y());
  };
  EXPECT_EQ(colourAt(1, 1), grid.Color());
  EXPECT_EQ(colourAt(1, 2), QColor(255, 255, 200));
  EXPECT_EQ(colourAt(2, 3), grid.Color());
  EXPECT_EQ(colourAt(2, 4), QColor(255, 255, 200));
  EXPECT_EQ(colourAt(0, 2), grid.FixedColor());
  EXPECT_EQ(colourAt(1, 0), grid.FixedColor());
  // Selection does not change the look.
  grid.setCurrentCell(3, 1);
  QApplication::processEvents();
  EXPECT_EQ(grid.viewport()->grab().toImage().pixelColor(grid.visualRect(grid.model()->index(3, 1)).right() - 2,
                                                         grid.visualRect(grid.model()->index(3, 1)).center().y()),
            grid.Color());

  grid.SetColCount(12);
  grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Asking for the far end must leave the position at 0.
  grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
  EXPECT_EQ(grid.horizontalScrollBar()->value(), 0);
}

}  // namespace
