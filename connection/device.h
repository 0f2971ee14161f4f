#pragma once
// The meter command layer: the global `Device`, its exceptions and the small shared helpers
// (message boxes, wait-window scope, meter date-time, password padding, CRC-8).
#include "link.h"

#include "exception.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

class TWaitFormState;

class TDeviceException : public Exception {
 public:
  explicit TDeviceException(int code) : Exception(CodeText(code)), Code(code) {}
  static QString CodeText(int code);
  int Code;
};

#pragma pack(push, 1)
struct TMeterDateTime {
  std::uint8_t Sec = 0;
  std::uint8_t Min = 0;
  std::uint8_t Hour = 0;
  std::uint8_t Day = 0;
  std::uint8_t Month = 0;
  std::uint8_t Year = 0;  // years since 2000
};
#pragma pack(pop)
static_assert(sizeof(TMeterDateTime) == 6);

TMeterDateTime MeterTimeToBytes(const QDateTime& t);
// A Day or Month of 0 becomes 1 in the given record; an invalid date gives 1 January 2000, an
// invalid time of day adds nothing. The result is the meter's wall clock: its fields with the
// UTC timespec, so no PC zone makes a time in the spring gap invalid or one in the autumn
// repeat ambiguous.
QDateTime BytesToMeterTime(TMeterDateTime& t);
TMeterDateTime CopyMeterTime(const TMeterDateTime& t);

// Caption "Ошибка" / "Предупреждение", exclamation icon, system-modal.
void ShowError(const QString& text);
void ShowWarning(const QString& text);

QString PadRight(const QString& text, int n);
// CRC-8/MAXIM (Dallas 1-Wire).
std::uint8_t Crc8(const std::uint8_t* data, int count);

// The meter's factory password: velmar.cfg [common] DefaultMeterPassword, default 47158263.
QString DefaultMeterPassword();

// Wait-window scope: creates WaitForm, deletes it on leaving (also while an exception unwinds).
// Under a window that other code put up it creates none and leaves that one alone. With a delay
// the window comes on screen only when the scope lasts that long.
class TWait {
 public:
  explicit TWait(int showAfterMs = 0);
  ~TWait();
  TWait(const TWait&) = delete;
  TWait& operator=(const TWait&) = delete;

 private:
  TWaitFormState* FWindow = nullptr;
};

// The password prompt of OpenAccess: (prompt text) -> true with the typed text, false on
// Cancel. The default is a one-line input box; the password dialog installs its own.
using TPasswordPrompt = std::function<bool(const QString& prompt, QString& password)>;
void SetPasswordPrompt(TPasswordPrompt prompt);
bool AskPassword(const QString& prompt, QString& password);

// The new-password dialog of ChangePassword: true with the new password and the level
// (0 main, 1 additional), false on Cancel.
using TNewPasswordPrompt = std::function<bool(QString& password, int& level)>;
void SetNewPasswordPrompt(TNewPasswordPrompt prompt);
bool AskNewPassword(QString& password, int& level);

class TDevice {
 public:
  TDevice();
  ~TDevice();
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;

  // Each returns the answer data (after the status byte), valid until the next request;
  // text answers end with a zero byte. A non-zero status raises TDeviceException(status).
  std::uint8_t* Request(std::uint8_t command, std::uint8_t param, std::uint8_t a, std::uint8_t b,
                        std::uint8_t c, int timeout = 0);
  std::uint8_t* ReadParam(std::uint8_t param, int timeout = 0);
  std::uint8_t* ReadParamCmd4(std::uint8_t param, int timeout = 0);
  std::uint8_t* ReadParamEx(std::uint8_t param, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                            int timeout = 0);
  std::uint8_t* RequestShort(std::uint8_t command, std::uint8_t param, std::uint8_t a,
                             int timeout = 0);
  std::uint8_t* Write(std::uint8_t command, std::uint8_t param, std::uint8_t subIndex,
                      const void* data, std::uint8_t n, int timeout = 0);
  std::uint8_t* WriteParam(std::uint8_t param, const void* data, std::uint8_t n, int timeout = 0);
  std::uint8_t* WriteParamEx(std::uint8_t param, std::uint8_t subIndex, const void* data,
                             std::uint8_t n, int timeout = 0);
  std::uint8_t* Clear(std::uint8_t what, const QString& waitText, int timeout,
                      std::uint8_t argument = 0);

