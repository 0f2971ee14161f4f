/*
 * Converts GSM module settings between the form the program holds and the bytes exchanged with the
 * module, and turns status bytes into monitor texts and panel colours. Strings travel in fixed
 * zero-padded slots, which is also the form the password scrambling takes. A send profile is 28
 * bytes seen as seven words, and the row table maps each grid cell to one bit of one word. Version
 * gates decide which settings are range-checked, and a time gate sets how many timeout words are
 * corrected and filled. Nothing is remembered between calls; the shared data are constant tables.
 */
#include "gsm_core.h"

#include "codepage.h"
#include "exception.h"

#include <cstring>
#include <map>

// The scrambling's constants are build settings (modules/CMakeLists.txt); the module firmware
// must be built with the same ones.
#if !defined(VELMAR_GSM_SCRAMBLE_MULTIPLIER) || !defined(VELMAR_GSM_SCRAMBLE_SMTP_START) || \
    !defined(VELMAR_GSM_SCRAMBLE_APN_START)
#error "the GSM password scrambling constants come from modules/CMakeLists.txt"
#endif

namespace gsm {

// The limit counts bytes after the ANSI conversion, not characters, and longer text is cut
// silently. The slot starts zeroed, so whatever the text does not fill stays zero. maxBytes must
// not be negative, because the count becomes a size_t for the copy.
TTextSlot TextToSlot(const QString& text, int maxBytes) {
  TTextSlot slot{};
  const QByteArray bytes = platform::ToAnsi(text);
  const int n = std::min<int>({int(bytes.size()), maxBytes, TextMax});
  std::memcpy(slot.data(), bytes.constData(), size_t(n));
  return slot;
}

// Reads up to the first zero byte; a slot without one is taken whole, so the search never runs
// past SlotSize.
QString SlotText(const TTextSlot& slot) {
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(slot.data(), 0, slot.size()));
  const int n = end ? int(end - slot.data()) : SlotSize;
  return platform::FromAnsi(QByteArrayView(slot.data(), n));
}

// data must hold at least min(taken, SlotSize) bytes. The zero written at nulAt makes SlotText
// stop there even if the answer carried other bytes after it; a nulAt of SlotSize or more leaves
// the slot as received. Neither number may be negative.
TTextSlot SlotFromAnswer(const std::uint8_t* data, int taken, int nulAt) {
  TTextSlot slot{};
  std::memcpy(slot.data(), data, size_t(std::min(taken, SlotSize)));
  if (nulAt < SlotSize) slot[size_t(nulAt)] = 0;
  return slot;
}

// Reads 28 bytes, low byte first: 01 02 00 00 gives 0x00000201. Each byte is widened to 32
// unsigned bits before shifting, since a plain byte would be promoted to signed int and the shift
// by 24 could reach its sign bit.
TSendProfile TSendProfile::FromBytes(const std::uint8_t* d) {
  TSendProfile p;
  for (int w = 0; w < 7; ++w)
    p.Words[w] = std::uint32_t(d[4 * w]) | std::uint32_t(d[4 * w + 1]) << 8 | std::uint32_t(d[4 * w + 2]) << 16 |
                 std::uint32_t(d[4 * w + 3]) << 24;
  return p;
}

// The inverse of FromBytes: byte b of a word is the word shifted right by 8*b and cut to eight
// bits, so a round trip returns the same 28 bytes.
std::array<std::uint8_t, TSendProfile::Size> TSendProfile::ToBytes() const {
  std::array<std::uint8_t, Size> out{};
  for (int w = 0; w < 7; ++w)
    for (int b = 0; b < 4; ++b) out[size_t(4 * w + b)] = std::uint8_t(Words[w] >> (8 * b));
  return out;
}

// Kind 5 opens all three gates whatever its version. For other kinds the thresholds rise, so
// Restart implies Time and Time implies Services; version 358, for example, has Services and Time
// but not Restart.
TGsmGates TGsmGates::For(int version, int kind) {
  TGsmGates g;
  g.Services = version >= 351 || kind == 5;
  g.Time = version >= 357 || kind == 5;
  g.Restart = version >= 360 || kind == 5;
  return g;
}

