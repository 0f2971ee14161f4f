#pragma once
// The meter's side of the add-on modules: link-state answers that change from read to read,
// the module restart, the battery resource command and the length checks of module records.
#include "model.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace metersim {

// "rotate P [INDEX...] = DATA | DATA | ..." (words of the key, the text after "=").
bool ParseRotation(const std::vector<std::string>& words, const std::string& rhs, MeterModel& m,
                   std::string* error);

// The answer when the request is one of these; nullopt lets the general model answer.
std::optional<std::pair<uint8_t, Bytes>> HandleModuleRequest(MeterModel& m, uint8_t command, uint8_t parameter,
                                                             const Bytes& args);

}  // namespace metersim