  // Answer data bytes of the last accepted answer (those after the status byte, before the
  // CRC), so callers can refuse short answers.
  int AnswerDataLength() const;
  // Raises the short-answer error when the last answer holds fewer than `need` data bytes.
  void RequireAnswerLength(int need, int param) const;

  int Connect(const QString& connectionString);
  void Disconnect();
  void OpenAccess(std::uint8_t flags);
  bool CheckPassword(int level, const QString& password);
  void CloseSession();
  // Opens write access with `flags`, runs `writes` and ends the session. When the meter refuses
  // one of them the session is ended before the refusal passes on; a link failure needs no
  // further request.
  void InSession(std::uint8_t flags, const std::function<void()>& writes);
  void ChangePassword(const QString& text);
  void ClearAll();
  void SkipEchoCheck();

  int GetDeviceType();
  int GetVersion();
  std::uint8_t GetSerialCrc8();
  void GetStatistics(TExchangeStatistics& s) const;
  void ResetStatistics();
  int GetMaxFrameSize() const;
  int GetNetAddress(const QString& connectionString) const;
  QString SetNetAddress(const QString& connectionString, int address) const;
  QString EditConnection(const QString& connectionString);
  QString AddConnection(const QString& connectionString);

  TConnection* FConnection;

 private:
  std::uint8_t* Send(std::uint8_t* data, int length, int timeout, const QString& waitText);
};

extern TDevice Device;

// Ends the session after a failure; the failure is what the user must see, not this one's.
template <class Meter>
void EndSessionAfterFailure(Meter& meter) {
  try {
    const TCancelHeld held;
    meter.CloseSession();
  } catch (...) {
  }
}

// Write access at `level` (4: the main password, flags 5; 8: the main or the additional one,
// flags 15) for a sequence that opens each level once when it first needs it; `opened` holds bits
// 4 and 8 of what is open. It counts as open from the moment the check goes out (a Cancel while
// its answer is awaited may leave access granted, so the session must still be ended) until the
// meter refuses it outright.
template <class Meter, class Bits>
void RequireAccess(Meter& meter, std::uint32_t level, Bits& opened) {
  if (opened & level) return;
  const Bits before = opened;
  opened = Bits(opened | (level == 4 ? 12 : 8));
  try {
    meter.OpenAccess(level == 4 ? 5 : 15);
  } catch (const TDeviceException& e) {
    if (e.Code == 4) opened = before;
    throw;
  }
}

// Opens write access on `meter` (Device, or a stand-in with the same calls), runs `writes` and
// ends the session on every way out while the link is up, from the moment the access check has
// gone out: a Cancel while its answer is awaited may leave access granted at the meter.
template <class Meter, class F>
void RunInSession(Meter& meter, std::uint8_t flags, F&& writes) {
  bool granted = false;
  try {
    meter.OpenAccess(flags);
    granted = true;
    std::forward<F>(writes)();
  } catch (const TLinkFailure&) {
    throw;  // nothing more reaches the meter
  } catch (const TDeviceException& e) {
    // Refused access (every check refused or the password dialog cancelled) leaves nothing open.
    if (granted || e.Code != 4) EndSessionAfterFailure(meter);
    throw;
  } catch (...) {
    // A short answer, a value refused on the way or the user's Cancel: the link is up, so access
    // is ended before the failure is passed on.
    EndSessionAfterFailure(meter);
    throw;
  }
  // The session end runs to its end also when Cancel is pressed meanwhile.
  const TCancelHeld held;
  meter.CloseSession();
}

// The error text of an answer with fewer data bytes than its layout needs.
QString ShortAnswerText(int param, int got, int need);
