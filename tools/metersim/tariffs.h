#pragma once
// The meter's tariff schedule: zones, season calendar and reserve date are read with the index
// in the third index byte ([3][P][0][0][index]) and written with it as sub-index, so a write
// lands where the next read finds it. Meters of versions 500 to 599 keep theirs in 71 to 73 and
// take a commit (sub-index 255, no data) after a change.
#include "model.h"

#include <optional>
#include <utility>

namespace metersim {

// The answer to a write of a tariff parameter, or nullopt for any other parameter. Access has
// been checked. A parameter the fixture gives no read of is one this meter does not have.
std::optional<std::pair<uint8_t, Bytes>> HandleTariffWrite(MeterModel& model, uint8_t parameter, uint8_t sub,
                                                           const Bytes& data);

}  // namespace metersim
