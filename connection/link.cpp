/*
 * Turns a connection string into a transport plus link values, then carries meter requests over
 * that transport as CRC-protected frames, repeating them when an answer is absent or wrong. Open
 * parses the string, reuses or replaces FPort, and takes over address, mask and protocol once the
 * port is open; both exchange calls then build their frame from those fields. One transmit and one
 * receive buffer serve the whole connection, so an answer lives only until the next exchange. Link
 * failures are thrown as exceptions, while the meter's own status byte is returned to the caller.
 */
#include "link.h"

#include "bench_link.h"
#include "clock.h"
#include "codepage.h"
#include "com.h"
#include "config_file.h"
#include "exception.h"
#include "ini_file.h"
#include "prompter.h"
#include "wait_state.h"

#include <array>
#include <cstring>

namespace {

// A call left up costs the user and keeps the meter's line busy, and the modem hangs up only
// under a wait window: a close without one shows one for the hang-up, and takes down only that.
void CloseTransport(TPort* port) {
  if (WaitForm || !port->HoldsCall()) {
    port->Close();
    return;
  }
  // The destructor takes the window down also when Close throws. It compares pointers first, so a
  // window that someone else put up in the meantime stays.
  struct TOwnWait {
    TOwnWait() {
      platform::CreateWaitForm();
      FWindow = WaitForm;
    }
    ~TOwnWait() {
      if (WaitForm == FWindow) platform::DestroyWaitForm();
    }
    TWaitFormState* FWindow = nullptr;
  } wait;
  // WaitForm is tested again because creation may leave it null; the port is closed either way.
  if (WaitForm) WaitForm->FStatusText = QStringLiteral("Разрыв связи...");
  port->Close();
}

}  // namespace

namespace {

// CRC-16/MODBUS, the standard two-table form.
struct CrcTables {
  // Each entry is the CRC of one byte value, split into its high and low halves: for 1 the eight
  // shifts give 0xC0C1, so hi[1] is 0xC0 and lo[1] is 0xC1.
  std::array<std::uint8_t, 256> hi{}, lo{};
  constexpr CrcTables() {
    for (int i = 0; i < 256; ++i) {
      std::uint16_t c = static_cast<std::uint16_t>(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : static_cast<std::uint16_t>(c >> 1);
      hi[i] = static_cast<std::uint8_t>(c >> 8);
      lo[i] = static_cast<std::uint8_t>(c & 0xFF);
    }
  }
};
constexpr CrcTables Tables;

QString CannotCreate(const QString& rest) {
  return QStringLiteral("Не могу создать соединение '") + rest + QLatin1Char('\'');
}

struct Keyword {
  const char16_t* text;
  std::uint8_t code;
};
// Tried in this order as prefixes.
const Keyword Keywords[] = {
    {u"Opto", PORT_OPTO},   {u"RS232", PORT_RS232},       {u"RS485", PORT_RS485},
    {u"MBUS", PORT_MBUS},   {u"Модем", PORT_MODEM},       {u"PLCModem", PORT_PLCMODEM},
    {u"CL", PORT_CL},       {u"XPort", PORT_XPORT},
};

// Built at the first call, so an editor can be installed even while other static objects are still
// being constructed.
TConnectionEditor& Editor() {
  static TConnectionEditor e;
  return e;
}
TBenchSwitcher& Switcher() {
  static TBenchSwitcher s;
  return s;
}

}  // namespace

// Starts from 0xFFFF, which is also the result for a count of 0. For the single byte 0xFF the
// index is 0xFF ^ 0xFF = 0, so lo stays 0xFF, hi becomes 0 and the result is 0x00FF.
std::uint16_t Crc16(const std::uint8_t* data, int count) {
  std::uint8_t hi = 0xFF, lo = 0xFF;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t index = lo ^ data[i];
    lo = hi ^ Tables.lo[index];
    hi = Tables.hi[index];
  }
  return static_cast<std::uint16_t>(hi << 8 | lo);
}

QString LinkErrorText(int code) {
  switch (code) {
    case LINK_CONFIG_ERROR: return QStringLiteral("Ошибка при конфигурировании порта");
    case LINK_TRANSMIT_ERROR: return QStringLiteral("Ошибка при передаче");
    case LINK_NO_ANSWER: return QStringLiteral("Нет связи с электросчетчиком");
    case LINK_BAD_ANSWER: return QStringLiteral("Ошибка CRC в принятом сообщении");
    case LINK_ECHO:
      return QStringLiteral("Принято эхо от передатчика\nВозможно неправильно выбран тип интерфейса");
    default: return QString();
  }
}

