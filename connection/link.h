#pragma once
// One link to one meter: connection strings, the meter frame, repeats and statistics.
#include "port_face.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

std::uint16_t Crc16(const std::uint8_t* data, int count);

// Link error codes of a failed exchange.
enum : int {
  LINK_CONFIG_ERROR = 0,
  LINK_TRANSMIT_ERROR = 1,
  LINK_NO_ANSWER = 2,
  LINK_BAD_ANSWER = 3,
  LINK_ECHO = 4,
};
QString LinkErrorText(int code);

struct TMeterRequest {
  std::uint8_t* Data = nullptr;          // byte 0 is the free address slot
  std::uint8_t* Answer = nullptr;        // out: [address][command][parameter][status][data...]
  std::uint8_t Length = 0;               // request bytes including the slot
  std::uint8_t AnswerLength = 0;         // ExchangeFixed: length of the whole answer frame
  int Timeout = 0;                       // ms of the first read, 0 = the transport's own
  bool Prompt = false;                   // no byte within Timeout is no answer (ReadPromptAnswer)
  int DataLength = 0;                    // out: answer data bytes after the status byte
};

struct TExchangeStatistics {
  std::uint32_t Requests = 0;
  std::uint32_t GoodAnswers = 0;
  std::uint32_t TransmitErrors = 0;
  std::uint32_t NoAnswers = 0;
  std::uint32_t BadAnswers = 0;
  std::uint32_t Echoes = 0;
  std::uint32_t BytesSent = 0;
  std::uint32_t BytesReceived = 0;
  QDateTime FirstExchange;   // null = none yet
  QDateTime LastGoodAnswer;  // null = none yet
};

// The values of a connection string besides its transport.
struct TConnectionValues {
  QString Name;
  std::uint8_t Address = 0;
  std::uint8_t Attempts = 0;
  QString Mask;
  int Protocol = 0;
};

class TConnection {
 public:
  TConnection();
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // Parses, keeps or replaces the transport, selects the test-bench place, opens the transport
  // and takes over the link values. Returns the idle-disconnect seconds.
  int Open(const QString& connectionString);
  void ClosePort();
  // Status byte of the meter (0 = accepted); link failures raise their texts.
  std::uint8_t Exchange(TMeterRequest& request);
  std::uint8_t ExchangeFixed(TMeterRequest& request);

  // A new, unopened transport owned by the caller. `values` holds what was parsed so far also
  // when this raises.
  static TPort* ParseConnectionString(const QString& connectionString, TConnectionValues& values);
  static TPort* ParseConnectionString(const QString& connectionString, QString& name,
                                      std::uint8_t& address, std::uint8_t& attempts,
                                      QString& mask, int& protocol);
  static int GetAddressOf(const QString& connectionString);
  static QString SetAddressIn(const QString& connectionString, int address);
  // The connection string the settings dialog writes for these parts.
  static QString FormatConnectionString(const QString& name, const QString& keyword,
                                        int address, int attempts, bool bySerial,
                                        const QString& mask, int protocol,
                                        const QString& settings);
  // Keyword of a transport type code; empty for none.
  static QString KeywordOf(std::uint8_t typeCode);

  int GetMaxFrameSize() const { return FPort ? FPort->GetMaxFrameSize() : 128; }
  void ResetStatistics();
  void GetStatistics(TExchangeStatistics& s) const;
  // Answer data bytes (after the status byte) of the last accepted answer.
  int LastDataLength() const { return FLastDataLength; }

  // Connection settings dialog; new connection string, empty when cancelled.
  static QString EditDialog(const QString& title, const QString& connectionString);

  // Takes ownership of a transport in place of the current one (tools and tests).
  void UsePort(TPort* port);

  QString FLastResult;
  QString FSerialMask;
  bool FAddressBySerial = false;
  TPort* FPort = nullptr;
  QString FName;
  std::uint8_t FNetAddress = 0;
  int FAttempts = 0;
  int FProtocol = 0;
  std::uint8_t FTxBuffer[256];
  std::uint8_t FRxBuffer[256];
  std::uint32_t FRequests = 0;
  std::uint32_t FGoodAnswers = 0;
  std::uint32_t FTransmitErrors = 0;
  std::uint32_t FNoAnswers = 0;
  std::uint32_t FBadAnswers = 0;
  std::uint32_t FEchoes = 0;
  std::uint32_t FBytesReceived = 0;
  std::uint32_t FBytesSent = 0;
  QDateTime FFirstExchange;
  QDateTime FLastGoodAnswer;
  bool FSkipEcho = false;
  std::uint8_t FSequence = 0;

 private:
  std::uint8_t DoExchange(TMeterRequest& request, bool fixed);
  int FLastDataLength = 0;
};

// The settings dialog behind TConnection::EditDialog: (title, connection string) -> new string,
// empty when cancelled. nullptr restores the default (a one-line input box).
using TConnectionEditor = std::function<QString(const QString& title, const QString& connection)>;
void SetConnectionEditor(TConnectionEditor editor);

// The test-bench request of "CLOU_<n>" connections: asks the bench control program to switch to
// place n. The default finds it over a local socket (bench_link.h); tests may replace it.
// Returns the program's answer (-1 when the send failed or timed out), nullopt when no bench
// program was found.
using TBenchSwitcher =
    std::function<std::optional<int>(const QStringList& titles, int place, int timeoutMs)>;
void SetBenchSwitcher(TBenchSwitcher switcher);
