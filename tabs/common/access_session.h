#pragma once
// Write access for one sequence of writes: the session is ended afterwards, also when the meter
// refuses a request on the way (a link failure needs no further request).
#include "device.h"

#include <cstdint>
#include <utility>

// On `meter`: Device, or a tab's meter (TTabMeter) that tests replace.
template <class Meter, class F>
void WithWriteAccess(Meter& meter, std::uint8_t flags, F&& work) {
  meter.OpenAccess(flags);
  try {
    std::forward<F>(work)();
  } catch (const TDeviceException&) {
    try {
      meter.CloseSession();
    } catch (...) {
      // The refusal is what the user must see.
    }
    throw;
  }
  meter.CloseSession();
}

template <class F>
void WithWriteAccess(std::uint8_t flags, F&& work) {
  WithWriteAccess(Device, flags, std::forward<F>(work));
}
