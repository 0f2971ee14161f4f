/*
 * Turns meter operations into small request buffers, sends them over one TConnection and hands
 * back pointers to the answer data. Reads, writes and clears all end in Send, which raises a
 * non-zero status as TDeviceException. Writes that need access go through InSession: OpenAccess
 * tries passwords, the writes run, and CloseSession ends it. The last answer and its length are
 * shared state, so a caller must use them before the next request. The password prompts are
 * replaceable functions with plain input boxes as fallback.
 */
#include "device.h"

#include "codepage.h"
#include "config_file.h"
#include "ini_file.h"
#include "meter_commands.h"
#include "prompter.h"
#include "wait_state.h"

#include <QDate>
#include <QTime>

#include <cstring>

// Shared by its users, along with its connection and last answer: a request made between another
// caller's read and its use of the data invalidates that data.
TDevice Device;

namespace {

// A function-local static is built on first use, so a prompt can be installed during static
// initialization too. It is empty until then, which AskPassword tests for.
TPasswordPrompt& PasswordPrompt() {
  static TPasswordPrompt p;
  return p;
}
TNewPasswordPrompt& NewPasswordPrompt() {
  static TNewPasswordPrompt p;
  return p;
}

QString ReadText() { return QStringLiteral("Чтение данных..."); }
QString WriteText() { return QStringLiteral("Запись данных..."); }

// Exactly 8 password bytes in the meter's code page.
QByteArray PasswordBytes(const QString& password) {
  // PadRight fixes the number of characters and resize the number of bytes, which the code page
  // conversion need not keep equal. "12345" becomes "12345" and three spaces.
  QByteArray b = platform::ToAnsi(PadRight(password, 8));
  b.resize(8, ' ');
  return b;
}

}  // namespace

// Some codes also steer the program: 2 makes GetDeviceType answer 100, 3 makes CheckPassword
// return false, and 4 is thrown by OpenAccess when no password was accepted.
QString TDeviceException::CodeText(int code) {
  switch (code) {
    case 0: return QStringLiteral("ОК");
    case 1: return QStringLiteral("Функция недоступна");
    case 2: return QStringLiteral("Параметр недоступен");
    case 3: return QStringLiteral("Аргумент недоступен");
    case 4: return QStringLiteral("Несанкционированный доступ");
    case 5: return QStringLiteral("Блок данных поврежден");
    case 6: return QStringLiteral("Запрашиваемая операция с EEPROM невыполнима");
    case 7: return QStringLiteral("Устройство занято");
    case 8: return QStringLiteral("Ошибка обмена");
    case 100: return QStringLiteral("Ошибка при конфигурировании порта");
    case 101: return QStringLiteral("Ошибка при открытии порта");
    case 102: return QStringLiteral("Ошибка при передаче");
    case 103: return QStringLiteral("Нет связи с прибором");
    case 104: return QStringLiteral("Ошибка CRC в принятом сообщении");
    default: return QStringLiteral("Нераспознанная ошибка");
  }
}

// ---- helpers -----------------------------------------------------------------------------------

TMeterDateTime MeterTimeToBytes(const QDateTime& t) {
  TMeterDateTime m;
  const QDate d = t.date();
  const QTime tm = t.time();
  m.Sec = static_cast<std::uint8_t>(tm.second());
  m.Min = static_cast<std::uint8_t>(tm.minute());
  m.Hour = static_cast<std::uint8_t>(tm.hour());
  m.Day = static_cast<std::uint8_t>(d.day());
  m.Month = static_cast<std::uint8_t>(d.month());
  // One byte holds the offset from 2000, so 2024 is stored as 24 and only 2000 to 2255 survive the
  // cast unchanged.
  m.Year = static_cast<std::uint8_t>(d.year() - 2000);
  return m;
}

