/*
 * Fetches one set of current values from the meter through the global Device and leaves the raw
 * answers in the caller's struct. An answer is stored before its flag is raised, so an exception
 * midway leaves true flags only for what has arrived. The version and the device type read on the
 * way decide which later requests are sent.
 */
#include "current_read.h"

#include "current_core.h"
#include "device.h"
#include "meter_commands.h"
#include "phase_values.h"

#include <cstring>

namespace {

// N comes from the destination, so the size of an array in TMainAnswers is also the answer length
// demanded of the meter.
template <size_t N>
void ReadInto(std::array<uint8_t, N>& out, uint8_t param) {
  const uint8_t* p = Device.ReadParam(param);
  Device.RequireAnswerLength(int(N), param);
  std::memcpy(out.data(), p, N);
}

QDateTime ReadTime(uint8_t param) {
  const uint8_t* p = Device.ReadParam(param);
  Device.RequireAnswerLength(6, param);
  TMeterDateTime t;
  std::memcpy(&t, p, sizeof t);
  return BytesToMeterTime(t);
}

}  // namespace

void ReadMainAnswers(TMainAnswers& a, bool temperatureMode, uint16_t showExt) {
  a.Time = ReadTime(meter::PrmClock);
  a.HasTime = true;

  // Record 0 of the error archive: its word; its time is the newest event, not now.
  const uint8_t* e = Device.ReadParam(meter::PrmErrorArchive);
  Device.RequireAnswerLength(8, meter::PrmErrorArchive);
  // Low byte first: e[6] = 0x34 and e[7] = 0x12 give 0x1234.
  const uint16_t word = uint16_t(e[6] | e[7] << 8);

  const uint8_t* n = Device.ReadParam(meter::PrmNetworkArchive);
  Device.RequireAnswerLength(8, meter::PrmNetworkArchive);
  // The value is 7 when all three low bits are set; with any other value the extended status is
  // not requested and stays 0.
  const int voltages = n[6] & 7;
  uint8_t status = 0;
  if (voltages == 7) {
    try {
      const uint8_t* s = Device.ReadParamCmd4(meter::PrmStatus);
      // A shorter answer leaves the status at 0, just as a failed request does.
      if (Device.AnswerDataLength() >= 5) status = s[4];
    } catch (...) {
      // Without the extended status nothing is reported about the wiring.
    }
  }
  a.ErrorWord = word;
  a.Message = WiringMessage(voltages, status, showExt);
  a.HasErrors = true;

  a.Version = Device.GetVersion();
  if (temperatureMode && !a.Version500()) {
    const uint8_t* t = Device.ReadParam(meter::PrmTemperature);
    Device.RequireAnswerLength(4, meter::PrmTemperature);
    std::memcpy(&a.Temperature, t, 4);
    a.HasTemperature = true;
  }

  std::array<uint8_t, 4> st{};
  ReadInto(st, meter::PrmStatus);
  a.Status = st;
  a.HasStatus = true;
  // Ends the read normally instead of throwing: Present turns the flag into an exception after it
  // has shown the status.
  if (Device.GetDeviceType() == 3) {
    a.KindMismatch = true;
    return;
  }

  a.Format = ReadMeterDisplayFormat(a.Version);
  a.HasFormat = true;
  ReadInto(a.U, meter::PrmVoltage);
  a.HasU = true;
  ReadInto(a.I, meter::PrmCurrent);
  a.HasI = true;
  ReadInto(a.P, meter::PrmActivePower);
  a.HasP = true;
  if (!a.Version500()) {
    ReadInto(a.Q, meter::PrmReactivePower);
    a.HasQ = true;
    ReadInto(a.PF, meter::PrmPowerFactor);
    a.HasPF = true;
  }
  // Version 450 gets all seven value requests, 399 skips the angles, and 500 gets only voltages,
  // currents and active powers.
  if (a.AnglesVersion()) {
    ReadInto(a.Angles, meter::PrmPhaseAngles);
    a.HasAngles = true;
  }
  if (!a.Version500()) {
    ReadInto(a.F, meter::PrmFrequency);
    a.HasF = true;
  }
}
