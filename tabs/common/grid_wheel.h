#pragma once
// The tabs' grids scroll by whole lines, one per wheel step, through their wheel handlers.
#include <functional>

class QEvent;
class QTableWidget;

void ScrollGridLine(QTableWidget* grid, bool down);
// Mouse-wheel turns as whole notches. Touchpads and fine wheels send parts of a notch; they add
// up until a notch is complete instead of being dropped one by one.
class TWheelSteps {
 public:
  // Adds a wheel event's angle (eighths of a degree, 120 a notch); returns the whole notches now
  // complete, positive upwards.
  int Take(int angleDelta) {
    FRest += angleDelta;
    const int notches = FRest / 120;
    FRest -= notches * 120;
    return notches;
  }

 private:
  int FRest = 0;
};

// Calls `step` once per notch of a wheel event (down: towards the user).
void ForEachWheelNotch(const QEvent* wheel, const std::function<void(bool down)>& step);
// The same, parts of a notch adding up in the grid's `steps`.
void ForEachWheelNotch(const QEvent* wheel, TWheelSteps& steps, const std::function<void(bool down)>& step);
