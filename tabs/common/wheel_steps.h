#pragma once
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
