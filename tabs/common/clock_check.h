#pragma once
// The check that the meter's date matches the PC's before history is read by date (energy,
// power): the meter clock (parameter 32) and record 0 of the error archive (parameter 15).
#include "tab_meter.h"

#include <QDateTime>

// Bit of the error archive's event word: the meter clock failed.
constexpr uint16_t ClockFailureMask = 0x0002;

// Two tries 5 s apart unless `compare` is false (then one read of each, accepted). `pcNow` is
// the PC's time of the last try, as a wall-clock value (meter_clock.h).
bool CheckMeterClock(TTabMeter& meter, bool compare, QDateTime& pcNow);
