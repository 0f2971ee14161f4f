#pragma once
// Write access for one sequence of writes: the session is ended afterwards, also on every way
// out of the writes while the link is up (TDevice::InSession).
#include "device.h"

#include <cstdint>
#include <utility>

// On `meter`: Device, or a tab's meter (TTabMeter) that tests replace.
template <class Meter, class F>
void WithWriteAccess(Meter& meter, std::uint8_t flags, F&& work) {
  RunInSession(meter, flags, std::forward<F>(work));
}

template <class F>
void WithWriteAccess(std::uint8_t flags, F&& work) {
  Device.InSession(flags, std::forward<F>(work));
}
