/*
 * Applies a switching request to the output's stored read entry in the model, so that later reads
 * show the new state and second byte.
 */
#include "outputs.h"

namespace metersim {

namespace {
constexpr uint8_t kOutputParameter = 0x43;
constexpr uint8_t kOn = 0x01, kManual = 0x10, kLevel1 = 0x20, kActive1 = 0x80;
}  // namespace

bool HandleOutputWrite(MeterModel& model, uint8_t parameter, uint8_t sub, const Bytes& data, uint8_t& status) {
  if (parameter != kOutputParameter || sub < 1 || sub > 8) return false;
  AnswerEntry* output = nullptr;
  for (AnswerEntry& e : model.answers)
    if (e.command == 3 && e.parameter == parameter && e.index == Bytes{sub} && e.status == 0 && e.data.size() >= 2)
      output = &e;
  if (!output) return false;  // not an output of this meter's fixture: the general write
  if (data.size() < 2) {
    status = 3;
    return true;
  }
  uint8_t& state = output->data[0];
  if (data[0] & kManual) {
    const bool level1 = data[0] & kLevel1;
    // The output is on when the requested level equals the active one: request 0x30 on state 0x80
    // gives 0xB1, but on state 0x00 gives 0x30, manual and off.
    const bool on = level1 == bool(state & kActive1);
    state = uint8_t((state & ~(kOn | kManual | kLevel1)) | kManual | (level1 ? kLevel1 : 0) | (on ? kOn : 0));
    output->data[1] = data[1];
  } else {
    state &= uint8_t(~(kManual | kLevel1));
    output->data[1] = 0;
  }
  status = 0;
  return true;
}

}  // namespace metersim
