#pragma once
// The GSM tab's meter sequences over the global Device: Read, Write, the test transmission,
// the time sync and one turn of the status monitor. No widgets here.
#include "ext_mod_descriptor.h"
#include "gsm_core.h"

namespace gsm {

struct TGsmMeterInfo {
  int Kind = 0;
  int Version = 0;
  TGsmGates Gates;
  TExtModDescriptor Descriptor;
};

// The four display-only service boxes.
struct TServiceBoxes {
  bool Csd = false, Sms = false, Gprs = false, Router = false;
  bool operator==(const TServiceBoxes&) const = default;
};
TServiceBoxes ServiceBoxes(const TGsmMeterInfo& info);

// The module switches of recipient 1's profile as the tab shows them.
struct TSwitchBoxes {
  bool IncomingSms = false, Router = false, Modem = false, Ntp = false;
  bool operator==(const TSwitchBoxes&) const = default;
};
TSwitchBoxes SwitchBoxes(const TGsmModel& m, const TGsmMeterInfo& info);

// Kind, version, descriptor and serial number: the start of Read and of Write.
TGsmMeterInfo ReadMeterInfo(TGsmModel& m);
// The settings records into the model. The password records are read but never kept: the tab
// treats passwords as write-only.
void ReadSettings(TGsmModel& m, const TGsmMeterInfo& info);
// Every record of the model, under one write access that is ended on every path. The numbers
// are range-checked before access is asked for. The password records go only when typed since
// the last Read or Write; afterwards the model holds no passwords.
void WriteSettings(TGsmModel& m, const TGsmMeterInfo& info);
// Test transmission to recipient 0..3; nothing for another index.
void StartTestTransmission(int recipient);
// What FSpecialMode names: 1 test transmission to `recipient`, 2 NTP time sync.
void StartSpecial(int mode, int recipient);
// Write access, the module restart, end of session.
void RestartModule();

struct TMonitorPoll {
  TGsmTransmitState Transmit;
  bool HaveFlags = false;
  std::uint8_t Flags[ChannelFlagsSize] = {};
  bool HaveClock = false;
  TGsmClockState Clock;
};
// One turn's reads: the transmit state, the channel flags with the restart gate, the clock
// state with the time gate.
TMonitorPoll PollMonitor(const TGsmGates& gates);

}  // namespace gsm
