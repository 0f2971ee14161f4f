#pragma once
// Write access for one sequence of writes: the session is ended afterwards, also on every way
// out of the writes while the link is up (TDevice::InSession).
#include "device.h"

#include <cstdint>
#include <utility>

template <class F>
void WithWriteAccess(std::uint8_t flags, F&& work) {
  Device.InSession(flags, std::forward<F>(work));
}
