#pragma once
// System time helpers and the one seam through which the clock is set.
#include <cstdint>

#include "win.h"

namespace horlane {

bool GetUtcTime(SYSTEMTIME& st);
bool ToFileTime(const SYSTEMTIME& st, uint64_t& ft);
bool ToSystemTime(uint64_t ft, SYSTEMTIME& st);
bool ToLocalFileTime(uint64_t& ft);
uint64_t UtcNow100ns();  // 0 on failure

// Sets the system clock. Every clock change of the program goes through
// here; shift is the offset that led to it.
bool SetUtcTime(const SYSTEMTIME& st, int64_t shift);

// Replaces SetSystemTime (tests). With the environment variable
// HORLANE_CLOCK_LOG=path the default setter appends "shift=<100 ns>" lines to
// that file instead of touching the clock.
using ClockSetter = bool (*)(const SYSTEMTIME& st, int64_t shift);
void SetClockSetter(ClockSetter setter);

// Adds offset (100 ns) to the system clock at time-critical priority.
bool ShiftSystemClock(int64_t offset);

bool CurrentLocalSeconds(uint64_t& seconds);

}  // namespace horlane
