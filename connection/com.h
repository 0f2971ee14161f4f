#pragma once
// Serial transports (RS-232, optical probe, RS-485, PLC modem converter, echoing lines M-Bus
// and CL), the TCP transport and the placeholder transport, with their settings records.
#include "port_face.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdint>

class QSerialPort;
class QTcpSocket;

struct TComSettings {
  std::uint32_t Port = 1;          // COM number
  std::uint32_t BaudRate = 9600;   // 100 to 38400
  std::uint8_t Parity = 0;         // 0 no, 1 odd, 2 even
  std::uint8_t Handshake = 0;      // 0 no, 1 supply, 2 hard, 3 togle
  std::uint8_t StopBits = 1;       // 1 or 2
  std::uint32_t AnswerTimeout = 0; // ms, 0 = 2000
  std::uint32_t ByteInterval = 0;  // ms, 0 = from the baud rate
  std::uint8_t Echo = 0;           // the line echoes what is sent

  bool operator==(const TComSettings&) const = default;
};

// Which checks a settings record must pass besides the common limits.
enum class TComRule { Plain, Opto, Echo };

// Reads the settings list over the defaults and checks it; raises
// "Ошибка задания параметров последовательного порта".
TComSettings ParseComSettings(const TComSettings& defaults, const QString& text,
                              TComRule rule = TComRule::Plain);
// Fields equal to the defaults are left empty and trailing empty fields dropped.
QString FormatComSettings(const TComSettings& defaults, const TComSettings& settings);

// Device of a COM number: COMn is /dev/ttyS(n-1) unless the [ports] section of velmar.cfg
// names another device for it (COM5=/dev/ttyUSB0).
QString ComDeviceName(unsigned port);
// "COM" + number for every number 1 to 255 whose device exists, ascending.
void GetComPortList(QStringList& strings);

// Serial timing derived from the settings, in ms (the Windows serial time-out model).
struct TComTimeouts {
  int ReadInterval = 0;
  int ReadMultiplier = 0;
  int ReadConstant = 0;
  int WriteMultiplier = 1;
  int WriteConstant = 0;
};
TComTimeouts ComputeComTimeouts(const TComSettings& s, int fifoFactor = 4);

class TCom : public TPort {
 public:
  explicit TCom(const TComSettings& settings);
  ~TCom() override;

  int Open() override;
  void Close() override;
  int Write(const std::uint8_t* data, int n) override;
  int Read(std::uint8_t* buffer, int n, int timeoutMs) override;
  int ReadPromptAnswer(std::uint8_t* buffer, int n, int timeoutMs) override;
  void Purge() override;
  std::uint8_t GetTypeCode() const override { return PORT_COM; }
  bool SameSettings(const TPort* other) const override;

  const TComSettings& Settings() const { return FSettings; }
  bool IsOpen() const;
  // The carrier-detect (RLSD) line; false when the port is closed or cannot report it.
  bool GetModemStatus(bool& rlsd);
  // The bytes received and not yet read, taken without waiting or serving messages.
  QByteArray ReadWaiting();

 protected:
  TComSettings FSettings;

 private:
  bool WaitWritten(int n);
  // firstWithin >= 0: no byte within that many ms ends the read.
  int ReadRaw(std::uint8_t* buffer, int n, int totalConstant, int firstWithin = -1);

  QSerialPort* FHandle = nullptr;
  TComTimeouts FTimeouts;
  bool FKernelRtsToggle = false;
};

class TRS232 : public TCom {
 public:
  explicit TRS232(const QString& settingsText);
  explicit TRS232(const TComSettings& settings);
  std::uint8_t GetPortNumber() const override { return static_cast<std::uint8_t>(FSettings.Port); }
  std::uint8_t GetTypeCode() const override { return PORT_RS232; }
  static TComSettings DefaultSettings();
  static QString SettingsText(const TComSettings& settings);
};

