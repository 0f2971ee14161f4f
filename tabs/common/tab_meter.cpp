/*
 * Routes the tabs' meter calls either to the global Device, through a thin adapter, or to a meter
 * installed with SetTabMeter. TabMeter makes that choice on each call, so a reference obtained
 * earlier keeps pointing to the previous meter. DecodeMeterTime turns an answer from either into a
 * time.
 */
#include "tab_meter.h"

#include "device.h"

#include <cstring>

namespace {

class TDeviceTabMeter : public TTabMeter {
 public:
  TMeterAnswer ReadParam(uint8_t param, int timeout) override {
    const uint8_t* data = Device.ReadParam(param, timeout);
    // The length is asked for after the read, so that it belongs to this answer.
    return {data, Device.AnswerDataLength()};
  }
  TMeterAnswer ReadParamEx(uint8_t param, uint8_t a, uint8_t b, uint8_t c, int timeout) override {
    const uint8_t* data = Device.ReadParamEx(param, a, b, c, timeout);
    return {data, Device.AnswerDataLength()};
  }
  void WriteParam(uint8_t param, const void* data, uint8_t n, int timeout) override {
    Device.WriteParam(param, data, n, timeout);
  }
  void WriteParamEx(uint8_t param, uint8_t subIndex, const void* data, uint8_t n, int timeout) override {
    Device.WriteParamEx(param, subIndex, data, n, timeout);
  }
  void OpenAccess(uint8_t flags) override { Device.OpenAccess(flags); }
  void CloseSession() override { Device.CloseSession(); }
  int GetVersion() override { return Device.GetVersion(); }
  int GetDeviceType() override { return Device.GetDeviceType(); }
};

TDeviceTabMeter DeviceMeter;
TTabMeter* CurrentMeter = nullptr;

}  // namespace

TTabMeter& TabMeter() { return CurrentMeter ? *CurrentMeter : DeviceMeter; }

// Only the pointer is kept: the meter must outlive its use here, or be removed with nullptr before
// it is destroyed.
void SetTabMeter(TTabMeter* meter) { CurrentMeter = meter; }

QDateTime DecodeMeterTime(const TMeterAnswer& answer, int param) {
  RequireAnswerLength(answer, int(sizeof(TMeterDateTime)), param);
  TMeterDateTime t;
  // Copied after the length check, so the answer bytes need no particular alignment.
  std::memcpy(&t, answer.Data, sizeof t);
  return BytesToMeterTime(t);
}
