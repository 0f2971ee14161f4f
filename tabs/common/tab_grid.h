#pragma once
// What the value tabs do alike with their grids: column widths and the popup menu (the wheel is
// in grid_wheel.h).
class QMenu;
class QObject;
class QTableWidget;
class TAdvancedStringGrid;

// Columns 1.. share the client width less `firstReserve`; column 0 takes the rest less one
// pixel per grid line.
void SpreadColumns(TAdvancedStringGrid* grid, int firstReserve);

// The menu opens on the grid's context menu; `filter` gets the viewport's events (resize, wheel).
void AttachGrid(QTableWidget* grid, QMenu* menu, QObject* filter);