class TOpto : public TCom {
 public:
  explicit TOpto(const QString& settingsText);
  std::uint8_t GetPortNumber() const override { return static_cast<std::uint8_t>(FSettings.Port); }
  std::uint8_t GetTypeCode() const override { return PORT_OPTO; }
  static TComSettings DefaultSettings();
  static QString SettingsText(const TComSettings& settings);
};

class TRS485 : public TCom {
 public:
  explicit TRS485(const QString& settingsText);
  std::uint8_t GetPortNumber() const override { return static_cast<std::uint8_t>(FSettings.Port); }
  std::uint8_t GetTypeCode() const override { return PORT_RS485; }
  static TComSettings DefaultSettings();
  static QString SettingsText(const TComSettings& settings);
};

class TPLCModem : public TCom {
 public:
  explicit TPLCModem(const QString& settingsText);
  int GetMaxFrameSize() const override { return 50; }
  std::uint8_t GetTypeCode() const override { return PORT_PLCMODEM; }
  static TComSettings DefaultSettings();
  static QString SettingsText(const TComSettings& settings);
};

class TComWithEcho : public TCom {
 public:
  explicit TComWithEcho(const QString& settingsText);
  static TComSettings DefaultSettings();
};

class TMBUS : public TComWithEcho {
 public:
  using TComWithEcho::TComWithEcho;
  std::uint8_t GetTypeCode() const override { return PORT_MBUS; }
};

class TCL : public TComWithEcho {
 public:
  using TComWithEcho::TComWithEcho;
  std::uint8_t GetTypeCode() const override { return PORT_CL; }
};

// TCP to an Ethernet-to-serial module. Settings: host, port, reply time-out, byte interval,
// open time-out.
class TXPort : public TCom {
 public:
  explicit TXPort(const QString& settingsText);
  ~TXPort() override;

  int Open() override;
  void Close() override;
  int Write(const std::uint8_t* data, int n) override;
  int Read(std::uint8_t* buffer, int n, int timeoutMs) override;
  int ReadPromptAnswer(std::uint8_t* buffer, int n, int timeoutMs) override;
  void Purge() override;
  int GetMaxFrameSize() const override { return 255; }
  std::uint8_t GetPortNumber() const override { return 0; }
  std::uint8_t GetTypeCode() const override { return PORT_XPORT; }
  bool SameSettings(const TPort* other) const override;

  const QString& Host() const { return FHost; }
  const QString& PortText() const { return FPortText; }
  quint16 PortNumber() const;
  int ReplyTimeout() const { return FReplyTimeout; }
  int ByteInterval() const { return FByteInterval; }
  int OpenTimeout() const { return FOpenTimeout; }
  bool Connected() const;

  // How long a read or write on the socket waits for data or for the bytes to leave (ms);
  // tests that are not about this wait may shorten it.
  static int StreamTimeoutMs;

 private:
  // Waits as the stream does for further bytes and reads up to n of them; 0 when none came.
  int ReadMore(std::uint8_t* buffer, int n);
  // prompt: no byte within the time-out is no answer, without the stream's wait.
  int ReadAnswer(std::uint8_t* buffer, int n, int timeoutMs, bool prompt);
  void DropSocket();
  // Waits (pumping messages, 1 ms per turn) until data are waiting or `ms` have passed;
  // true when data are waiting. Sets FCancelled on Cancel.
  bool WaitForData(int ms, bool pump);

  QString FHost;
  QString FPortText;
  int FReplyTimeout = 1000;
  int FByteInterval = 0;
  int FOpenTimeout = 2000;
  QTcpSocket* FSocket = nullptr;
  bool FConnected = false;
  bool FCancelled = false;
};

class TUnknownPort : public TPort {
 public:
  int Open() override;  // raises "Обращение к несуществующему порту"
  int Write(const std::uint8_t*, int) override { return 0; }
  int Read(std::uint8_t*, int, int) override { return 0; }
  std::uint8_t GetTypeCode() const override { return PORT_UNKNOWN; }
  bool SameSettings(const TPort*) const override { return true; }
};

// The dial-up modem transport of the "Модем" keyword (see modem.cpp).
TPort* CreateModemPort(const QString& settingsText);