void SetConnectionEditor(TConnectionEditor editor) { Editor() = std::move(editor); }
void SetBenchSwitcher(TBenchSwitcher switcher) { Switcher() = std::move(switcher); }

// The placeholder transport keeps FPort non-null before the first Open, so callers need no special
// case for a fresh connection.
TConnection::TConnection() : FSerialMask(QStringLiteral("????????")), FPort(new TUnknownPort) {
  std::memset(FTxBuffer, 0, sizeof FTxBuffer);
  std::memset(FRxBuffer, 0, sizeof FRxBuffer);
  ResetStatistics();
}

TConnection::~TConnection() { delete FPort; }

// Handing in the current transport again changes nothing; without this test it would be deleted
// and then kept. After a null port, exchanges fail with LINK_CONFIG_ERROR.
void TConnection::UsePort(TPort* port) {
  if (port == FPort) return;
  delete FPort;
  FPort = port;
}

QString TConnection::KeywordOf(std::uint8_t typeCode) {
  for (const Keyword& k : Keywords)
    if (k.code == typeCode) return QString::fromUtf16(k.text);
  return QString();
}

// Reads name=keyword[address,attempts,mask,protocol](settings), where the name, the brackets and
// the parentheses may be absent. Values are written to v as they are read, so a caller that
// catches the exception still has the part before the error.
TPort* TConnection::ParseConnectionString(const QString& connectionString, TConnectionValues& v) {
  v = TConnectionValues{};
  QString rest = connectionString;
  const qsizetype eq = rest.indexOf(QLatin1Char('='));
  if (eq >= 0) {
    v.Name = rest.left(eq);
    rest.remove(0, eq + 1);
  }
  std::uint8_t code = PORT_UNKNOWN;
  for (const Keyword& k : Keywords) {
    const QString kw = QString::fromUtf16(k.text);
    if (rest.startsWith(kw)) {
      code = k.code;
      rest.remove(0, kw.size());
      break;
    }
  }
  if (code == PORT_UNKNOWN) throw Exception(CannotCreate(rest));
  if (rest.startsWith(QLatin1Char('['))) {
    const qsizetype close = rest.indexOf(QLatin1Char(']'));
    if (close < 0) throw Exception(CannotCreate(rest));
    // For "[12,2,,0]" close is 8, so the seven characters "12,2,,0" are read: address 12, two
    // repeats, no mask, protocol 0.
    TStrPrm p(rest.mid(1, close - 1));
    p.ReadByte(v.Address);
    p.ReadByte(v.Attempts);
    p.ReadToken(v.Mask);
    int protocol = 0;
    p.ReadInt(protocol);
    // Only 1 selects the extended frame; other numbers fall back to 0.
    v.Protocol = protocol == 1 ? 1 : 0;
    // A wrapped address would talk to another meter on a shared bus.
    if (p.OutOfRange()) throw Exception(CannotCreate(rest));
    rest.remove(0, close + 1);
  }
  QString settings;
  if (rest.startsWith(QLatin1Char('('))) {
    const qsizetype close = rest.indexOf(QLatin1Char(')'));
    if (close < 0) throw Exception(CannotCreate(rest));
    settings = rest.mid(1, close - 1);
  }
  try {
    switch (code) {
      case PORT_OPTO: return new TOpto(settings);
      case PORT_RS232: return new TRS232(settings);
      case PORT_RS485: return new TRS485(settings);
      case PORT_MBUS: return new TMBUS(settings);
      case PORT_MODEM: return CreateModemPort(settings);
      case PORT_PLCMODEM: return new TPLCModem(settings);
      case PORT_CL: return new TCL(settings);
      // Only PORT_XPORT can get here, since an unknown keyword was refused above.
      default: return new TXPort(settings);
    }
  } catch (const TNumberRangeError&) {
    // A number out of range in the settings is reported in the same words as a malformed string.
    throw Exception(CannotCreate(rest));
  }
}

// The outputs are filled on failure too, then the original exception goes on unchanged.
TPort* TConnection::ParseConnectionString(const QString& connectionString, QString& name,
                                          std::uint8_t& address, std::uint8_t& attempts,
                                          QString& mask, int& protocol) {
  TConnectionValues v;
  auto copy = [&] {
    name = v.Name;
    address = v.Address;
    attempts = v.Attempts;
    mask = v.Mask;
    protocol = v.Protocol;
  };
  try {
    TPort* port = ParseConnectionString(connectionString, v);
    copy();
    return port;
  } catch (...) {
    copy();
    throw;
  }
}

