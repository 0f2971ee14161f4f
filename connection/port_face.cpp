#include "port_face.h"

#include "environment.h"
#include "line_hold.h"
#include "wait_state.h"

void TStrPrm::AddInt(qint64 v) { AddText(QString::number(v)); }

void TStrPrm::AddText(const QString& s) {
  FText += QString(FPending, QLatin1Char(','));
  FText += s;
  FPending = 1;
}

int TStrPrm::ReadToken(QString& out) {
  if (FText.isEmpty()) return -1;
  const qsizetype comma = FText.indexOf(QLatin1Char(','));
  QString token;
  if (comma < 0) {
    token = FText;
    FText.clear();
  } else {
    token = FText.left(comma);
    FText.remove(0, comma + 1);
  }
  if (!token.isEmpty()) out = token;
  return static_cast<int>(token.size());
}

namespace {
// StrToInt: optional sign, decimal digits, surrounding blanks; anything else is no number.
bool ToNumber(const QString& token, qint64& v) {
  bool ok = false;
  v = token.trimmed().toLongLong(&ok, 10);
  return ok;
}
}  // namespace

int TStrPrm::ReadU32(std::uint32_t& v) {
  QString token;
  const int len = ReadToken(token);
  qint64 x;
  if (len > 0 && ToNumber(token, x)) v = static_cast<std::uint32_t>(x);
  return len;
}

int TStrPrm::ReadByte(std::uint8_t& v) {
  QString token;
  const int len = ReadToken(token);
  qint64 x;
  if (len > 0 && ToNumber(token, x)) {
    if (x < 0 || x > 255)
      FOutOfRange = true;
    else
      v = static_cast<std::uint8_t>(x);
  }
  return len;
}

int TStrPrm::ReadInt(int& v) {
  QString token;
  const int len = ReadToken(token);
  qint64 x;
  if (len > 0 && ToNumber(token, x)) v = static_cast<int>(x);
  return len;
}

int TStrPrm::ReadBool(bool& b) {
  int v = 1;
  const int len = ReadInt(v);
  b = v != 0;
  return len;
}

namespace {
// Closing steps running now; while any runs, Cancel is left for the operation to see after.
int HeldDepth = 0;
}  // namespace

bool PollCancel() {
  // Nothing the user does runs inside the wait of a line user: its wait window, when shown, is
  // modal and the one window that takes input; without one (a poll tick, an identity read, a
  // monitor) input stays queued until the line is free.
  if (TLineHold::Taken() && !(WaitForm && WaitForm->TakesInput()))
    platform::ProcessMessagesButInput();
  else
    platform::ProcessMessages();
  return HeldDepth == 0 && WaitForm && WaitForm->FCancelled;
}

TCancelHeld::TCancelHeld() { ++HeldDepth; }

TCancelHeld::~TCancelHeld() { --HeldDepth; }

QString CancelledText() { return QStringLiteral("Обмен прерван пользователем !"); }