// Raises too-small values in place and never lowers one. Indices follow the field names in
// CheckRanges: 0 is the error retry, 1 no exchange, 2 restart, 5 and 6 the lower and upper clock
// difference.
void CorrectTimeouts(std::array<int, 8>& w, bool timeGate) {
  if (timeGate) {
    // The lower limit is raised first so that the upper one is compared with the corrected value:
    // 0 and 0 become 1 and 1.
    if (w[5] == 0) w[5] = 1;
    if (w[6] < w[5]) w[6] = w[5];
  }
  if (w[0] < 60) w[0] = 60;
  // Zero is kept as a value of its own; only 1 to 9 are raised to 10.
  for (int i : {1, 2})
    if (w[i] != 0 && w[i] < 10) w[i] = 10;
}

// Without the time gate only the first four words are filled and the others keep the record's
// initial values; w[7] is not copied in either case. The cast keeps the low 16 bits, so values
// must already lie in 0..65535, as CheckRanges demands: 65536 would become 0.
extmod::TModuleTimeouts TimeoutsRecord(const std::array<int, 8>& w, bool timeGate) {
  extmod::TModuleTimeouts t;
  const int used = timeGate ? 7 : 4;
  for (int i = 0; i < used; ++i) t.Words[size_t(i)] = std::uint16_t(w[size_t(i)]);
  return t;
}

namespace {

// Both limits are allowed values. The exception text carries the field's label, the value and the
// limits.
void CheckRange(int value, int low, int high, const char* field) {
  if (value < low || value > high)
    throw Exception(QStringLiteral("Недопустимое значение поля \"%1\": %2 (допустимо от %3 до %4)")
                        .arg(QString::fromUtf8(field))
                        .arg(value)
                        .arg(low)
                        .arg(high));
}

}  // namespace

// Stops at the first bad field, because CheckRange throws. Fields behind a closed gate are not
// checked, so a bad value there does not raise an error.
void CheckRanges(const TGsmModel& m, const TGsmGates& gates) {
  CheckRange(m.FSmtpPort, 0, 65535, "Порт SMTP-сервера");
  if (gates.Services) {
    CheckRange(m.FServerPort, 0, 65535, "Порт TCP-сервера");
    const char* names[] = {"Таймаут повтора по ошибке", "Таймаут отсутствия обмена", "Таймаут перезапуска",
                           "Таймаут проверки SMS"};
    for (int i = 0; i < 4; ++i) CheckRange(m.FTimeouts[size_t(i)], 0, 65535, names[i]);
  }
  if (gates.Time) {
    const char* names[] = {"Таймаут синхронизации", "Корректировать часы, если разница во времени больше",
                           "с  и меньше"};
    // These are timeout words 4 to 6; words 0 to 3 belong to the services gate above.
    for (int i = 0; i < 3; ++i) CheckRange(m.FTimeouts[size_t(4 + i)], 0, 65535, names[i]);
    CheckRange(m.FNtpPort, 0, 65535, "Порт NTP");
    CheckRange(m.FUtcOffset, -128, 127, "UTC");
  }
}

// Zero counts as positive and shows as "+0"; a negative number brings its own sign.
QString UtcText(int offset) { return offset >= 0 ? QStringLiteral("+%1").arg(offset) : QString::number(offset); }

// Empty text, trailing letters as in "12a" and numbers too large for int all give the fallback.
// Negative numbers pass, so the result still needs a range check.
int NumberOr(const QString& text, int fallback) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : fallback;
}