// Builds a whole transport just to validate the string, so malformed text raises here as it does
// in Open.
int TConnection::GetAddressOf(const QString& connectionString) {
  TConnectionValues v;
  delete ParseConnectionString(connectionString, v);
  return v.Address;
}

// Edits the text without parsing it, so an unknown keyword passes through. With address 7,
// "A=RS485[5,2,,0]" becomes "A=RS485[7,2,,0]" and "A=RS485(x)" becomes "A=RS485[7](x)". An address
// that does not fit a byte returns the string as it came.
QString TConnection::SetAddressIn(const QString& connectionString, int address) {
  if (address < 0 || address > 255) return connectionString;
  QString name;
  QString rest = connectionString;
  const qsizetype eq = rest.indexOf(QLatin1Char('='));
  if (eq >= 0) {
    name = rest.left(eq);
    rest.remove(0, eq + 1);
  }
  const QString number = QString::number(address);
  const qsizetype bracket = rest.indexOf(QLatin1Char('['));
  if (bracket >= 0) {
    qsizetype end = bracket + 1;
    while (end < rest.size() && rest[end] != QLatin1Char(',') && rest[end] != QLatin1Char(']')) ++end;
    // Stops at the first comma or bracket, so attempts, mask and protocol survive the change.
    rest.replace(bracket + 1, end - bracket - 1, number);
  } else {
    const QString part = QLatin1Char('[') + number + QLatin1Char(']');
    const qsizetype paren = rest.indexOf(QLatin1Char('('));
    if (paren >= 0)
      rest.insert(paren, part);
    else
      rest += part;
  }
  // A string without a name comes back with a leading '=', which the parser reads as an empty
  // name.
  return name + QLatin1Char('=') + rest;
}

QString TConnection::FormatConnectionString(const QString& name, const QString& keyword,
                                            int address, int attempts, bool bySerial,
                                            const QString& mask, int protocol,
                                            const QString& settings) {
  QString s;
  if (!name.isEmpty()) s += name + QLatin1Char('=');
  s += keyword;
  // The bracket part is left out when its values equal the parser's defaults.
  if (address != 0 || attempts != 0 || bySerial || protocol == 1) {
    s += QLatin1Char('[') + QString::number(address) + QLatin1Char(',') + QString::number(attempts) +
         QLatin1Char(',');
    // Without a mask its place stays empty between the commas, so the protocol remains the fourth
    // value: address 12 and two attempts give "[12,2,,0]".
    if (bySerial) s += mask;
    s += protocol == 1 ? QStringLiteral(",1]") : QStringLiteral(",0]");
  }
  if (!settings.isEmpty()) s += QLatin1Char('(') + settings + QLatin1Char(')');
  return s;
}

namespace {

void SelectBenchPlace(const QString& name) {
  // The place number is taken digit by digit without any check, as the bench expects.
  std::uint32_t place = 0;
  // Starts after the five characters of "CLOU_", so "CLOU_12" gives 1, then 1 * 10 + 2 = 12. The
  // arithmetic is unsigned so that a long name wraps instead of overflowing a signed int.
  for (qsizetype i = 5; i < name.size(); ++i) place = place * 10 + static_cast<std::uint32_t>(name[i].unicode() - u'0');
  const int placeNo = static_cast<int>(place);
  const TIniFile ini(LinkConfigFileName());
  const QString title = ini.ReadString(QStringLiteral("common"), QStringLiteral("clou_title"), QString());
  const int timeout = ini.ReadInteger(QStringLiteral("common"), QStringLiteral("clou_timeout"), 5);
  QStringList titles;
  // A configured title replaces both default window titles.
  if (!title.isEmpty())
    titles << title;
  else
    titles << QStringLiteral("Калибровка электросчетчиков") << QStringLiteral("Поверка электросчетчиков");
  const int timeoutMs = timeout * 1000;
  const std::optional<int> answer = Switcher() ? Switcher()(titles, placeNo, timeoutMs)
                                               : benchlink::SendPlace(titles, placeNo, timeoutMs);
  const QString suffix = QStringLiteral(" в программе CHECK.EXE управления CLOU");
  if (!answer) throw Exception(QStringLiteral("Не найдена программа CHECK.EXE управления CLOU"));
  // The bench program confirms by answering with the place number itself.
  if (*answer == placeNo) return;
  switch (*answer) {
    case 0:
      throw Exception(QStringLiteral("Не открыто окно прямого управления стендом") + suffix);
    case -1:
      throw Exception(QStringLiteral("Неверный номер места ") + QString::number(placeNo) + suffix);
    case -2:
      throw Exception(QStringLiteral("Ошибка установки места ") + QString::number(placeNo) + suffix);
    default:
      throw Exception(QStringLiteral("Неопределенная ошибка установки места ") + QString::number(placeNo) + suffix);
  }
}

}  // namespace

