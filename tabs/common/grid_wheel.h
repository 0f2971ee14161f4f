#pragma once
// Wheel notches for the grids that scroll one line per notch.
class QWheelEvent;

// Whole notches of the event (positive: up); the fractions a high-resolution wheel sends are
// kept in `rest` until they make a notch.
int TakeWheelNotches(const QWheelEvent* event, int& rest);