// Each of the 80 bytes is XORed with a serial character and a byte that depends on its position,
// so the same XOR restores it. The 81st byte stays zero from the initialisation.
std::array<std::uint8_t, 81> ScramblePassword(const TTextSlot& password, const QByteArray& serialText,
                                              TPasswordKind kind) {
  const unsigned start =
      kind == TPasswordKind::Smtp ? VELMAR_GSM_SCRAMBLE_SMTP_START : VELMAR_GSM_SCRAMBLE_APN_START;
  std::array<std::uint8_t, 81> out{};
  for (unsigned i = 0; i < 80; ++i) {
    // The key repeats every 8 places, not every serial length. With a six-character serial, places
    // 6, 7, 14, 15 and so on use 0; characters beyond the eighth are ignored.
    const std::uint8_t key = i % 8 < unsigned(serialText.size()) ? std::uint8_t(serialText[int(i % 8)]) : 0;
    const std::uint8_t position = std::uint8_t((VELMAR_GSM_SCRAMBLE_MULTIPLIER * i + start) & 0xFF);
    out[i] = std::uint8_t(password[i] ^ key ^ position);
  }
  return out;
}

// ---- profile rows

namespace {
constexpr std::uint8_t E = 1 << ColEvent;
// Bits 2 to 7. Bit n of a row's mask stands for grid column n.
constexpr std::uint8_t Periods = 0xFC;  // interval .. year
constexpr std::uint8_t I = 1 << ColInterval, D = 1 << ColDay, M = 1 << ColMonth, Y = 1 << ColYear;
constexpr std::uint8_t A = AlwaysSelected;
}  // namespace

// Each row holds its caption, the mask of columns it offers and its bit number within those
// columns' words. A bit number may repeat only where the columns differ: bit 10 is the user ID in
// the event word and the daily increment in the day word. Rows with an empty mask are section
// titles, and their bit number means nothing.
const TProfileRow ProfileRows[] = {
    {"   Конфигурация", 0, 0},
    {"Тип", E, A},
    {"Заводской номер", E, A},
    {"Версия ПО", E, 19},
    {"ID пользователя", E, 10},
    {"Сетевой адрес", E, 11},
    {"Коэффициенты трансформации U,I", E, 12},
    {"   Текущие значения", 0, 0},
    {"Дата и время", E, A},
    {"   Мгновенные значения", 0, 0},
    {"Напряжение", Periods, 0},
    {"Ток", Periods, 1},
    {"Активная мощность", Periods, 2},
    {"Реактивная мощность", Periods, 3},
    {"Коэффициент мощности", Periods, 4},
    {"Частота", Periods, 5},
    {"   Мощность (P+,P-,Q+,Q-)", 0, 0},
    {"За тарифный период", I, 6},
    {"Максимальная усредненная", E, 14},
    {"   Энергия (E+,E-,R+,R-)", 0, 0},
    {"Всего от сброса", Periods, 7},
    {"На начало суток", D, 17},
    {"На начало месяца", M, 16},
    {"На начало года", Y, 15},
    {"Приращение за сутки", D, 10},
    {"Приращение за месяц", M, 9},
    {"Приращение за год", Y, 8},
    {"Срез за тарифный период", I, 11},
    {"   Потери (I2,U2)", 0, 0},
    {"Приращение за сутки", D, 14},
    {"Приращение за месяц", M, 13},
    {"Приращение за год", Y, 12},
    {"   Архив", 0, 0},
    {"Состояния сети", E, 15},
    {"Ошибок", E, 16},
    {"Внешних воздействий", E, 17},
    {"Мониторинга", E, 18},
    {"   Выбор направлений", 0, 0},
    {"P+, E+", E, 24},
    {"P-, E-", E, 25},
    {"Q+, R+", E, 26},
    {"Q-, R-", E, 27},
    {"   Выбор тарифных значений", 0, 0},
    {"Тариф A", E, 0},
    {"Тариф B", E, 1},
    {"Тариф C", E, 2},
    {"Тариф D", E, 3},
    {"Тариф E", E, 4},
    {"Тариф F", E, 5},
    {"Тариф G", E, 6},
    {"Тариф H", E, 7},
};
const int ProfileRowCount = int(std::size(ProfileRows));
// Indexed by grid column: 0 heads the row captions, and 1 to 7 belong to profile words 0 to 6.
const char* const ProfileColumnTitles[8] = {"Показания счетчика", "Событие", "Интервал", "Получас",
                                            "Час",                "День",    "Месяц",    "Год"};

