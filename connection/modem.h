#pragma once
// The dial-up modem transport: a Hayes modem on a COM port ahead of the meter.
#include "com.h"

#include <QString>

#include <cstdint>

struct TModemPrm {
  QString Phone;                     // a leading P dials by pulses, T by tones
  std::uint8_t Port = 1;             // COM number of the modem
  QString InitString;                // extra AT settings sent before the first call
  std::uint8_t ConnectWait = 30;     // s; also the modem's S7
  std::uint8_t IdleDisconnect = 30;  // s the call is held after an operation
  std::uint32_t BaudRate = 9600;
  bool UseRLSD = true;               // call state from the carrier-detect line

  bool operator==(const TModemPrm&) const = default;
};

// Reads the settings list over the defaults; raises "Ошибка задания параметров модема" for
// port 0, a baud rate outside 100 to 38400, or a number that does not fit its field.
TModemPrm ParseModemPrm(const QString& text);
// Fields equal to the defaults are left empty (no escaping: the list format is fixed).
QString FormatModemPrm(const TModemPrm& prm);
QString ModemSettingsErrorText();

class TModem : public TPort {
 public:
  explicit TModem(const QString& settingsText);
  ~TModem() override;

  // Initialises the modem on the first call, dials and waits for the connection; returns the
  // idle-disconnect seconds.
  int Open() override;
  // Hangs up a call that is up, but only while a wait window is shown; otherwise such a call and
  // its port stay. With the call down it gives the port back.
  void Close() override;
  bool HoldsCall() override { return CallUp(); }
  int Write(const std::uint8_t* data, int n) override;
  int Read(std::uint8_t* buffer, int n, int timeoutMs) override;
  int ReadPromptAnswer(std::uint8_t* buffer, int n, int timeoutMs) override;
  void Purge() override;
  std::uint8_t GetTypeCode() const override { return PORT_MODEM; }
  bool SameSettings(const TPort* other) const override;

  const TModemPrm& Settings() const { return FPrm; }
  // 0 never opened, 1 closed, 2 connected.
  std::uint8_t CallState() const { return FState; }
  // The port to the modem is open.
  bool PortOpen() const { return FPort->IsOpen(); }

 protected:
  // The carrier-detect line of the modem's port; false when the port cannot report it.
  virtual bool CarrierDetect(bool& rlsd);

 private:
  bool CallUp();
  // One command and its reply; an empty command only listens.
  QString Talk(const QString& command, int timeoutMs);
  void SetCommand(const QString& command, int seconds);
  // True when connected; error replies raise their texts.
  static bool DialReply(const QString& reply);
  // Escape, then ATH; the modem's silence is no failure.
  void HangUp();
  // Listens until the modem's answer to the escape, skipping whatever comes before it.
  void AwaitEscapeAnswer(int timeoutMs);
  int ReadData(std::uint8_t* buffer, int n, int timeoutMs, bool prompt);
  // The modem's "NO CARRIER" among what it sent while nobody read ends the call (raises).
  void CheckDroppedWhileIdle();
  [[noreturn]] void CallDropped();

  std::uint8_t FReply[64];
  TModemPrm FPrm;
  TRS232* FPort;
  std::uint8_t FState = 0;
};
