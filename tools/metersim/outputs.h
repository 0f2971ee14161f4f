#pragma once
// The meter's outputs (parameter 0x43, sub-index 1..8, where the fixture gives that output): a
// manual switching request changes what later reads return, as a meter drives the output.
#include "model.h"

namespace metersim {

// True when the write was the meter's to handle here; `status` is then its answer status.
bool HandleOutputWrite(MeterModel& model, uint8_t parameter, uint8_t sub, const Bytes& data, uint8_t& status);

}  // namespace metersim
