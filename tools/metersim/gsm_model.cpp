#include "gsm_model.h"

namespace metersim {

namespace {

constexpr uint8_t kOk = 0;
constexpr uint8_t kNoArgument = 3;
constexpr uint8_t kPrmModule = 69;

// Bytes a write of each settings record carries.
int RecordLength(uint8_t sub) {
  if (sub <= 7) return sub % 2 == 0 ? 82 : 30;  // recipients and their send profiles
  switch (sub) {
    case 0x80:
    case 0x8A: return 83;
    case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x86: case 0x87: return 81;
    case 0x88: return 2;
    case 0x8B: return 1;
    default: return -1;
  }
}

void Restart(MeterModel& m, uint8_t sub) {
  for (Rotation& r : m.rotations)
    if (r.parameter == kPrmModule && !r.index.empty() && r.index[0] == sub) r.next = 0;
}

}  // namespace

std::optional<std::pair<uint8_t, Bytes>> HandleGsmWrite(MeterModel& m, uint8_t sub, const Bytes& data) {
  if (sub == 0xFF) {  // test transmission to recipient 0..3
    if (data.size() != 1 || data[0] > 3) return std::make_pair(kNoArgument, Bytes{});
    Restart(m, 0xFF);
    Restart(m, 0xFD);
    return std::make_pair(kOk, Bytes{});
  }
  if (sub == 0xFE) {  // 0xCC: NTP time sync now
    if (data.size() != 1 || data[0] != 0xCC) return std::make_pair(kNoArgument, Bytes{});
    Restart(m, 0xFE);
    return std::make_pair(kOk, Bytes{});
  }
  if (sub == 0xF0 && data.empty()) {
    for (uint8_t s : {0xFF, 0xFE, 0xFD}) Restart(m, s);
    return std::nullopt;  // the general module restart follows
  }
  const int length = RecordLength(sub);
  if (length >= 0 && data.size() != size_t(length)) return std::make_pair(kNoArgument, Bytes{});
  return std::nullopt;
}

}  // namespace metersim
