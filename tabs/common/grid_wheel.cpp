/*
 * Turns wheel events into single-line steps. The two-argument ForEachWheelNotch starts each event
 * with an empty remainder; the other keeps it in the caller's TWheelSteps.
 */
#include "grid_wheel.h"

#include <QScrollBar>
#include <QTableWidget>
#include <QWheelEvent>

void ScrollGridLine(QTableWidget* grid, bool down) {
  grid->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd
                                                : QAbstractSlider::SliderSingleStepSub);
}

void ForEachWheelNotch(const QEvent* wheel, const std::function<void(bool down)>& step) {
  TWheelSteps once;
  ForEachWheelNotch(wheel, once, step);
}

void ForEachWheelNotch(const QEvent* wheel, TWheelSteps& steps, const std::function<void(bool down)>& step) {
  // The cast is unchecked: the caller must pass a wheel event.
  const int notches = steps.Take(static_cast<const QWheelEvent*>(wheel)->angleDelta().y());
  // At most one loop runs: an angle of 240 gives two steps up, -120 one step down.
  for (int i = 0; i < notches; ++i) step(false);
  for (int i = 0; i > notches; --i) step(true);
}