bool RowIsTitle(const TProfileRow& r) { return r.Columns == 0; }
// The column is checked before the shift, so the caption column and out-of-range numbers simply
// give false.
bool RowOffers(const TProfileRow& r, int column) { return column >= 1 && column <= 7 && (r.Columns >> column) & 1; }

bool CellTicked(const TSendProfile& p, const TProfileRow& r, int column) {
  if (!RowOffers(r, column)) return false;
  // AlwaysSelected is a marker, not a bit number, so it must be caught before the shift below.
  if (r.Bit == AlwaysSelected) return true;
  // Words start at column 1: the current row (bit 1) in column 3 reads bit 1 of Words[1].
  return (p.Words[size_t(column - 1)] >> r.Bit) & 1u;
}

// Returns true only if the profile changed. Cells that are not offered or are always selected
// leave it untouched.
bool ToggleCell(TSendProfile& p, const TProfileRow& r, int column) {
  if (!RowOffers(r, column) || r.Bit == AlwaysSelected) return false;
  p.Words[size_t(column - 1)] ^= 1u << r.Bit;
  return true;
}

// ---- status texts

namespace {
// HasError tells whether the step's code plus 128 is a known failure code.
struct TStep {
  const char* Text;
  bool HasError;
};
const std::map<int, TStep>& Steps() {
  static const std::map<int, TStep> steps = {
      {0, {"Исходное состояние", false}},
      {1, {"Ожидание выполнения тестовой посылки", true}},
      {2, {"Перезапуск GSM-модуля", false}},
      {3, {"Ручной запуск синхронизации времени NTP", false}},
      {5, {"Готовность", false}},
      {8, {"Режим TCP-сервера", false}},
      {16, {"Блокировка входящей связи", true}},
      {17, {"Установка формата SMS", true}},
      {18, {"Передача сообщения SMS", true}},
      {32, {"Разбор строки адреса E-Mail", true}},
      {33, {"Очистка SMTP-профиля", true}},
      {34, {"Установка адреса SMTP-сервера", true}},
      {35, {"Установка конфигурации SMTP-сервера", true}},
      {36, {"Установка имени пользователя SMTP-сервера", true}},
      {37, {"Установка пароля пользователя SMTP-сервера", true}},
      {38, {"Установка имени отправителя", true}},
      {39, {"Установка адреса E-Mail отправителя", true}},
      {40, {"Установка адреса получателя", true}},
      {41, {"Установка темы письма", true}},
      {42, {"Установка тела сообщения", true}},
      {43, {"Настройка конфигурации GPRS", true}},
      {44, {"Установка конфигурации DNS", true}},
      {45, {"Установка профиля GPRS", true}},
      {46, {"Передача сообщения E-Mail", true}},
      {48, {"Блокировка входящей связи", true}},
      {49, {"Установка формата SMS", true}},
      {50, {"Поиск входящих SMS", true}},
      {51, {"Чтение входящей SMS", true}},
      {52, {"Передача ответной SMS", true}},
      {53, {"Удаление входящей SMS", true}},
      {65, {"Настройка конфигурации GPRS", true}},
      {66, {"Установка профиля GPRS", true}},
      {67, {"Установка режима одного клиента", true}},
      {68, {"Установка непрозрачного режима", true}},
      {69, {"Установка конфигурации DNS", true}},
      {70, {"Установка параметров TCP-соединения", true}},
      {71, {"Открытие TCP-соединения", true}},
      {72, {"Определение параметров сессий", true}},
      {73, {"Передача данных по TCP-соединению", true}},
      {74, {"Определение параметров сессий", true}},
      {75, {"Закрытие TCP-соединения", true}},
      {81, {"Настройка конфигурации GPRS", true}},
      {82, {"Установка режима одного клиента", true}},
      {83, {"Установка прозрачного режима", true}},
      {84, {"Установка порта сервера", true}},
      {85, {"Установка профиля GPRS", true}},
      {86, {"Запуск TCP-сервера", true}},
      {87, {"Запрос IP-адреса", true}},
      {96, {"Блокировка входящей связи", true}},
      {97, {"Настройка конфигурации GPRS", true}},
      {98, {"Установка профиля GPRS", true}},
      {99, {"Запрос времени NTP", true}},
      {100, {"Чтение времени модема", true}},
      {101, {"Время скорректировано успешно", false}},
      {102, {"Некорректный формат времени модема", false}},
      {103, {"Неверное значение времени модема", false}},
      {104, {"Перебор коррекций времени", false}},
      {105, {"Время совпадает", false}},
      {106, {"Коррекция времени будет после тарифного импульса", false}},
      {107, {"Коррекция времени будет после тарифного импульса", false}},
      {108, {"Время вне допуска", false}},
      {113, {"Настройка конфигурации GPRS", true}},
      {114, {"Установка профиля GPRS", true}},
      {115, {"Установка конфигурации DNS", true}},
      {116, {"Установка пользователя FTP", true}},
      {117, {"Установка пароля FTP", true}},
      {118, {"Установка конфигурации FTP", true}},
      {119, {"Открытие FTP-соединения", true}},
      {120, {"Установка каталога на FTP-сервере", true}},
      {121, {"Передача данных на FTP-сервер", true}},
      {122, {"Ожидание готовности FTP-сервера", true}},
      {123, {"Закрытие FTP-соединения", true}},
  };
  return steps;
}
}  // namespace

