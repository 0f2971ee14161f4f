#pragma once
// The transport interface every meter link runs over, and the comma-list codec that every
// transport's settings text uses.
#include "exception.h"

#include <QString>

#include <cstdint>

// Transport type codes, as the connection string's keywords select them.
enum : std::uint8_t {
  PORT_UNKNOWN = 0,
  PORT_COM = 1,  // plain serial port, also the echoing line base
  PORT_OPTO = 2,
  PORT_RS232 = 3,
  PORT_RS485 = 4,
  PORT_MBUS = 5,
  PORT_MODEM = 6,
  PORT_PLCMODEM = 7,
  PORT_CL = 8,
  PORT_XPORT = 9,
};

class TPort {
 public:
  virtual ~TPort() = default;
  // Returns the idle-disconnect seconds (0: close after each operation).
  virtual int Open() = 0;
  virtual std::uint8_t GetPortNumber() const { return 0; }
  virtual void Close() {}
  // A call is up that Close would hang up (a dial-up modem): it hangs up only under a wait window.
  virtual bool HoldsCall() { return false; }
  // Returns the count written; 0 when nothing could be written.
  virtual int Write(const std::uint8_t* data, int n) = 0;
  // Returns the count read, 0 = nothing; timeoutMs 0 = the transport's own.
  // May raise "Обмен прерван пользователем !".
  virtual int Read(std::uint8_t* buffer, int n, int timeoutMs) = 0;
  // As Read, but an answer that has not begun within timeoutMs is none: no byte by then returns
  // 0 without the transport's own wait for late bytes (the meter search's silent probes).
  virtual int ReadPromptAnswer(std::uint8_t* buffer, int n, int timeoutMs) { return Read(buffer, n, timeoutMs); }
  virtual void Purge() {}
  virtual int GetMaxFrameSize() const { return 128; }
  virtual std::uint8_t GetTypeCode() const = 0;
  // Asked only when the type codes are equal.
  virtual bool SameSettings(const TPort* other) const = 0;
};

// Comma-separated settings list; no escaping, so a comma inside a field ends it.
class TStrPrm {
 public:
  TStrPrm() = default;
  explicit TStrPrm(const QString& text) : FText(text) {}

  void AddInt(qint64 v);
  void AddText(const QString& s);
  void Skip() { ++FPending; }
  const QString& Text() const { return FText; }
  bool OutOfRange() const { return FOutOfRange; }

  // -1 when nothing is left (out unchanged); else the length of the field taken (0 = empty).
  int ReadToken(QString& out);
  int ReadU32(std::uint32_t& v);
  // A number outside 0..255 leaves v and marks the list (OutOfRange), so a caller can refuse it
  // instead of talking to a wrapped address or port.
  int ReadByte(std::uint8_t& v);
  int ReadInt(int& v);
  // A missing, empty or non-numeric field reads as true.
  int ReadBool(bool& b);

 private:
  QString FText;
  int FPending = 0;
  bool FOutOfRange = false;
};

// A number of a connection string that its field cannot hold; the connection-string parser
// turns it into "Не могу создать соединение".
class TNumberRangeError : public Exception {
 public:
  using Exception::Exception;
};

// The link itself failed (no answer, a garbled or echoed answer, a lost call): no further
// request of this operation would reach the meter.
class TLinkFailure : public Exception {
 public:
  using Exception::Exception;
};

// Lets the application serve its pending events; true when the wait window's Cancel was pressed.
bool PollCancel();

// Holds back Cancel while a closing step runs (ending a write session, hanging up): a press made
// before or during it must not cut the clean-up short, or a call or write access stays open.
// The press stays set for the operation to see afterwards.
class TCancelHeld {
 public:
  TCancelHeld();
  ~TCancelHeld();
  TCancelHeld(const TCancelHeld&) = delete;
  TCancelHeld& operator=(const TCancelHeld&) = delete;
};

// The text every waiting loop raises when the user cancels.
QString CancelledText();
