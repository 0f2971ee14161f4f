/*
 * Sets column widths and connects a grid's popup menu and event filter.
 */
#include "tab_grid.h"

#include "advanced_string_grid.h"

#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

void SpreadColumns(TAdvancedStringGrid* grid, int firstReserve) {
  const int count = grid->ColCount();
  // With one column the division below would be by zero.
  if (count < 2) return;
  const int client = grid->ClientWidth();
  const int w = qMax(0, (client - firstReserve) / (count - 1));
  for (int c = 1; c < count; ++c) grid->setColumnWidth(c, w);
  // With client 500, reserve 100 and 5 columns, the others get 100 each and column 0 gets 500 -
  // 400 - 5 + 1 = 96.
  grid->setColumnWidth(0, client - w * (count - 1) - count + 1);
}

void AttachGrid(QTableWidget* grid, QMenu* menu, QObject* filter) {
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(grid, &QWidget::customContextMenuRequested, menu,
                   [grid, menu](const QPoint& p) { menu->popup(grid->viewport()->mapToGlobal(p)); });
  grid->viewport()->installEventFilter(filter);
}

