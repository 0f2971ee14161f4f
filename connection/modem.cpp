#include "modem.h"

#include "clock.h"
#include "codepage.h"
#include "exception.h"
#include "wait_state.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstring>

namespace {

const TModemPrm Defaults;

QString NoModem() { return QStringLiteral("Нет связи с модемом"); }

// The modem reports a lost call with its result code "NO CARRIER" among the bytes read.
bool HasNoCarrier(const std::uint8_t* bytes, int n) {
  static const char code[] = "NO CARRIER";
  const int len = sizeof code - 1;
  for (int i = 0; i + len <= n; ++i)
    if (std::memcmp(bytes + i, code, len) == 0) return true;
  return false;
}

void SetStatus(const QString& text) {
  if (WaitForm) WaitForm->FStatusText = text;
}

// A number field: empty keeps the value; a non-number keeps it too; a number that does not fit
// the field is refused rather than cut to its low byte.
template <class T>
void ReadNumber(TStrPrm& p, T& v, qint64 low, qint64 high) {
  QString token;
  if (p.ReadToken(token) <= 0) return;
  bool ok = false;
  const qint64 x = token.trimmed().toLongLong(&ok, 10);
  if (!ok) return;
  if (x < low || x > high) throw Exception(ModemSettingsErrorText());
  v = static_cast<T>(x);
}

}  // namespace

QString ModemSettingsErrorText() { return QStringLiteral("Ошибка задания параметров модема"); }

TModemPrm ParseModemPrm(const QString& text) {
  TModemPrm prm = Defaults;
  TStrPrm p(text);
  p.ReadToken(prm.Phone);
  ReadNumber(p, prm.Port, 0, 255);
  p.ReadToken(prm.InitString);
  ReadNumber(p, prm.ConnectWait, 0, 255);
  ReadNumber(p, prm.IdleDisconnect, 0, 255);
  ReadNumber(p, prm.BaudRate, 0, 0xFFFFFFFFLL);
  p.ReadBool(prm.UseRLSD);
  if (prm.Port == 0 || prm.BaudRate < 100 || prm.BaudRate > 38400) throw Exception(ModemSettingsErrorText());
  return prm;
}

QString FormatModemPrm(const TModemPrm& s) {
  TStrPrm p;
  const TModemPrm& d = Defaults;
  if (s.Phone != d.Phone) p.AddText(s.Phone); else p.Skip();
  if (s.Port != d.Port) p.AddInt(s.Port); else p.Skip();
  if (s.InitString != d.InitString) p.AddText(s.InitString); else p.Skip();
  if (s.ConnectWait != d.ConnectWait) p.AddInt(s.ConnectWait); else p.Skip();
  if (s.IdleDisconnect != d.IdleDisconnect) p.AddInt(s.IdleDisconnect); else p.Skip();
  if (s.BaudRate != d.BaudRate) p.AddInt(s.BaudRate); else p.Skip();
  if (s.UseRLSD != d.UseRLSD) p.AddInt(s.UseRLSD ? 1 : 0); else p.Skip();
  return p.Text();
}

TModem::TModem(const QString& settingsText) : FPrm(ParseModemPrm(settingsText)) {
  std::memset(FReply, 0, sizeof FReply);
  TComSettings s;
  s.Port = FPrm.Port;
  s.BaudRate = FPrm.BaudRate;
  s.AnswerTimeout = 5000;
  s.ByteInterval = 12;
  FPort = new TRS232(s);
}

TModem::~TModem() {
  try {
    Close();
  } catch (...) {
  }
  delete FPort;
}

bool TModem::CarrierDetect(bool& rlsd) { return FPort->GetModemStatus(rlsd); }

bool TModem::CallUp() {
  if (FPrm.UseRLSD) {
    bool rlsd = false;
    // A line without modem status lines (a pseudo-terminal, some adapters) cannot tell:
    // the program's own state stands in for it.
    if (CarrierDetect(rlsd)) return rlsd;
  }
  return FState == 2;
}

QString TModem::Talk(const QString& command, int timeoutMs) {
  const QString sent = command.trimmed();
  if (!command.isEmpty()) {
    const QByteArray out = platform::ToAnsi(QStringLiteral("AT") + sent + QLatin1Char('\r'));
    const int n = static_cast<int>(out.size());
    if (FPort->Write(reinterpret_cast<const std::uint8_t*>(out.constData()), n) != n) throw Exception(NoModem());
  }
  bool echoSkipped = command.isEmpty();
  for (;;) {
    const int n = FPort->Read(FReply, sizeof FReply, timeoutMs);
    if (n <= 0) throw Exception(NoModem());
    const QString reply =
        platform::FromAnsi(QByteArrayView(reinterpret_cast<const char*>(FReply), n)).trimmed();
    // The modem's echo of the command line comes back once before its answer.
    if (!echoSkipped && (reply == sent || reply == QStringLiteral("AT") + sent)) {
      echoSkipped = true;
      continue;
    }
    platform::Sleep(300);
    return reply;
  }
}

void TModem::SetCommand(const QString& command, int seconds) {
  const QString reply = Talk(command, seconds * 1000);
  if (!reply.contains(QStringLiteral("OK")) && reply != QStringLiteral("0"))
    throw Exception(QStringLiteral("Ошибка в строке запроса к модему: ") + command);
}

