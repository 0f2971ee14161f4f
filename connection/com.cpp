/*
 * Drives serial ports for the meter transports: settings text is parsed into a record, the record
 * configures the device, and time-outs derived from it govern reads and writes. The serial kinds
 * differ mainly in their default record and in the rule it must pass; TCom does the input and
 * output. Open must succeed before Read or Write does anything, and it also computes FTimeouts.
 * Waiting loops call PollCancel, so a transfer can end in an exception, and they test the port
 * again afterwards.
 */
#include "com.h"

#include "config_file.h"
#include "environment.h"
#include "exception.h"
#include "ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QThread>

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cstring>

// Joined without a separator, so ProgramDir() has to end with one.
QString LinkConfigFileName() { return platform::ProgramDir() + QStringLiteral("velmar.cfg"); }

namespace {

QString SettingsErrorText() { return QStringLiteral("Ошибка задания параметров последовательного порта"); }

// A device that cannot be examined counts as a real port, so Open applies its strict checks to it.
bool IsPseudoTerminal(const QString& device) {
  struct stat st;
  if (::stat(QFile::encodeName(device).constData(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;  // Unix98 pty slaves
}

// Indexed by the Parity and Handshake values. The spellings, "togle" included, must match those
// ParseComSettings compares with, or saved settings would not read back.
const char* const ParityWords[] = {"no", "odd", "even"};
const char* const HandshakeWords[] = {"no", "supply", "hard", "togle"};

}  // namespace

// Fields are read by position, so the order here must equal the order in FormatComSettings. A
// parity or handshake word that matches none of the known ones becomes 0 and raises no error. The
// port passes through an 8-bit variable, which limits it to 255.
TComSettings ParseComSettings(const TComSettings& defaults, const QString& text, TComRule rule) {
  TComSettings s = defaults;
  TStrPrm p(text);
  std::uint8_t port = static_cast<std::uint8_t>(s.Port);
  p.ReadByte(port);
  s.Port = port;
  p.ReadU32(s.BaudRate);
  QString word;
  if (p.ReadToken(word) > 0)
    s.Parity = word == QLatin1String("even") ? 2 : word == QLatin1String("odd") ? 1 : 0;
  word.clear();
  if (p.ReadToken(word) > 0)
    s.Handshake = word == QLatin1String("supply") ? 1
                  : word == QLatin1String("hard") ? 2
                  : word == QLatin1String("togle") ? 3
                                                    : 0;
  p.ReadByte(s.StopBits);
  p.ReadU32(s.AnswerTimeout);
  p.ReadU32(s.ByteInterval);
  p.ReadByte(s.Echo);
  // Numbers that do not fit raise their own exception type, before the limits below are looked at.
  if (p.OutOfRange()) throw TNumberRangeError(text);

  bool ok = s.Port != 0 && s.BaudRate >= 100 && s.BaudRate <= 38400 && s.Parity <= 2 &&
            s.Handshake <= 3 && (s.StopBits == 1 || s.StopBits == 2);
  // These values equal TOpto::DefaultSettings, so an optical port's list can leave them out; any
  // other value in those fields is refused.
  if (rule == TComRule::Opto)
    ok = ok && s.BaudRate == 2400 && s.Parity == 2 && s.Handshake == 1 && s.StopBits == 1;
  if (rule == TComRule::Echo) ok = ok && s.Handshake == 0;
  if (!ok) throw Exception(SettingsErrorText());
  return s;
}

// Counterpart of ParseComSettings; d must be the defaults the text will later be parsed over. Skip
// holds the place of an unchanged field so that later fields keep their position.
QString FormatComSettings(const TComSettings& d, const TComSettings& s) {
  TStrPrm p;
  if (s.Port != d.Port) p.AddInt(s.Port); else p.Skip();
  if (s.BaudRate != d.BaudRate) p.AddInt(s.BaudRate); else p.Skip();
  // A value beyond the word table is skipped as well, which keeps the index in range; it reads
  // back as the default.
  if (s.Parity != d.Parity && s.Parity <= 2) p.AddText(QLatin1String(ParityWords[s.Parity])); else p.Skip();
  if (s.Handshake != d.Handshake && s.Handshake <= 3)
    p.AddText(QLatin1String(HandshakeWords[s.Handshake]));
  else
    p.Skip();
  if (s.StopBits != d.StopBits) p.AddInt(s.StopBits); else p.Skip();
  if (s.AnswerTimeout != d.AnswerTimeout) p.AddInt(s.AnswerTimeout); else p.Skip();
  if (s.ByteInterval != d.ByteInterval) p.AddInt(s.ByteInterval); else p.Skip();
  // Echo is compared as a yes or no, so 1 and 5 count as equal.
  if ((s.Echo != 0) != (d.Echo != 0)) p.AddInt(s.Echo ? 1 : 0); else p.Skip();
  return p.Text();
}

// Without a set byte interval, the gap is eight character times, held within 1 to 500 ms. At 9600
// baud with one stop bit that is 80000 / 9600 = 8 ms, and the factor 4 makes it 32. The total
// allows 1 ms per byte plus 2000 + 66 = 2066 ms. A zero baud rate is replaced by 9600 to avoid
// dividing by zero.
TComTimeouts ComputeComTimeouts(const TComSettings& s, int fifoFactor) {
  const int baud = static_cast<int>(s.BaudRate ? s.BaudRate : 9600);
  int interval = static_cast<int>(s.ByteInterval);
  if (interval == 0) {
    const int bits = s.StopBits == 2 ? 11 : 10;
    interval = qBound(1, bits * 8000 / baud, 500);
  }
  if (fifoFactor <= 1) fifoFactor = 4;
  TComTimeouts t;
  t.ReadInterval = interval * fifoFactor;
  t.ReadMultiplier = qMax(1, 10000 / baud);
  t.ReadConstant = static_cast<int>(s.AnswerTimeout ? s.AnswerTimeout : 2000) + 640000 / baud;
  t.WriteMultiplier = 1;
  t.WriteConstant = t.ReadConstant;
  return t;
}

// Without a mapping COM3 gives /dev/ttyS2; port 0 shares /dev/ttyS0 with port 1.
QString ComDeviceName(unsigned port) {
  const TIniFile ini(LinkConfigFileName());
  const QString mapped = ini.ReadString(QStringLiteral("ports"), QStringLiteral("COM%1").arg(port), QString());
  if (!mapped.isEmpty()) return mapped;
  return QStringLiteral("/dev/ttyS%1").arg(port == 0 ? 0 : port - 1);
}

// ---- TCom -------------------------------------------------------------------------------------

TCom::TCom(const TComSettings& settings) : FSettings(settings) {}

TCom::~TCom() { TCom::Close(); }

bool TCom::IsOpen() const { return FHandle && FHandle->isOpen(); }

// An open port is just emptied and keeps its configuration. Failure is reported by exception; 0 is
// the sole return value.
int TCom::Open() {
  if (IsOpen()) {
    Purge();
    return 0;
  }
  TCom::Close();
  const QString device = ComDeviceName(FSettings.Port);
  // Closes before throwing, so a failed open leaves no handle behind and the next Open starts
  // afresh.
  auto fail = [&]() {
    TCom::Close();
    // The user knows the COM number; the device shows where it was mapped.
    throw Exception(QStringLiteral("Не могу открыть порт:COM%1 (%2)").arg(FSettings.Port).arg(device));
  };
  FHandle = new QSerialPort;
  FHandle->setPortName(device);
  if (!FHandle->open(QIODevice::ReadWrite)) fail();
  // A pseudo-terminal has no parity and no control lines; it stands in for a real line only in
  // tests and demos. On a real adapter a line that cannot be set (an unpowered optical probe
  // hangs on DTR and RTS) must not pass for a silent meter.
  const bool pty = IsPseudoTerminal(device);
  bool ok = FHandle->setBaudRate(static_cast<qint32>(FSettings.BaudRate)) &&
            FHandle->setDataBits(QSerialPort::Data8) &&
            FHandle->setStopBits(FSettings.StopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
            FHandle->setFlowControl(FSettings.Handshake == 2 ? QSerialPort::HardwareControl
                                                             : QSerialPort::NoFlowControl);
  if (ok && !FHandle->setParity(FSettings.Parity == 1   ? QSerialPort::OddParity
                                : FSettings.Parity == 2 ? QSerialPort::EvenParity
                                                        : QSerialPort::NoParity))
    ok = pty;
  if (!ok) fail();
  // Clearing the error matters after a tolerated refusal: GetModemStatus would take a leftover
  // error for its own failure.
  const auto line = [&](bool set) {
    if (!set && !pty) fail();
    FHandle->clearError();
  };
  line(FHandle->setDataTerminalReady(true));
  FKernelRtsToggle = false;
  // The driver is asked first to switch RTS around each transmission. If it refuses, RTS starts
  // low and Write switches it by hand.
  if (FSettings.Handshake == 3) {
    struct serial_rs485 rs;
    std::memset(&rs, 0, sizeof rs);
    rs.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    FKernelRtsToggle = ::ioctl(static_cast<int>(FHandle->handle()), TIOCSRS485, &rs) == 0;
    if (!FKernelRtsToggle) line(FHandle->setRequestToSend(false));
  } else if (FSettings.Handshake != 2) {
    // Handshakes 0 and 1 keep RTS raised for the whole session; with 2 the driver's flow control
    // owns the line.
    line(FHandle->setRequestToSend(true));
  }
  FHandle->clearError();
  FTimeouts = ComputeComTimeouts(FSettings);
  return 0;
}

void TCom::Close() {
  if (!FHandle) return;
  // The zeroed record switches the driver's RS-485 mode off. This needs the descriptor, so it
  // comes before the close.
  if (FKernelRtsToggle && FHandle->isOpen()) {
    struct serial_rs485 rs;
    std::memset(&rs, 0, sizeof rs);
    ::ioctl(static_cast<int>(FHandle->handle()), TIOCSRS485, &rs);
  }
  FKernelRtsToggle = false;
  FHandle->close();
  delete FHandle;
  FHandle = nullptr;
}

void TCom::Purge() {
  if (!IsOpen()) return;
  FHandle->clear(QSerialPort::AllDirections);
  FHandle->clearError();
}

bool TCom::GetModemStatus(bool& rlsd) {
  rlsd = false;
  if (!IsOpen()) return false;
  // An empty set can mean that all lines are low or that the query failed; the error state tells
  // which.
  const QSerialPort::PinoutSignals pins = FHandle->pinoutSignals();
  const bool ok = FHandle->error() == QSerialPort::NoError;
  FHandle->clearError();
  rlsd = ok && (pins & QSerialPort::DataCarrierDetectSignal);
  return ok;
}

QByteArray TCom::ReadWaiting() {
  if (!IsOpen()) return QByteArray();
  // Moves bytes the kernel already holds into Qt's buffer; the time-out error this may set is then
  // cleared.
  FHandle->waitForReadyRead(0);
  FHandle->clearError();
  return FHandle->readAll();
}

// Compares records, not kinds: a TRS232 and a TRS485 with equal settings match. A null pointer
// gives false.
bool TCom::SameSettings(const TPort* other) const {
  const auto* o = dynamic_cast<const TCom*>(other);
  return o && o->FSettings == FSettings;
}

// Collects up to n bytes and returns how many came, which may be fewer. Reading ends when the
// buffer is full, the gap after the last bytes exceeds ReadInterval, or the total time runs out.
// For 20 bytes at 9600 baud with default settings the total is 20 + 2066 = 2086 ms.
int TCom::ReadRaw(std::uint8_t* buffer, int n, int totalConstant, int firstWithin) {
  const qint64 total = static_cast<qint64>(FTimeouts.ReadMultiplier) * n + totalConstant;
  QElapsedTimer timer;
  timer.start();
  int got = 0;
  qint64 lastByte = 0;
  while (got < n) {
    if (!IsOpen()) break;
    if (FHandle->bytesAvailable() > 0) {
      const qint64 r = FHandle->read(reinterpret_cast<char*>(buffer) + got, n - got);
      if (r > 0) {
        got += static_cast<int>(r);
        lastByte = timer.elapsed();
        continue;
      }
    }
    const qint64 now = timer.elapsed();
    // The gap is checked only after a first byte, so a slow answer is bounded by the total and not
    // by the interval.
    if (got > 0 && now - lastByte > FTimeouts.ReadInterval) break;
    if (now >= total) break;
    if (got == 0 && firstWithin >= 0 && now >= firstWithin) break;
    if (PollCancel()) throw Exception(CancelledText());
    // Tested again because PollCancel has run since; if the port was closed meanwhile, FHandle is
    // null.
    if (IsOpen() && FHandle->bytesAvailable() == 0) {
      // Sleeps on the device for at most 1 ms, so a long wait costs little CPU.
      pollfd p{static_cast<int>(FHandle->handle()), POLLIN, 0};
      const int ready = ::poll(&p, 1, 1);
      if (ready > 0 && (p.revents & POLLIN)) {
        // poll sees the kernel's buffer, while bytesAvailable counts Qt's; without this transfer
        // the loop would never see the bytes.
        FHandle->waitForReadyRead(0);
        FHandle->clearError();
      } else if (ready > 0) {
        QThread::msleep(1);  // hung up or failed: keep the turn at 1 ms
      }
    }
  }
  return got;
}

int TCom::Read(std::uint8_t* buffer, int n, int timeoutMs) {
  if (!IsOpen() || n <= 0) return 0;
  // A longer time-out than the port's own holds for this read only.
  const int constant = timeoutMs > FTimeouts.ReadConstant ? timeoutMs : FTimeouts.ReadConstant;
  return ReadRaw(buffer, n, constant);
}

// Here a time-out shorter than the port's own does count, but just for the first byte. With 300 ms
// against 2066, silence ends the read at 300; once a byte has come, the full total applies.
int TCom::ReadPromptAnswer(std::uint8_t* buffer, int n, int timeoutMs) {
  if (!IsOpen() || n <= 0) return 0;
  const int constant = timeoutMs > FTimeouts.ReadConstant ? timeoutMs : FTimeouts.ReadConstant;
  return ReadRaw(buffer, n, constant, timeoutMs > 0 ? timeoutMs : FTimeouts.ReadConstant);
}

// The limit grows by 1 ms per byte: 100 bytes at 9600 baud with default settings get 2166 ms.
bool TCom::WaitWritten(int n) {
  const qint64 limit = static_cast<qint64>(FTimeouts.WriteMultiplier) * n + FTimeouts.WriteConstant;
  QElapsedTimer timer;
  timer.start();
  while (FHandle->bytesToWrite() > 0 && timer.elapsed() < limit) {
    if (PollCancel()) throw Exception(CancelledText());
    if (!IsOpen()) return false;
    FHandle->waitForBytesWritten(1);
    FHandle->clearError();
  }
  return FHandle->bytesToWrite() == 0;
}

// Returns the number of bytes that left Qt's buffer. With Echo set, a complete write must also
// come back unchanged, or the result is 0.
int TCom::Write(const std::uint8_t* data, int n) {
  if (!IsOpen() || n <= 0) return 0;
  const bool manualRts = FSettings.Handshake == 3 && !FKernelRtsToggle;
  if (manualRts) {
    FHandle->setRequestToSend(true);
    FHandle->clearError();
  }
  const qint64 queued = FHandle->write(reinterpret_cast<const char*>(data), n);
  if (queued < 0) {
    FHandle->clearError();
    return 0;
  }
  WaitWritten(n);
  if (!IsOpen()) return 0;
  // WaitWritten may run out of time, so the count comes from what is still queued: 100 queued with
  // 10 left gives 90.
  const int written = static_cast<int>(queued - FHandle->bytesToWrite());
  if (manualRts) {
    // The driver has no RTS toggle here: wait for the transmitter to run empty before
    // dropping RTS, at most 1 s.
    const int fd = static_cast<int>(FHandle->handle());
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      unsigned int lsr = 0;
      if (::ioctl(fd, TIOCSERGETLSR, &lsr) != 0) {
        ::tcdrain(fd);
        break;
      }
      // An empty Qt buffer does not mean the last character is on the wire. Dropping RTS before
      // the transmitter is empty would cut it off.
      if (lsr & TIOCSER_TEMT) break;
      if (timer.elapsed() >= 1000) {
        // RTS is dropped before the exception, so the line is not left in the sending state.
        FHandle->setRequestToSend(false);
        FHandle->clearError();
        throw Exception(QStringLiteral("Проблемы с COM портом"));
      }
      QThread::msleep(1);
    }
    FHandle->setRequestToSend(false);
    FHandle->clearError();
  }
  // Reading the echo here also keeps it from being taken for the start of the meter's answer.
  if (FSettings.Echo && written == n) {
    std::uint8_t echo[256];
    const int want = qMin(n, 256);
    const int got = ReadRaw(echo, want, FTimeouts.ReadConstant);
    if (got != want || std::memcmp(echo, data, want) != 0) return 0;
  }
  return written;
}

// ---- serial kinds ------------------------------------------------------------------------------

TComSettings TRS232::DefaultSettings() { return TComSettings{}; }
// Bad text raises out of the constructor, so no port object comes to exist.
TRS232::TRS232(const QString& settingsText)
    : TCom(ParseComSettings(DefaultSettings(), settingsText)) {}
// Takes the record as it is, without the checks of ParseComSettings.
TRS232::TRS232(const TComSettings& settings) : TCom(settings) {}
QString TRS232::SettingsText(const TComSettings& s) { return FormatComSettings(DefaultSettings(), s); }

TComSettings TOpto::DefaultSettings() {
  TComSettings s;
  s.BaudRate = 2400;
  s.Parity = 2;
  s.Handshake = 1;
  return s;
}
TOpto::TOpto(const QString& settingsText)
    : TCom(ParseComSettings(DefaultSettings(), settingsText, TComRule::Opto)) {}
QString TOpto::SettingsText(const TComSettings& s) { return FormatComSettings(DefaultSettings(), s); }

// Handshake 3 selects the RTS switching that Open and Write carry out.
TComSettings TRS485::DefaultSettings() {
  TComSettings s;
  s.Handshake = 3;
  return s;
}
TRS485::TRS485(const QString& settingsText)
    : TCom(ParseComSettings(DefaultSettings(), settingsText)) {}
QString TRS485::SettingsText(const TComSettings& s) { return FormatComSettings(DefaultSettings(), s); }

// At 300 baud these give a gap limit of 100 * 4 = 400 ms, 33 ms per byte and a constant of 2000 +
// 2133 = 4133 ms.
TComSettings TPLCModem::DefaultSettings() {
  TComSettings s;
  s.BaudRate = 300;
  s.AnswerTimeout = 2000;
  s.ByteInterval = 100;
  return s;
}
TPLCModem::TPLCModem(const QString& settingsText)
    : TCom(ParseComSettings(DefaultSettings(), settingsText)) {}
QString TPLCModem::SettingsText(const TComSettings& s) {
  return FormatComSettings(DefaultSettings(), s);
}

TComSettings TComWithEcho::DefaultSettings() {
  TComSettings s;
  s.Echo = 1;
  return s;
}
// The Echo rule refuses a handshake other than 0.
TComWithEcho::TComWithEcho(const QString& settingsText)
    : TCom(ParseComSettings(DefaultSettings(), settingsText, TComRule::Echo)) {}

// Fails at opening, whereas Write and Read of this class quietly return 0.
int TUnknownPort::Open() { throw Exception(QStringLiteral("Обращение к несуществующему порту")); }
