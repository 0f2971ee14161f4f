#pragma once
// The tabs' grids scroll by whole lines, one per wheel step, through their wheel handlers.
#include <functional>

class QEvent;
class QTableWidget;

void ScrollGridLine(QTableWidget* grid, bool down);
// Calls `step` once per notch of a wheel event (down: towards the user).
void ForEachWheelNotch(const QEvent* wheel, const std::function<void(bool down)>& step);