bool TModem::DialReply(const QString& reply) {
  if (reply.contains(QStringLiteral("CONNECT"))) return true;
  if (reply.contains(QStringLiteral("RINGING"))) return false;
  if (reply.contains(QStringLiteral("NO CARRIER"))) throw Exception(QStringLiteral("Нет связи с удаленным модемом"));
  if (reply.contains(QStringLiteral("BUSY"))) throw Exception(QStringLiteral("Телефонная линия занята"));
  if (reply.contains(QStringLiteral("NO DIAL TONE")))
    throw Exception(QStringLiteral("Модем не подключен к телефонной линии"));
  if (reply.contains(QStringLiteral("ERROR"))) throw Exception(QStringLiteral("Ошибка при наборе номера абонента"));
  return false;
}

int TModem::Open() {
  // Without a carrier-detect line only the modem's own "NO CARRIER", still waiting on the port,
  // tells that the far end dropped a held call; opening the port would purge it unseen.
  bool rlsd = false;
  if (!FPrm.UseRLSD || !CarrierDetect(rlsd)) CheckDroppedWhileIdle();
  FPort->Open();
  if (!CallUp()) {
    bool dialled = false;  // the dial command went out
    try {
      const int wait = FPrm.ConnectWait;
      if (FState == 0) {
        SetStatus(QStringLiteral("Инициализация модема..."));
        SetCommand(FPrm.InitString + QStringLiteral("E1S7=") + QString::number(wait), 5);
      }
      QString shown = FPrm.Phone;
      if (shown.startsWith(QLatin1Char('P')) || shown.startsWith(QLatin1Char('T'))) shown[0] = QLatin1Char(' ');
      SetStatus(QStringLiteral("Ожидание соединения с ") + shown);
      const QDateTime start = platform::Now();
      dialled = true;
      bool connected = DialReply(Talk(QStringLiteral("D") + FPrm.Phone, wait * 1000));
      for (int i = 0; !connected && i < 10; ++i) {
        const qint64 left = wait - start.secsTo(platform::Now());
        connected = DialReply(Talk(QString(), static_cast<int>(qMax<qint64>(1, left)) * 1000));
      }
    } catch (...) {
      // The modem may still be dialling, or connect after all: nobody would count such a call
      // down, and the next Open would talk into it.
      if (dialled) {
        try {
          HangUp();
        } catch (...) {
          // The dial's own failure is the one to pass on.
        }
      }
      FPort->Close();
      if (dialled) FState = 1;
      throw;
    }
  }
  FState = 2;
  return FPrm.IdleDisconnect;
}

void TModem::HangUp() {
  // Once begun, the hang-up runs to its end whatever Cancel does: cut short, it would leave the
  // call up while the program counts it down.
  const TCancelHeld held;
  FPort->Purge();
  platform::Sleep(1000);  // the modem's guard time before the escape
  static const std::uint8_t escape[] = {'+', '+', '+'};
  FPort->Write(escape, 3);
  try {
    AwaitEscapeAnswer(5000);
  } catch (const Exception&) {
  }
  try {
    Talk(QStringLiteral("H"), 5000);
  } catch (const Exception&) {
  }
}

void TModem::AwaitEscapeAnswer(int timeoutMs) {
  // The modem answers only after the guard time that follows the escape. What comes before is
  // no answer to it: a late meter answer, a dial result still on its way. ATH sent then would
  // fall into that guard time and undo the escape.
  QElapsedTimer timer;
  timer.start();
  for (qint64 left = timeoutMs; left > 0; left = timeoutMs - timer.elapsed()) {
    const QString reply = Talk(QString(), static_cast<int>(left));
    if (reply.contains(QStringLiteral("OK")) || reply.contains(QStringLiteral("NO CARRIER"))) return;
    // Echoed back, the escape found the modem taking commands already (after a failed dial).
    if (reply == QStringLiteral("+++")) return;
  }
}

void TModem::Close() {
  if (CallUp()) {
    if (!WaitForm) return;
    try {
      HangUp();
    } catch (...) {
      FPort->Close();
      FState = 1;
      throw;
    }
    FState = 1;
  }
  // A call that is down holds nothing: the port is free for the next user.
  FPort->Close();
  if (FState == 2) FState = 1;
}

int TModem::Write(const std::uint8_t* data, int n) { return FState == 2 ? FPort->Write(data, n) : 0; }

int TModem::Read(std::uint8_t* buffer, int n, int timeoutMs) { return ReadData(buffer, n, timeoutMs, false); }

int TModem::ReadPromptAnswer(std::uint8_t* buffer, int n, int timeoutMs) {
  return ReadData(buffer, n, timeoutMs, true);
}

int TModem::ReadData(std::uint8_t* buffer, int n, int timeoutMs, bool prompt) {
  if (FState != 2) return 0;
  const int got = prompt ? FPort->ReadPromptAnswer(buffer, n, timeoutMs) : FPort->Read(buffer, n, timeoutMs);
  if (HasNoCarrier(buffer, got)) CallDropped();
  return got;
}

void TModem::CheckDroppedWhileIdle() {
  if (FState != 2) return;
  const QByteArray waiting = FPort->ReadWaiting();
  if (HasNoCarrier(reinterpret_cast<const std::uint8_t*>(waiting.constData()), static_cast<int>(waiting.size())))
    CallDropped();
}

void TModem::CallDropped() {
  FState = 1;
  throw TLinkFailure(QStringLiteral("Удаленный модем разорвал соединение"));
}

void TModem::Purge() {
  // A drop between two exchanges: the next frame would go to a modem taking commands.
  CheckDroppedWhileIdle();
  FPort->Purge();
}

bool TModem::SameSettings(const TPort* other) const {
  const auto* o = dynamic_cast<const TModem*>(other);
  return o && o->FPrm == FPrm;
}

TPort* CreateModemPort(const QString& settingsText) { return new TModem(settingsText); }
