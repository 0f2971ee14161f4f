#pragma once
// What the value tabs do alike with their grids: column widths, the popup menu, and the wheel
// that scrolls one line per notch.
class QMenu;
class QObject;
class QTableWidget;
class QWheelEvent;
class TAdvancedStringGrid;

// Columns 1.. share the client width less `firstReserve`; column 0 takes the rest less one
// pixel per grid line.
void SpreadColumns(TAdvancedStringGrid* grid, int firstReserve);

// The menu opens on the grid's context menu; `filter` gets the viewport's events (resize, wheel).
void AttachGrid(QTableWidget* grid, QMenu* menu, QObject* filter);

// Whole notches of the event (positive: up); the fractions a high-resolution wheel sends are
// kept in `rest` until they make a notch.
int TakeWheelNotches(const QWheelEvent* event, int& rest);
// One vertical-scroll line per notch: up for positive counts, down for negative ones.
void ScrollGridLines(QTableWidget* grid, int notches);
