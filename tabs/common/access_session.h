#pragma once
// Write access for one sequence of writes: the session is ended afterwards, also when the meter
// refuses a request on the way (a link failure needs no further request).
#include "device.h"

#include <cstdint>
#include <utility>

template <class F>
void WithWriteAccess(std::uint8_t flags, F&& work) {
  Device.OpenAccess(flags);
  try {
    std::forward<F>(work)();
  } catch (const TDeviceException&) {
    try {
      Device.CloseSession();
    } catch (...) {
      // The refusal is what the user must see.
    }
    throw;
  }
  Device.CloseSession();
}