// Codes below 128 name a step, 128 is success, and higher ones are the failure of step code - 128.
// So 34 gives the SMTP server address step and 162 the same text with the error prefix, while 133
// is undefined because step 5 has no error form.
QString StatusText(int code) {
  if (code == 128) return QStringLiteral("Успешно выполнено");
  const auto& steps = Steps();
  if (auto it = steps.find(code); it != steps.end() && code < 128) return QString::fromUtf8(it->second.Text);
  if (code > 128)
    if (auto it = steps.find(code - 128); it != steps.end() && it->second.HasError)
      return QStringLiteral("(ОШИБКА) ") + QString::fromUtf8(it->second.Text);
  return QStringLiteral("Неопределенный код!");
}

QString ProfileName(int number) {
  switch (number) {
    case 4: return QStringLiteral("Входящие SMS");
    case 5: return QStringLiteral("Синхронизация времени");
    default: return number >= 0 && number <= 3 ? QStringLiteral("Профиль %1").arg(number) : QString();
  }
}

// ---- monitor

TGsmTransmitState TGsmTransmitState::FromBytes(const std::uint8_t* d) {
  TGsmTransmitState t;
  t.Step = d[0];
  t.Test = d[1];
  t.Profile = std::uint16_t(d[2] | d[3] << 8);
  // Going through 16 unsigned bits keeps the sign: FF FF becomes -1.
  t.Detail = std::int16_t(std::uint16_t(d[4] | d[5] << 8));
  return t;
}

// Reads 20 bytes: two status codes, then three six-byte times at offsets 2, 8 and 14.
TGsmClockState TGsmClockState::FromBytes(const std::uint8_t* d) {
  TGsmClockState c;
  c.LastSuccess = d[0];
  c.LastAttempt = d[1];
  std::memcpy(c.AttemptTime.data(), d + 2, 6);
  std::memcpy(c.Before.data(), d + 8, 6);
  std::memcpy(c.After.data(), d + 14, 6);
  return c;
}