// The string is parsed before anything is touched, so a malformed one leaves the current link as
// it was. An equal transport is kept rather than rebuilt, and the newly parsed one is dropped.
int TConnection::Open(const QString& connectionString) {
  TConnectionValues v;
  TPort* port = ParseConnectionString(connectionString, v);
  if (FPort && FPort->GetTypeCode() == port->GetTypeCode() && FPort->SameSettings(port)) {
    delete port;
  } else {
    // The old transport's call is hung up; its failure must not keep the new link from opening.
    try {
      if (FPort) CloseTransport(FPort);
    } catch (...) {
    }
    delete FPort;
    FPort = port;
  }
  // The bench is switched before the port opens, and a refusal there stops the opening. A bare
  // "CLOU_" has no place number and is treated as an ordinary name.
  if (v.Name.size() > 5 && v.Name.startsWith(QLatin1String("CLOU_"))) SelectBenchPlace(v.Name);
  const int idle = FPort->Open();
  // Taken over only after the port has opened: when that raises, the name, address and mask are
  // still those of the previous link.
  FName = v.Name;
  FNetAddress = v.Address;
  FAttempts = v.Attempts;
  FProtocol = v.Protocol;
  if (!v.Mask.isEmpty()) {
    FSerialMask = v.Mask.leftJustified(8, QLatin1Char('?'), true);
    FAddressBySerial = true;
  } else {
    FAddressBySerial = false;
  }
  return idle;
}

// The transport object stays, so a later Open with the same settings reuses it.
void TConnection::ClosePort() {
  if (FPort) CloseTransport(FPort);
}

void TConnection::ResetStatistics() {
  FRequests = FGoodAnswers = FTransmitErrors = FNoAnswers = FBadAnswers = FEchoes = 0;
  FBytesReceived = FBytesSent = 0;
  FFirstExchange = QDateTime();
  FLastGoodAnswer = QDateTime();
}

void TConnection::GetStatistics(TExchangeStatistics& s) const {
  s.Requests = FRequests;
  s.GoodAnswers = FGoodAnswers;
  s.TransmitErrors = FTransmitErrors;
  s.NoAnswers = FNoAnswers;
  s.BadAnswers = FBadAnswers;
  s.Echoes = FEchoes;
  s.BytesSent = FBytesSent;
  s.BytesReceived = FBytesReceived;
  s.FirstExchange = FFirstExchange;
  s.LastGoodAnswer = FLastGoodAnswer;
}

// Exchange accepts an answer of whatever length fits the buffer; ExchangeFixed reads at most
// AnswerLength bytes and, in frames with a header, leaves the echoed command unchecked.
std::uint8_t TConnection::Exchange(TMeterRequest& request) { return DoExchange(request, false); }
std::uint8_t TConnection::ExchangeFixed(TMeterRequest& request) { return DoExchange(request, true); }

