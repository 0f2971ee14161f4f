/*
 * Moves the GSM module's settings between the in-memory model and the meter, and also sends the
 * module's start commands and polls its state. Each record is a sub-number of one parameter, read
 * through ReadRecord or written through WriteRecord. ReadMeterInfo comes first: its gates decide
 * which records the later calls touch, and the serial text it stores in the model is the key
 * material for password records. WriteSettings also changes the model, correcting time-outs and
 * switch bits, so the model afterwards holds what was sent, apart from the passwords, which are
 * cleared.
 */
#include "gsm_exchange.h"

#include "access_session.h"
#include "device.h"

namespace gsm {

namespace {

constexpr std::uint8_t WriteFlags = 5;

// `length` must cover every byte the caller goes on to index, because this is the only length
// check between the answer and its decoding.
const std::uint8_t* ReadRecord(std::uint8_t sub, int length) {
  const std::uint8_t* d = Device.ReadParamEx(PrmModule, sub, 0, 0);
  Device.RequireAnswerLength(length, PrmModule);
  return d;
}

void WriteRecord(std::uint8_t sub, const void* data, int length) {
  Device.WriteParamEx(PrmModule, sub, data, std::uint8_t(length));
}

// [port u16][text]: 84 bytes read with the text's byte 80 forced to NUL.
void ReadPortText(std::uint8_t sub, int& port, TTextSlot& text) {
  // 84 is the two port bytes plus a whole 82-byte slot. The port is low byte first: 0x4B 0x02
  // gives 0x024B = 587.
  const std::uint8_t* d = ReadRecord(sub, 84);
  port = d[0] | d[1] << 8;
  text = SlotFromAnswer(d + 2, SlotSize, 80);
}

void WritePortText(std::uint8_t sub, int port, const TTextSlot& text) {
  // The written record is one byte shorter than the one read: two port bytes, 80 text bytes and
  // the closing NUL make 83. The casts keep 16 bits of the port, so its range has to be checked
  // beforehand.
  std::uint8_t rec[83] = {std::uint8_t(port), std::uint8_t(port >> 8)};
  std::copy(text.begin(), text.begin() + 81, rec + 2);
  WriteRecord(sub, rec, sizeof rec);
}

TTextSlot ReadText(std::uint8_t sub) { return SlotFromAnswer(ReadRecord(sub, 82), 82, 80); }
void WriteText(std::uint8_t sub, const TTextSlot& text) { WriteRecord(sub, text.data(), 81); }

// A meter without the services gate: no TCP server, and the fixed time-outs the tab shows.
void ShowNoServices(TGsmModel& m) {
  // Used by both Read and Write, so values typed for these fields are replaced in the model too.
  // Time-out words 4 to 7 are left as they were.
  m.FServerPort = 0;
  m.FTimeouts[0] = 300;
  m.FTimeouts[1] = 0;
  m.FTimeouts[2] = 0;
  m.FTimeouts[3] = 10;
}

// Sent only when typed since the last Read or Write; afterwards the model holds no password.
void WritePassword(std::uint8_t sub, TTextSlot& password, bool& typed, const QByteArray& serial, TPasswordKind kind) {
  if (typed) {
    const auto rec = ScramblePassword(password, serial, kind);
    WriteRecord(sub, rec.data(), int(rec.size()));
  }
  // The clearing also happens when nothing was typed. If the write above throws, it is skipped,
  // and the typed password remains for another attempt.
  password = {};
  typed = false;
}

}  // namespace

TServiceBoxes ServiceBoxes(const TGsmMeterInfo& info) {
  TServiceBoxes b;
  // With another module kind configured, every box stays false.
  if (info.Descriptor.ConfiguredKind != TExtModDescriptor::KindGsm) return b;
  b.Csd = true;
  if (info.Gates.Services) {
    b.Sms = info.Descriptor.GsmServices & TExtModDescriptor::ServiceSms;
    b.Gprs = info.Descriptor.GsmServices & TExtModDescriptor::ServiceGprs;
    b.Router = info.Descriptor.GsmServices & TExtModDescriptor::ServiceRouter;
  } else {
    // Without the gate the descriptor's service bits are not consulted, and Router stays false.
    b.Sms = b.Gprs = true;
  }
  return b;
}

TSwitchBoxes SwitchBoxes(const TGsmModel& m, const TGsmMeterInfo& info) {
  const std::uint32_t w = m.FProfiles[0].Words[0];
  TSwitchBoxes s;
  s.IncomingSms = w & BitIncomingSms;
  s.Router = info.Gates.Services && (w & BitRouter);
  // Version 350 shows the modem switch on whatever the stored bit says. Router and Ntp work the
  // other way: a set bit is hidden when its gate is closed.
  s.Modem = (w & BitModem) || info.Version == 350;
  s.Ntp = info.Gates.Time && (w & BitNtp);
  return s;
}

TGsmMeterInfo ReadMeterInfo(TGsmModel& m) {
  TGsmMeterInfo info;
  info.Kind = Device.GetDeviceType();
  info.Version = Device.GetVersion();
  info.Gates = TGsmGates::For(info.Version, info.Kind);
  const std::uint8_t* d = Device.ReadParamEx(TExtModDescriptor::Param, 0, 0, 0);
  Device.RequireAnswerLength(TExtModDescriptor::Size, TExtModDescriptor::Param);
  info.Descriptor = TExtModDescriptor::FromBytes(d);
  d = Device.ReadParam(18);
  Device.RequireAnswerLength(10, 18);
  // Has to run before WriteSettings, since ScramblePassword takes this text as its key.
  m.FSerialText = QByteArray(reinterpret_cast<const char*>(d), 10);
  return info;
}

void ReadSettings(TGsmModel& m, const TGsmMeterInfo& info) {
  m.FApn = ReadText(SubApn);
  m.FApnUser = ReadText(SubApnUser);
  ReadText(SubApnPassword);
  m.FApnPassword = {};
  m.FApnPasswordTyped = false;
  ReadPortText(SubSmtpServer, m.FSmtpPort, m.FSmtpServer);
  m.FSmtpUser = ReadText(SubSmtpUser);
  ReadText(SubSmtpPassword);
  m.FSmtpPassword = {};
  m.FSmtpPasswordTyped = false;
  m.FSenderName = ReadText(SubSenderName);
  m.FSenderAddress = ReadText(SubSenderAddress);

  if (info.Gates.Services) {
    const std::uint8_t* d = ReadRecord(SubServerPort, 2);
    m.FServerPort = d[0] | d[1] << 8;
    const extmod::TModuleTimeouts t = extmod::TModuleTimeouts::FromBytes(ReadRecord(SubTimeouts, 16));
    // Words 4 to 6 are taken only with the time gate; otherwise the model keeps its earlier values
    // for them.
    for (int i = 0; i < (info.Gates.Time ? 7 : 4); ++i) m.FTimeouts[size_t(i)] = t.Words[size_t(i)];
  } else {
    ShowNoServices(m);
  }
  if (info.Gates.Time) {
    ReadPortText(SubNtpServer, m.FNtpPort, m.FNtpServer);
    // The byte is signed: 0xFD becomes -3, not 253.
    m.FUtcOffset = std::int8_t(ReadRecord(SubUtcOffset, 1)[0]);
  }
  for (int i = 0; i < 4; ++i) {
    // Recipients use the even sub-numbers and profiles the odd ones, so i = 2 reads records 4 and
    // 5.
    m.FRecipients[size_t(i)] = SlotFromAnswer(ReadRecord(std::uint8_t(2 * i), 81), 81, 81);
    m.FProfiles[size_t(i)] = TSendProfile::FromBytes(ReadRecord(std::uint8_t(2 * i + 1), TSendProfile::Size));
  }
}

void WriteSettings(TGsmModel& m, const TGsmMeterInfo& info) {
  const TGsmGates& g = info.Gates;
  CheckRanges(m, g);
  WithWriteAccess(WriteFlags, [&] {
    WriteText(SubApn, m.FApn);
    WriteText(SubApnUser, m.FApnUser);
    WritePassword(SubApnPassword, m.FApnPassword, m.FApnPasswordTyped, m.FSerialText, TPasswordKind::Apn);
    WritePortText(SubSmtpServer, m.FSmtpPort, m.FSmtpServer);
    WriteText(SubSmtpUser, m.FSmtpUser);
    WritePassword(SubSmtpPassword, m.FSmtpPassword, m.FSmtpPasswordTyped, m.FSerialText, TPasswordKind::Smtp);
    WriteText(SubSenderName, m.FSenderName);
    WriteText(SubSenderAddress, m.FSenderAddress);

    // A reference into profile 0, which is sent only in the loop at the end. Changes made to the
    // switches below therefore still reach the meter.
    std::uint32_t& switches = m.FProfiles[0].Words[0];
    if (g.Services) {
      const std::uint8_t port[2] = {std::uint8_t(m.FServerPort), std::uint8_t(m.FServerPort >> 8)};
      WriteRecord(SubServerPort, port, 2);
      // Corrected in the model before the record is built, so the tab can show the same numbers
      // the meter received.
      CorrectTimeouts(m.FTimeouts, g.Time);
      if (!g.Time) switches &= ~BitNtp;
      const auto rec = TimeoutsRecord(m.FTimeouts, g.Time).ToBytes();
      WriteRecord(SubTimeouts, rec.data(), int(rec.size()));
    } else {
      ShowNoServices(m);
      // A meter without the services gate gets the router and NTP bits cleared and the modem bit
      // set, whatever was ticked.
      switches = (switches & ~(BitRouter | BitNtp)) | BitModem;
    }
    if (g.Time) {
      WritePortText(SubNtpServer, m.FNtpPort, m.FNtpServer);
      const std::uint8_t utc = std::uint8_t(std::int8_t(m.FUtcOffset));
      WriteRecord(SubUtcOffset, &utc, 1);
    }
    for (int i = 0; i < 4; ++i) {
      WriteRecord(std::uint8_t(2 * i), m.FRecipients[size_t(i)].data(), SlotSize);
      std::uint32_t& w0 = m.FProfiles[size_t(i)].Words[0];
      // Incoming SMS is a switch of the whole module, carried by profile 0 alone.
      if (i >= 1) w0 &= ~BitIncomingSms;
      // A profile is never sent without a direction: when all four direction bits are clear, the
      // plus bit is set.
      if (!(w0 & DirectionBits)) w0 |= BitDirectionPlus;
      const auto rec = m.FProfiles[size_t(i)].ToBytes();
      WriteRecord(std::uint8_t(2 * i + 1), rec.data(), TSendProfile::Size);
    }
  });
}

void StartTestTransmission(int recipient) {
  // Refused before write access is opened, so a bad index causes no traffic.
  if (recipient < 0 || recipient > 3) return;
  WithWriteAccess(WriteFlags, [&] {
    const std::uint8_t index = std::uint8_t(recipient);
    WriteRecord(SubTransmitState, &index, 1);
  });
}

void StartSpecial(int mode, int recipient) {
  // The choice is made inside the write access, so mode 0, or mode 1 with a recipient outside
  // 0..3, opens it without sending a record.
  WithWriteAccess(WriteFlags, [&] {
    if (mode == 1 && recipient >= 0 && recipient <= 3) {
      const std::uint8_t index = std::uint8_t(recipient);
      WriteRecord(SubTransmitState, &index, 1);
    } else if (mode == 2) {
      // The same sub-number serves two purposes: written, it starts the synchronisation; read in
      // PollMonitor, it returns the clock state.
      WriteRecord(SubClockState, &StartTimeSync, 1);
    }
  });
}

void RestartModule() {
  WithWriteAccess(WriteFlags, [] { WriteRecord(SubRestart, nullptr, 0); });
}

TMonitorPoll PollMonitor(const TGsmGates& gates) {
  TMonitorPoll p;
  p.Transmit = TGsmTransmitState::FromBytes(ReadRecord(SubTransmitState, TGsmTransmitState::Size));
  if (gates.Restart) {
    const std::uint8_t* d = ReadRecord(SubChannelFlags, ChannelFlagsSize);
    // Copied by value, so the poll result does not depend on the answer once the clock record is
    // read.
    p.Flags[0] = d[0];
    p.Flags[1] = d[1];
    p.HaveFlags = true;
  }
  if (gates.Time) {
    p.Clock = TGsmClockState::FromBytes(ReadRecord(SubClockState, TGsmClockState::Size));
    p.HaveClock = true;
  }
  return p;
}

}  // namespace gsm