QDateTime BytesToMeterTime(TMeterDateTime& t) {
  if (t.Month == 0) t.Month = 1;
  if (t.Day == 0) t.Day = 1;
  // The zero fields are already repaired here, so an all-zero record gives 1 January 2000,
  // 00:00:00. 31 February is still invalid and falls back to the same date, but keeps its time of
  // day.
  QDate date(t.Year + 2000, t.Month, t.Day);
  if (!date.isValid()) date = QDate(2000, 1, 1);
  const QTime time(t.Hour, t.Min, t.Sec);
  return QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

TMeterDateTime CopyMeterTime(const TMeterDateTime& t) { return t; }

void ShowError(const QString& text) {
  platform::MessageBox(QStringLiteral("Ошибка"), text,
                       platform::MB_ICONWARNING | platform::MB_SYSTEMMODAL);
}

void ShowWarning(const QString& text) {
  platform::MessageBox(QStringLiteral("Предупреждение"), text,
                       platform::MB_ICONWARNING | platform::MB_SYSTEMMODAL);
}

QString PadRight(const QString& text, int n) {
  // leftJustified alone would not shorten a longer text, hence the separate cut; the result has
  // exactly n characters for any n from 0 up.
  return text.size() >= n ? text.left(n) : text.leftJustified(n, QLatin1Char(' '));
}

std::uint8_t Crc8(const std::uint8_t* data, int count) {
  std::uint8_t crc = 0;
  for (int i = 0; i < count; ++i) {
    crc ^= data[i];
    // Works from the low bit up, with 0x8C as the bit-reversed polynomial 0x31. The single byte
    // 0x01 runs through 8C, 46, 23, 9D, C2, 61, BC and ends as 5E. No data gives 0.
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : static_cast<std::uint8_t>(crc >> 1);
  }
  return crc;
}

QString DefaultMeterPassword() {
  const TIniFile ini(LinkConfigFileName());
  return ini.ReadString(QStringLiteral("common"), QStringLiteral("DefaultMeterPassword"),
                        QStringLiteral("47158263"));
}

TWait::TWait(int showAfterMs) : FWindow(platform::CreateWaitForm(showAfterMs)) {}
// Only its own window: one that other code put up is that code's to take down.
TWait::~TWait() {
  // FWindow is null when another window was already up. The comparison also covers a WaitForm that
  // was taken down or replaced meanwhile.
  if (FWindow && WaitForm == FWindow) platform::DestroyWaitForm();
}

// Installing an empty function brings the plain input box back.
void SetPasswordPrompt(TPasswordPrompt prompt) { PasswordPrompt() = std::move(prompt); }

bool AskPassword(const QString& prompt, QString& password) {
  if (PasswordPrompt()) return PasswordPrompt()(prompt, password);
  return platform::InputQuery(QStringLiteral("Пароль"), prompt, password);
}

void SetNewPasswordPrompt(TNewPasswordPrompt prompt) { NewPasswordPrompt() = std::move(prompt); }

bool AskNewPassword(QString& password, int& level) {
  if (NewPasswordPrompt()) return NewPasswordPrompt()(password, level);
  // The plain box cannot ask for a level, so it means the main password.
  level = 0;
  return platform::InputQuery(QStringLiteral("Изменение пароля электросчетчика"),
                              QStringLiteral("Новый пароль:"), password);
}

// ---- TDevice -----------------------------------------------------------------------------------

TDevice::TDevice() : FConnection(new TConnection) {}
TDevice::~TDevice() { delete FConnection; }

// The first byte of `data` is a slot the callers leave 0, and `length` counts it. Failures of the
// link itself come out of Exchange as its own exceptions, not as a status.
std::uint8_t* TDevice::Send(std::uint8_t* data, int length, int timeout, const QString& waitText) {
  if (WaitForm) WaitForm->FStatusText = waitText;
  TMeterRequest r;
  r.Data = data;
  r.Length = static_cast<std::uint8_t>(length);
  r.Timeout = timeout;
  const std::uint8_t status = FConnection->Exchange(r);
  if (status != 0) throw TDeviceException(status);
  // Skips the head of the answer and its status, so index 0 is the first data byte for every
  // caller.
  return r.Answer + 4;
}

// This form has a fixed size: arguments a command does not use are still sent, as zeros.
// RequestShort is the four-byte form.
std::uint8_t* TDevice::Request(std::uint8_t command, std::uint8_t param, std::uint8_t a,
                               std::uint8_t b, std::uint8_t c, int timeout) {
  std::uint8_t req[6] = {0, command, param, a, b, c};
  return Send(req, 6, timeout, ReadText());
}

std::uint8_t* TDevice::ReadParam(std::uint8_t param, int timeout) {
  return Request(meter::CmdRead, param, 0, 0, 0, timeout);
}

std::uint8_t* TDevice::ReadParamCmd4(std::uint8_t param, int timeout) {
  return Request(meter::CmdReadStatus, param, 0, 0, 0, timeout);
}

std::uint8_t* TDevice::ReadParamEx(std::uint8_t param, std::uint8_t a, std::uint8_t b,
                                   std::uint8_t c, int timeout) {
  return Request(meter::CmdRead, param, a, b, c, timeout);
}

std::uint8_t* TDevice::RequestShort(std::uint8_t command, std::uint8_t param, std::uint8_t a,
                                    int timeout) {
  std::uint8_t req[4] = {0, command, param, a};
  return Send(req, 4, timeout, ReadText());
}

std::uint8_t* TDevice::Write(std::uint8_t command, std::uint8_t param, std::uint8_t subIndex,
                             const void* data, std::uint8_t n, int timeout) {
  // The request's length byte counts the slot and three head bytes too.
  if (n > 251) throw Exception(LinkErrorText(LINK_TRANSMIT_ERROR));
  std::uint8_t req[256] = {0, command, param, subIndex};
  if (n && data) std::memcpy(req + 4, data, n);
  return Send(req, 4 + n, timeout, WriteText());
}

std::uint8_t* TDevice::WriteParam(std::uint8_t param, const void* data, std::uint8_t n, int timeout) {
  return Write(meter::CmdWrite, param, 0, data, n, timeout);
}

std::uint8_t* TDevice::WriteParamEx(std::uint8_t param, std::uint8_t subIndex, const void* data,
                                    std::uint8_t n, int timeout) {
  return Write(meter::CmdWrite, param, subIndex, data, n, timeout);
}

std::uint8_t* TDevice::Clear(std::uint8_t what, const QString& waitText, int timeout,
                             std::uint8_t argument) {
  // The flag lives on the connection, so it must be set before Send starts the exchange.
  SkipEchoCheck();
  std::uint8_t req[4] = {0, meter::CmdClear, what, argument};
  return Send(req, 4, timeout, waitText);
}

int TDevice::AnswerDataLength() const { return FConnection->LastDataLength(); }

QString ShortAnswerText(int param, int got, int need) {
  return QStringLiteral("Короткий ответ счетчика на запрос параметра %1: получено байт %2, ожидалось %3")
      .arg(param)
      .arg(got)
      .arg(need);
}

// Call this right after the read it checks and before touching the data, because the count belongs
// to the last answer only.
void TDevice::RequireAnswerLength(int need, int param) const {
  const int got = AnswerDataLength();
  if (got < need) throw Exception(ShortAnswerText(param, got, need));
}

int TDevice::Connect(const QString& connectionString) { return FConnection->Open(connectionString); }

void TDevice::Disconnect() {
  if (WaitForm) WaitForm->FStatusText = QStringLiteral("Разрыв связи...");
  FConnection->ClosePort();
}

bool TDevice::CheckPassword(int level, const QString& password) {
  const QByteArray bytes = PasswordBytes(password);
  try {
    Write(meter::CmdCheckPassword, 0, static_cast<std::uint8_t>(level), bytes.constData(), 8, 0);
    return true;
  } catch (const TDeviceException& e) {
    // Only code 3 means a wrong password and lets OpenAccess try the next one. Other statuses and
    // link failures pass through and stop the attempts.
    if (e.Code == 3) return false;
    throw;
  }
}

// Bits 1 and 2 try the default password at level 0 and level 1; bits 4 and 8 try a typed one at
// those levels. 0x80 only affects the prompt wording, and only together with 8. So 5 tries the
// default main password and then asks for it, while 0 returns without a request.
void TDevice::OpenAccess(std::uint8_t flags) {
  if (flags == 0) return;
  if ((flags & 1) && CheckPassword(0, DefaultMeterPassword())) return;
  if ((flags & 2) && CheckPassword(1, DefaultMeterPassword())) return;
  if (flags & 0x0C) {
    QString prompt = QStringLiteral("Введите основной пароль");
    if (flags & 8)
      prompt = (flags & 0x80) ? QStringLiteral("Введите дополнительный пароль")
                              : QStringLiteral("Введите основной или дополнительный пароль");
    // Asks again after each refusal until a password fits or the user cancels. Cancel leads to
    // code 4 below, which RunInSession reads as no access opened, so no session end is sent.
    for (;;) {
      QString typed;
      if (!AskPassword(prompt, typed)) break;
      const QString password = PadRight(typed, 8);
      if ((flags & 4) && CheckPassword(0, password)) return;
      if ((flags & 8) && CheckPassword(1, password)) return;
    }
  }
  throw TDeviceException(4);
}

void TDevice::CloseSession() {
  SkipEchoCheck();
  Write(meter::CmdEndSession, 0, 0, nullptr, 0, 0);
}

void TDevice::InSession(std::uint8_t flags, const std::function<void()>& writes) {
  RunInSession(*this, flags, writes);
}

void TDevice::ChangePassword(const QString& text) {
  QString password;
  int level = 0;
  if (text.isEmpty()) {
    if (!AskNewPassword(password, level)) return;
    // An installed prompt may return any number; only 1 selects the additional password.
    level = level == 1 ? 1 : 0;
  } else {
    password = text;
  }
  const QByteArray bytes = PasswordBytes(password);
  // Each password is changed under access at its own level: 138 is 128 + 8 + 2 for level 1, 133 is
  // 128 + 4 + 1 for level 0. The captured references stay valid because InSession runs the
  // function before it returns.
  InSession(level == 1 ? 138 : 133, [&] {
    WriteParamEx(meter::PrmPasswords, static_cast<std::uint8_t>(level), bytes.constData(), 8, 0);
  });
}

void TDevice::ClearAll() {
  // All six clears share one session. A failure skips the remaining ones, and what was cleared
  // before it stays cleared. The timeouts differ by step, from 5000 to 50000.
  InSession(5, [this] {
    Clear(1, QStringLiteral("Обнуление суммарной энергии"), 5000, 0);
    Clear(4, QStringLiteral("Обнуление годовых приращений"), 5000, 0);
    Clear(3, QStringLiteral("Обнуление месячных приращений"), 5000, 0);
    Clear(2, QStringLiteral("Обнуление суточных приращений"), 15000, 0);
    Clear(36, QStringLiteral("Обнуление срезов"), 50000, 0);
    Clear(7, QStringLiteral("Обнуление месячных максимумов"), 10000, 0);
  });
}

void TDevice::SkipEchoCheck() { FConnection->FSkipEcho = true; }

int TDevice::GetDeviceType() {
  try {
    const std::uint8_t* d = ReadParam(meter::PrmMeterKind);
    if (AnswerDataLength() < 2) return 100;
    // Low byte first: the bytes 02 01 form 0x102 and give type 2. The value 100 stands for an
    // unlisted kind, an answer under two bytes or status 2; other errors reach the caller.
    switch (d[0] | d[1] << 8) {
      case 3: return 5;
      case 0x101: return 1;
      case 0x102: return 2;
      case 0x103: return 3;
      case 0x104: return 4;
      default: return 100;
    }
  } catch (const TDeviceException& e) {
    if (e.Code == 2) return 100;
    throw;
  }
}

int TDevice::GetVersion() {
  const std::uint8_t* d = ReadParam(meter::PrmVersion);
  const int n = qMin(4, AnswerDataLength());
  int v = 0;
  for (int i = 0; i < n; ++i)
    if (d[i] >= '0' && d[i] <= '9') v = v * 10 + (d[i] - '0');
  return v;
}

std::uint8_t TDevice::GetSerialCrc8() {
  const std::uint8_t* d = ReadParam(meter::PrmSerial);
  // Must precede Crc8, which reads ten bytes whatever the answer held.
  RequireAnswerLength(10, meter::PrmSerial);
  return Crc8(d, 10);
}

void TDevice::GetStatistics(TExchangeStatistics& s) const { FConnection->GetStatistics(s); }
void TDevice::ResetStatistics() { FConnection->ResetStatistics(); }
int TDevice::GetMaxFrameSize() const { return FConnection->GetMaxFrameSize(); }

int TDevice::GetNetAddress(const QString& connectionString) const {
  return TConnection::GetAddressOf(connectionString);
}

QString TDevice::SetNetAddress(const QString& connectionString, int address) const {
  return TConnection::SetAddressIn(connectionString, address);
}

// Differs from AddConnection only in the dialog caption; the edited string is returned, and the
// open connection is not switched to it here.
QString TDevice::EditConnection(const QString& connectionString) {
  return TConnection::EditDialog(QStringLiteral("Редактирование текущего подключения"), connectionString);
}

QString TDevice::AddConnection(const QString& connectionString) {
  return TConnection::EditDialog(QStringLiteral("Добавление нового подключения"), connectionString);
}