// Builds the frame once, then sends it up to FAttempts + 1 times until an answer passes the
// length, CRC, echo and header checks. On success it points request.Answer into FRxBuffer and
// returns the meter's status byte; otherwise it throws the error of the last attempt.
std::uint8_t TConnection::DoExchange(TMeterRequest& request, bool fixed) {
  // Does not return. FLastResult holds the error code as text after a failure, but the answering
  // meter's serial after a good exchange by serial number.
  auto fail = [this](int code) {
    FLastResult = QString::number(code);
    throw TLinkFailure(LinkErrorText(code));
  };
  if (!FPort) fail(LINK_CONFIG_ERROR);
  if (FFirstExchange.isNull()) FFirstExchange = platform::Now();
  FLastDataLength = 0;
  request.DataLength = 0;
  // One-shot: cleared by every exchange, also one refused below.
  const bool testEcho = !FSkipEcho;
  FSkipEcho = false;

  const bool bySerial = FAddressBySerial;
  const bool extended = FProtocol == 1;
  const bool header = bySerial || extended;
  const int body = request.Length > 0 ? request.Length - 1 : 0;
  // A plain frame has one address byte ahead of the command. With a header, by serial and
  // extended, it is 3 + 2 + 8 = 13 bytes; a request of Length 3 then makes 13 + 2 + 2 = 17 bytes,
  // against 5 in the plain form.
  const int headLength = header ? 3 + (extended ? 2 : 0) + (bySerial ? 8 : 2) : 1;
  const int frameLength = headLength + body + 2;
  // A request that cannot fit the frame buffer (or the length byte) is never sent.
  if (!request.Data || request.Length < 1 || frameLength > 256 || (extended && frameLength > 255))
    fail(LINK_TRANSMIT_ERROR);

  int pos = 0;
  if (!header) {
    FTxBuffer[pos++] = FNetAddress;
  } else {
    FTxBuffer[pos++] = 0xFF;
    FTxBuffer[pos++] = 0x7F;
    // Bit 0 marks the extended frame, bit 1 addressing by net address, so the possible values are
    // 0, 1 and 3.
    FTxBuffer[pos++] = static_cast<std::uint8_t>((extended ? 1 : 0) | (bySerial ? 0 : 2));
    if (extended) {
      // The length byte counts the whole frame with its CRC, hence the limit of 255 above.
      FTxBuffer[pos++] = static_cast<std::uint8_t>(frameLength);
      // Advances once per call, not per attempt: repeats carry the same number, and an answer to
      // an earlier call is told apart by it. It wraps from 255 to 0.
      FTxBuffer[pos++] = ++FSequence;
    }
    if (bySerial) {
      // FSerialMask is a public field that may be set without Open, so its width is enforced again
      // here.
      const QByteArray mask = platform::ToAnsi(FSerialMask.leftJustified(8, QLatin1Char('?'), true));
      for (int i = 0; i < 8; ++i) FTxBuffer[pos++] = static_cast<std::uint8_t>(mask[i]);
    } else {
      FTxBuffer[pos++] = 0x00;
      FTxBuffer[pos++] = FNetAddress;
    }
  }
  // Byte 0 of the request is the free slot; the address or header written above takes its place.
  std::memcpy(FTxBuffer + pos, request.Data + 1, body);
  pos += body;
  std::uint16_t crc = Crc16(FTxBuffer, pos);
  // Frames with a header carry the inverted CRC, and answers are checked the same way.
  if (header) crc = static_cast<std::uint16_t>(~crc);
  // The high byte goes first, the reverse of ordinary Modbus RTU.
  FTxBuffer[pos++] = static_cast<std::uint8_t>(crc >> 8);
  FTxBuffer[pos++] = static_cast<std::uint8_t>(crc & 0xFF);

  // Index of the answer prefix: [address or last serial character][command][parameter][status].
  const int prefix = header ? 3 + (extended ? 2 : 0) + (bySerial ? 7 : 1) : 0;
  // In each layout this equals prefix + 1, so the status lies at prefix + 3 and the data begin at
  // prefix + 4.
  const int commandAt = headLength;
  const int want = fixed ? request.AnswerLength : 256;

  int lastError = LINK_NO_ANSWER;
  // FAttempts counts repeats after the first send: 2 means up to three frames on the line, each
  // added to FRequests.
  for (int attempt = 0; attempt <= FAttempts; ++attempt) {
    ++FRequests;
    // Drops bytes that arrived late for the previous attempt, which would otherwise shift the new
    // answer.
    FPort->Purge();
    std::memset(FRxBuffer, 0xFF, sizeof FRxBuffer);

    if (FPort->Write(FTxBuffer, frameLength) != frameLength) {
      ++FTransmitErrors;
      lastError = LINK_TRANSMIT_ERROR;
      continue;
    }

    int n = 0;
    if (!extended) {
      const int r = request.Prompt ? FPort->ReadPromptAnswer(FRxBuffer, qMin(want, 256), request.Timeout)
                                   : FPort->Read(FRxBuffer, qMin(want, 256), request.Timeout);
      // Clamped so that neither a negative result nor one larger than requested can carry the
      // checks below outside the buffer.
      n = qBound(0, r, qMin(want, 256));
    } else {
      int timeout = request.Timeout;
      // An extended answer may come in pieces. If 8 bytes are in and the length byte says 20, the
      // next read asks for 12.
      for (;;) {
        int ask = qMin(want, 256 - n);
        // Once the length byte is in, a read asks for no more than the frame still lacks: a
        // stream transport would wait its own time-out for bytes that never come.
        if (n > 3) ask = qMin(ask, FRxBuffer[3] - n);
        if (ask <= 0) break;
        const int r = request.Prompt && n == 0 ? FPort->ReadPromptAnswer(FRxBuffer, ask, timeout)
                                               : FPort->Read(FRxBuffer + n, ask, timeout);
        // Silence ends the collection; whatever has arrived still goes through the checks below.
        if (r <= 0) break;
        n += qMin(r, ask);
        // The caller's time-out covers the meter's thinking time; once bytes flow, 500 ms is
        // allowed for each further piece.
        timeout = 500;
        if (n > 3 && n >= FRxBuffer[3]) break;
      }
    }

    // Address, command, parameter, status and two CRC bytes are the least an answer can have. A
    // shorter one counts in FNoAnswers, though a fixed exchange that received something reports a
    // bad answer.
    if (n < 6) {
      ++FNoAnswers;
      lastError = fixed && n > 0 ? LINK_BAD_ANSWER : LINK_NO_ANSWER;
      continue;
    }
    std::uint16_t expect = Crc16(FRxBuffer, n - 2);
    if (header) expect = static_cast<std::uint16_t>(~expect);
    if (FRxBuffer[n - 2] != (expect >> 8) || FRxBuffer[n - 1] != (expect & 0xFF)) {
      ++FBadAnswers;
      lastError = LINK_BAD_ANSWER;
      continue;
    }
    // Comes after the CRC test, which an echo passes, and before the header test, which it could
    // pass too. FSkipEcho is for requests whose proper answer is identical to the request.
    if (testEcho && n == frameLength && std::memcmp(FRxBuffer, FTxBuffer, n) == 0) {
      ++FEchoes;
      lastError = LINK_ECHO;
      continue;
    }
    // Bit 7 of the command byte (and of the header's second byte) is the meter's own flag.
    bool good = n >= prefix + 4 + 2 && FRxBuffer[0] == FTxBuffer[0] &&
                (FRxBuffer[1] & 0x7F) == FTxBuffer[1];
    if (good && header) good = FRxBuffer[2] == FTxBuffer[2];
    if (good && extended) {
      // The length byte must match what was received, and the sequence number must be that of this
      // request.
      good = FRxBuffer[3] == n && FRxBuffer[4] == FTxBuffer[4];
      if (good && !bySerial) {
        good = FRxBuffer[6] == FTxBuffer[6];
        if (good && !fixed) good = (FRxBuffer[7] & 0x7F) == FTxBuffer[7];
      }
    }
    if (good && bySerial && !fixed) good = (FRxBuffer[commandAt] & 0x7F) == FTxBuffer[commandAt];
    if (!good) {
      ++FBadAnswers;
      lastError = LINK_BAD_ANSWER;
      continue;
    }

    ++FGoodAnswers;
    // Traffic is counted for good exchanges only; failed attempts add nothing to the byte totals.
    FBytesSent += static_cast<std::uint32_t>(frameLength);
    FBytesReceived += static_cast<std::uint32_t>(n);
    FLastGoodAnswer = platform::Now();
    // Takes the eight serial characters from the answer's header, so a request sent with '?' in
    // its mask can learn which meter replied.
    if (bySerial)
      FLastResult = platform::FromAnsi(QByteArrayView(reinterpret_cast<const char*>(FRxBuffer) + headLength - 8, 8));
    FRxBuffer[n - 2] = 0;  // text answers end in a zero byte
    // Points into FRxBuffer: the next exchange overwrites it, so copy the data first if they must
    // last.
    request.Answer = FRxBuffer + prefix;
    // A plain answer of 9 bytes leaves 9 - 2 - 4 = 3 data bytes; with prefix 12, 20 bytes leave 20
    // - 2 - 16 = 2.
    request.DataLength = n - 2 - (prefix + 4);
    FLastDataLength = request.DataLength;
    // A non-zero status is still a good exchange: it is not repeated, and the caller must test it.
    return FRxBuffer[prefix + 3];
  }
  fail(lastError);
  return 0;
}

// Confirming an empty line in the input box looks the same to the caller as cancelling.
QString TConnection::EditDialog(const QString& title, const QString& connectionString) {
  if (Editor()) return Editor()(title, connectionString);
  QString value = connectionString;
  if (!platform::InputQuery(title, QStringLiteral("Подключение"), value)) return QString();
  return value;
}