// f must point to two bytes: the first holds the channel states, the second describes the
// transmission.
TChannelLooks ChannelLooks(const std::uint8_t* f) {
  const auto b = [f](int bit) { return (f[0] >> bit) & 1; };
  const auto c = [f](int bit) { return (f[1] >> bit) & 1; };
  const auto lit = [](bool on, TPanelColor color) { return TPanelLook{on ? color : TPanelColor::BtnFace, {}}; };
  TChannelLooks l;
  l.Stat = b(2) ? TPanelColor::Red : TPanelColor::BtnFace;
  l.Csd = lit(b(3), TPanelColor::Yellow);
  l.Tcp = lit(b(4), TPanelColor::Yellow);
  // These lines come after the yellow ones so that lime wins on the same panel. Bit 0 turns lime
  // on and bit 1 chooses TCP over CSD: 0x0B leaves CSD yellow and makes TCP lime.
  if (b(0) && b(1)) l.Tcp = {TPanelColor::Lime, {}};
  if (b(0) && !b(1)) l.Csd = {TPanelColor::Lime, {}};
  l.Sms = lit(b(5), TPanelColor::Lime);
  l.Ntp = lit(b(6), TPanelColor::Lime);
  // The first set bit wins, in the order tested; with none set the caption gets no suffix.
  const auto channel = [&]() -> QString {
    if (c(1)) return QStringLiteral(" SMS");
    if (c(2)) return QStringLiteral(" EMAIL");
    if (c(3)) return QStringLiteral(" TCP");
    if (c(4)) return QStringLiteral(" FTP");
    return QString();
  };
  // The test bit takes precedence over an ordinary send: 0x80 with 0x05 shows "TEST EMAIL" in
  // aqua, and 0x00 with 0x05 shows "SEND EMAIL" in lime.
  if (b(7))
    l.Send = {TPanelColor::Aqua, QStringLiteral("TEST") + channel()};
  else if (c(0))
    l.Send = {TPanelColor::Lime, QStringLiteral("SEND") + channel()};
  return l;
}

namespace {
QString Hex4(int v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }
// Bytes 3, 4, 5 are printed first, then 2, 1, 0, as plain binary numbers with 2000 added to byte
// 5. Nothing is validated: six zero bytes print as [00-00-2000 00:00:00].
QString TimeText(const std::array<std::uint8_t, 6>& t) {
  return QString::asprintf("[%02d-%02d-%04d %02d:%02d:%02d]", t[3], t[4], 2000 + t[5], t[2], t[1], t[0]);
}
}  // namespace

// clock may be null; the five synchronisation texts are then dashes.
TMonitorTexts MonitorTexts(const TGsmTransmitState& t, const TGsmClockState* clock, bool servicesGate) {
  TMonitorTexts m;
  m.Profile = QStringLiteral("%1").arg(t.Profile & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
  m.ProfileDesc = ProfileName(t.Profile);
  m.CurKod = Hex4(t.Step);
  m.CurDescr = StatusText(t.Step);
  m.TestKod = Hex4(t.Test);
  m.TestDescr = StatusText(t.Test);
  // These are the failures of steps 40, 42, 46 and 50 (code less 128); only for them is the signed
  // detail number appended.
  if (servicesGate && (t.Test == 168 || t.Test == 170 || t.Test == 174 || t.Test == 178))
    m.TestDescr += QStringLiteral(" (%1)").arg(t.Detail);
  if (clock) {
    m.SyncKod = Hex4(clock->LastAttempt);
    m.SyncDescr = TimeText(clock->AttemptTime) + QLatin1Char(' ') + StatusText(clock->LastAttempt);
    m.SuccessSyncKod = Hex4(clock->LastSuccess);
    m.SuccessSyncDescr = StatusText(clock->LastSuccess);
    m.SuccessTime = TimeText(clock->Before) + QStringLiteral("  =>  ") + TimeText(clock->After);
  } else {
    m.SyncKod = m.SyncDescr = m.SuccessSyncKod = m.SuccessSyncDescr = m.SuccessTime = QStringLiteral("-");
  }
  return m;
}

}  // namespace gsm
