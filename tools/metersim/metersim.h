#pragma once
// The test meter: the meter's side of the link, usable in-process (its own I/O thread) and
// behind the `metersim` program. One MeterSim is one line; it can carry several meters.
//
// Typical use from a test:
//   metersim::MeterSim sim;
//   sim.LoadFixtureFile("demo.meter");           // or LoadFixtureText(...)
//   uint16_t port = sim.StartTcp();              // 127.0.0.1:port
//   std::string tty = sim.StartPty();            // slave device path, raw mode
//   sim.SetFault({metersim::FaultKind::Silence, 1});
//   ... run the client ...
//   auto log = sim.Requests();                   // every frame received, decoded
//   sim.Stop();                                  // also done by the destructor
//
// Every method is thread-safe; waits inside are bounded.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

namespace metersim {

using Bytes = std::vector<uint8_t>;

// CRC-16/MODBUS as the meter computes it (the value goes on the wire high byte first;
// the header form sends its one's complement).
uint16_t Crc16(const uint8_t* data, size_t n);

// One frame as the line received it.
struct RequestRecord {
  Bytes raw;                 // the frame bytes as received (CRC included)
  bool crcOk = false;        // a frame that failed its CRC is logged too, with nothing decoded
  bool headerForm = false;   // 0xFF 0x7F head
  bool extended = false;     // flags bit 0
  bool bySerial = false;     // addressed by a serial-number mask
  uint8_t address = 0;       // network address (plain form or numeric header address)
  std::string serialMask;    // the 8 mask characters when bySerial
  uint8_t sequence = 0;      // extended protocol only
  uint8_t command = 0;
  uint8_t parameter = 0;
  Bytes args;                // bytes after the parameter: index bytes, sub-index and data
  uint8_t Index(size_t i) const { return i < args.size() ? args[i] : 0; }
  int answeredBy = 0;        // how many meters answered (2 or more: a garbled answer)
  std::chrono::steady_clock::time_point when;
};

// Faults on demand. A fault applies to the next `count` frames the line accepts (0 = until
// cleared), optionally only to a given command and/or parameter.
enum class FaultKind {
  None,
  Silence,     // no answer
  BadCrc,      // the answer's CRC is wrong
  Echo,        // the request is sent back instead of the answer
  Split,       // the answer goes out in `pieces` pieces with `pauseMs` between them
  Delay,       // the answer goes out after `delayMs`
  Drop,        // the TCP connection is closed instead of answering (a pty line stays silent)
  Short,       // only [head][command][parameter] and a correct CRC (5 bytes in the plain form)
  Bit7,        // bit 7 set in the answer's command byte (and in 0x7F of the header form)
  BadSequence, // extended protocol: the answer carries another sequence number
  NoCarrier,   // modem front: the call drops instead of answering ("NO CARRIER")
};

struct Fault {
  Fault() = default;
  // {kind, count}; the other fields are set by name where needed.
  Fault(FaultKind k, int n = 0) : kind(k), count(n) {}

  FaultKind kind = FaultKind::None;
  int count = 0;                 // frames it applies to; 0 = until ClearFaults
  int delayMs = 0;               // Delay
  int pieces = 2;                // Split
  int pauseMs = 50;              // Split
  std::optional<uint8_t> command;    // only for this command
  std::optional<uint8_t> parameter;  // only for this parameter
};

// Parses a fault text as the program's --fault option takes it:
//   silence | badcrc | echo | short | bit7 | badseq | drop | nocarrier
//   delay:MS | split:PIECES[:PAUSEMS]
// optionally followed by ",count=N", ",cmd=C", ",param=P". Returns nullopt on a bad text.
std::optional<Fault> ParseFault(const std::string& text);

class MeterSim {
 public:
  MeterSim();   // one meter with an empty model (every read answers status 2)
  ~MeterSim();  // stops the I/O thread
  MeterSim(const MeterSim&) = delete;
  MeterSim& operator=(const MeterSim&) = delete;

  // --- the meters (index 0 is the first meter; fixtures: see fixtures/README) ---
  // Replace meter `meter`'s model. False with a message (file:line: reason) on a bad fixture.
  bool LoadFixtureFile(const std::string& path, std::string* error = nullptr, size_t meter = 0);
  bool LoadFixtureText(const std::string& text, std::string* error = nullptr, size_t meter = 0);
  // Another meter on the same line, from fixture text (may be empty); returns its index.
  size_t AddMeter(const std::string& fixtureText = {}, std::string* error = nullptr);
  size_t MeterCount() const;

