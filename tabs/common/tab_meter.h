#pragma once
// What the value tabs ask of the meter. In the program it is the global Device; the answers
// carry their length so every decoder can refuse a short one.
#include "meter_answer.h"

#include <QDateTime>

#include <cstdint>

class TTabMeter {
 public:
  virtual ~TTabMeter() = default;
  virtual TMeterAnswer ReadParam(uint8_t param, int timeout = 0) = 0;
  virtual TMeterAnswer ReadParamEx(uint8_t param, uint8_t a, uint8_t b, uint8_t c, int timeout = 0) = 0;
  virtual void WriteParam(uint8_t param, const void* data, uint8_t n, int timeout = 0) = 0;
  // Request [16][param][sub-index][data].
  virtual void WriteParamEx(uint8_t param, uint8_t subIndex, const void* data, uint8_t n, int timeout = 0) = 0;
  virtual void OpenAccess(uint8_t flags) = 0;
  virtual void CloseSession() = 0;
  virtual int GetVersion() = 0;
  virtual int GetDeviceType() = 0;
};

// Device, unless a test installed another meter.
TTabMeter& TabMeter();
// nullptr restores Device. The caller keeps ownership.
void SetTabMeter(TTabMeter* meter);

// Parameter 32 or 19 (or any 6-byte meter date-time) on the meter's wall clock
// (BytesToMeterTime); a short answer throws.
QDateTime DecodeMeterTime(const TMeterAnswer& answer, int param);
