#pragma once
// The meter's side of the GSM modem module (parameter 69): the lengths of its records, the
// start of a test transmission (0xFF) or a time sync (0xFE) and the module restart (0xF0),
// which begin the state sequences of the fixture's `rotate` lines again.
#include "model.h"

#include <optional>
#include <utility>

namespace metersim {

// The answer to a write of parameter 69 with access granted, or nullopt for a record this
// module does not own.
std::optional<std::pair<uint8_t, Bytes>> HandleGsmWrite(MeterModel& m, uint8_t sub, const Bytes& data);

}  // namespace metersim
