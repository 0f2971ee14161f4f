#include "grid_wheel.h"

#include <QWheelEvent>

int TakeWheelNotches(const QWheelEvent* event, int& rest) {
  rest += event->angleDelta().y();
  const int notches = rest / 120;
  rest -= notches * 120;
  return notches;
}
