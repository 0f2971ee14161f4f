#pragma once
// The meter's load profile, computed on request: single slices (parameter 36) and blocks
// (parameter 40) from a daily curve, in normal and compact form, with damaged slices on demand.
// Fixture entries for 36 and 40 still win over what is computed here.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDateTime>

namespace metersim {

using Bytes = std::vector<uint8_t>;
struct MeterModel;

struct ProfileGenerator {
  bool enabled = false;
  std::set<int> damaged;  // minutes of the day whose slices answer status 5
};

// The counts of the slice that starts at `start` (A+, A-, R+, R-).
struct ProfileCounts {
  uint16_t aPlus = 0, aMinus = 0, rPlus = 0, rMinus = 0;
};
ProfileCounts ProfileSliceCounts(const QDateTime& start);

// Fixture line "profile [damaged HH:MM ...]". False with the reason in *why.
bool ParseProfileLine(const std::vector<std::string>& words, ProfileGenerator& g, std::string* why);

// Status and data of a read of 36 or 40 when the generator serves it, else nothing.
std::optional<std::pair<uint8_t, Bytes>> ProfileAnswer(const MeterModel& m, uint8_t command,
                                                       uint8_t parameter, const Bytes& args,
                                                       const QDateTime& meterNow);

}  // namespace metersim