  // Model edits (meter 0 unless given).
  // The answer of [command][parameter][index...]: index bytes not given match anything;
  // the most specific entry wins. status != 0 answers that status without data.
  void SetAnswer(uint8_t command, uint8_t parameter, const Bytes& index, const Bytes& data,
                 uint8_t status = 0, size_t meter = 0);
  void SetRead(uint8_t parameter, const Bytes& data, size_t meter = 0) {
    SetAnswer(3, parameter, {}, data, 0, meter);
  }
  // What the meter currently answers to a read [3][parameter][a][b][c] (status + data).
  std::pair<uint8_t, Bytes> Lookup(uint8_t command, uint8_t parameter, const Bytes& index,
                                   size_t meter = 0) const;
  void SetSerial(const std::string& serial8, size_t meter = 0);
  std::string Serial(size_t meter = 0) const;
  void SetNetAddress(uint8_t address, size_t meter = 0);
  void SetPassword(int level, const std::string& password8, size_t meter = 0);
  std::string Password(int level, size_t meter = 0) const;
  void SetVersion(const std::string& versionText, size_t meter = 0);  // parameter 20
  // Write access now held: -1 none, 0 main password, 1 additional password.
  int AccessLevel(size_t meter = 0) const;

  // The meter clock runs at the source time plus an offset (seconds), stepped on the wall clock
  // (no summer time). The source defaults to the local time of this machine, taken by its date
  // and time fields; a test may give its own (called on the I/O thread).
  void SetClockOffset(int64_t seconds, size_t meter = 0);
  void SetClock(const QDateTime& meterNow, size_t meter = 0);  // offset := meterNow - source now
  QDateTime Clock(size_t meter = 0) const;  // the meter's wall clock (MeterWallTime)
  void SetClockSource(std::function<QDateTime()> source);

  // --- the line ---
  void SetEcho(bool on);            // echoing line: every request byte is sent back first
  void SetModem(bool on);           // Hayes modem front ahead of the meters
  // Dial replies of the modem front, in order (default {"CONNECT 9600"}); e.g. {"RINGING",
  // "CONNECT 9600"} or {"BUSY"}.
  void SetModemDialReplies(const std::vector<std::string>& replies);
  // The carrier-detect line: true while a call is up.
  bool ModemConnected() const;
  void ModemHangUpRemote();         // the remote side drops the call: "NO CARRIER"
  // Every command line the modem front received in command state, as sent (ending in CR),
  // and "+++" for each escape to command state. As in a real modem, "+++" escapes only after 1 s
  // of silence from the computer and is answered (OK) once another 1 s of silence follows.
  std::vector<std::string> ModemCommands() const;
  void ClearModemCommands();
  int ModemS7() const;              // the S7 register (seconds to wait for a carrier)
  // Result codes go out this long after the echo of their command line (default 0).
  void SetModemReplyDelay(int ms);
  // The far end rings this long before the dial's first reply (default 0), as with a real
  // modem; any character sent meanwhile ends the dial with "NO CARRIER".
  void SetModemDialDelay(int ms);

  void SetFault(const Fault& fault);  // adds to the active faults
  void ClearFaults();

  // --- links (all on one I/O thread; each returns empty / 0 on failure) ---
  uint16_t StartTcp(uint16_t port = 0);   // listens on 127.0.0.1; returns the port
  std::string StartPty();                 // openpty, raw; returns the slave device path
  void DropConnections();                 // closes every accepted TCP connection now
  void Stop();                            // closes every link and joins the thread
  uint16_t TcpPort() const;
  std::string PtyPath() const;

  // --- the request log ---
  std::vector<RequestRecord> Requests() const;
  size_t RequestCount() const;
  void ClearRequests();
  // Waits (at most timeoutMs) until at least n frames were logged.
  bool WaitForRequests(size_t n, int timeoutMs) const;
  // Waits (at most timeoutMs) until every line has taken all that was queued for it (answers,
  // modem replies), so the computer's side has it.
  bool WaitForSent(int timeoutMs) const;

  // Handles one complete frame without any link (no faults, no echo); returns the answer
  // bytes exactly as the line would send them (empty = no answer). For tests of the model.
  Bytes HandleFrame(const Bytes& frame);

  struct Impl;

 private:
  std::unique_ptr<Impl> d;
};

}  // namespace metersim
