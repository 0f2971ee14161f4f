/*
 * Converts monitoring task records into the texts of the task grid and back. MonTaskTexts builds
 * the cells of one row from a record; MonParseTaskTable goes the other way for a whole table,
 * handing each cell to ParseCell, which throws on a text it does not accept. Both directions share
 * the name tables and the unit lists, so a name's or unit's position is tied to the code stored in
 * the record. Column order matters when parsing: the function from column 2 decides how later
 * cells are read, and some cells must consult the text of a column that is not stored yet.
 */
#include "mon_task.h"

#include "exception.h"
#include "grid_text.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// ---- the record

uint32_t TMonTask::ValueBits() const {
  // Value[0] is the lowest byte, whatever the host's byte order. The casts come before the shifts
  // so that a top byte of 0x80 or more does not run into the sign bit of an int.
  return uint32_t(Value[0]) | uint32_t(Value[1]) << 8 | uint32_t(Value[2]) << 16 | uint32_t(Value[3]) << 24;
}

void TMonTask::SetValueBits(uint32_t v) {
  for (int i = 0; i < 4; ++i) Value[i] = uint8_t(v >> (8 * i));
}

float TMonTask::ValueFloat() const {
  const uint32_t bits = ValueBits();
  float f;
  // Copies the bit pattern instead of converting the number: 1.0f is 0x3F800000, held in Value as
  // 00 00 80 3F. A pointer cast in its place would break the aliasing rules.
  std::memcpy(&f, &bits, 4);
  return f;
}

void TMonTask::SetValueFloat(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  SetValueBits(bits);
}

void TMonTask::SetFlag(int bit, bool on) {
  // `bit` is 0 to 15; the other flags keep their values.
  const uint16_t mask = uint16_t(1u << bit);
  SetFlagBits(on ? FlagBits() | mask : FlagBits() & ~mask);
}

// ---- name tables

const std::array<QString, 12> MonFunctionNames = {
    QStringLiteral("-"),           QStringLiteral("Задание"),    QStringLiteral("Дата и Время"),
    QStringLiteral("Состояние"),   QStringLiteral("Частота"),    QStringLiteral("Температура"),
    QStringLiteral("Напряжение"),  QStringLiteral("Ток"),        QStringLiteral("Мощность"),
    QStringLiteral("Энергия"),     QStringLiteral("Потери"),     QStringLiteral("Реле")};

// The index is a bit mask, A = 1, B = 2, C = 4, so 5 is "A/C". The order cannot change without
// changing the stored codes.
const std::array<QString, 8> MonPhaseNames = {
    QStringLiteral("-"), QStringLiteral("A"),   QStringLiteral("B"),   QStringLiteral("A/B"),
    QStringLiteral("C"), QStringLiteral("A/C"), QStringLiteral("B/C"), QStringLiteral("A/B/C")};

const std::array<QString, 7> MonMeterStateNames = {
    QStringLiteral("Режим нормальный"), QStringLiteral("Режим поверки"),   QStringLiteral("Режим калибровки"),
    QStringLiteral("Снята крышка"),     QStringLiteral("Снята эл.пломба"), QStringLiteral("Нет калибровки"),
    QStringLiteral("Сбой часов")};

// Indexed by the event code less 100; codes 0 to 6 belong to the meter states above.
const std::array<QString, 25> MonEventNames = {
    QStringLiteral("Ошибка DSP"),
    QStringLiteral("Ошибка ПЗУ"),
    QStringLiteral("Ошибка ЭСПЗУ"),
    QStringLiteral("Рестарт процессора"),
    QStringLiteral("Изм.времени кнопками"),
    QStringLiteral("Изм.времени по сети"),
    QStringLiteral("Изм.тарифов"),
    QStringLiteral("Изм.календаря"),
    QStringLiteral("Изм.перехода на лето/зиму"),
    QStringLiteral("Изм.телеметрии"),
    QStringLiteral("Изм.пароля"),
    QStringLiteral("Обнуление архивов"),
    QStringLiteral("Обнуление накоплений"),
    QStringLiteral("Сканирование пароля"),
    QStringLiteral("Изм.калиб.файла"),
    QStringLiteral("Изм.ресурса батареи"),
    QStringLiteral("Изм.конфиг.прибора"),
    QStringLiteral("Изм.типа прибора"),
    QStringLiteral("Изм.заводского номера"),
    QStringLiteral("Изм.даты выпуска"),
    QStringLiteral("Изм.сетевого адреса"),
    QStringLiteral("Изм.ID пользователя"),
    QStringLiteral("Изм.параметров порта"),
    QStringLiteral("Изм.KI,KU,отображения"),
    QStringLiteral("Изм.индикации")};

const std::array<QString, 9> MonOutputNames = {
    QStringLiteral("-"),   QStringLiteral("LED"), QStringLiteral("LP+"), QStringLiteral("LP-"), QStringLiteral("LQ+"),
    QStringLiteral("LQ-"), QStringLiteral("RL1"), QStringLiteral("RL2"), QStringLiteral("RL3")};

const std::array<QString, 6> MonPeriodNames = {
    QStringLiteral("Мгновенно"), QStringLiteral("Ежеминутно"), QStringLiteral("Ежечасно"),
    QStringLiteral("Ежедневно"), QStringLiteral("Ежемесячно"), QStringLiteral("Ежегодно")};

const std::array<QString, 6> MonPowerTypeNames = {QStringLiteral("P+"), QStringLiteral("P-"), QStringLiteral("Q+"),
                                                  QStringLiteral("Q-"), QStringLiteral("P±"), QStringLiteral("Q±")};

const std::array<QString, 3> MonAveragingNames = {QStringLiteral("мгновенная"), QStringLiteral("3 мин."),
                                                  QStringLiteral("30 мин.")};

const std::array<QString, 8> MonEnergyTypeNames = {
    QStringLiteral("E+"), QStringLiteral("E-"), QStringLiteral("R+"),      QStringLiteral("R-"),
    QStringLiteral("E±"), QStringLiteral("R±"), QStringLiteral("E+ - E-"), QStringLiteral("R+ - R-")};

// The index is Param3 less 2: "за 30 мин." is stored as 2 and "суммарная" as 6.
const std::array<QString, 5> MonAccumulationNames = {QStringLiteral("за 30 мин."), QStringLiteral("за сутки"),
                                                     QStringLiteral("за месяц"), QStringLiteral("за год"),
                                                     QStringLiteral("суммарная")};

const std::array<QString, 2> MonLossTypeNames = {QStringLiteral("I2"), QStringLiteral("U2")};

const std::array<TMonGridColumn, MonGridCols> MonGridColumns = {{
    {"№", 30},
    {"Тарифы", 97},
    {"Функция", 110},
    {"<>", 55},
    {"Значение", 155},
    {"Длительность", 90},
    {"Параметр 1", 100},
    {"Параметр 2", 100},
    {"Параметр 3", 100},
    {"И/ИЛИ", 83},
    {"Задание", 48},
    {"Архив", 42},
    {"Реле", 45},
    {"0/1", 37},
}};

// Bit 0 is "A", so 0x05 gives "AC"; LetterMask is the reverse for a text of letters.
QString MonTariffLetters(uint8_t mask) {
  if (mask == 0) return QStringLiteral("-");
  QString s;
  for (int bit = 0; bit < 8; ++bit)
    if (mask & (1 << bit)) s += QChar(u'A' + bit);
  return s;
}

QString MonOutputName(uint8_t code) {
  // Bit 7 is not part of the output's code: it carries the level or the negation, which has a
  // column of its own.
  const int n = code & 0x7F;
  return n <= 8 ? MonOutputNames[n] : QString::number(n);
}

// Codes 7 to 99 and those outside 0 to 124 have no name and give an empty string, which callers
// test for.
QString MonStateOrEventName(int32_t code) {
  if (code >= 0 && code <= 6) return MonMeterStateNames[code];
  if (code >= 100 && code <= 124) return MonEventNames[code - 100];
  return QString();
}

// The numbers here and in the next function are positions in MonPowerTypeNames and
// MonEnergyTypeNames; 5 is "Q±" for power, 7 is "R+ - R-" for energy.
bool MonReactivePower(int type) { return type == 2 || type == 3 || type == 5; }
bool MonReactiveEnergy(int type) { return type == 2 || type == 3 || type == 5 || type == 7; }

namespace {

const QString Blank = QStringLiteral(" ");

// The position in the list is the unit scale kept in flag bits 3 and 4, so the order must stay
// base, kilo, mega. An empty list means the value has no unit to show, and the parser then rejects
// the cell.
QStringList UnitsOf(int function, bool reactive, int lossType) {
  switch (function) {
    case mfFrequency: return {QStringLiteral("Гц")};
    case mfTemperature: return {QStringLiteral("°C")};
    case mfVoltage: return {QStringLiteral("В"), QStringLiteral("кВ"), QStringLiteral("МВ")};
    case mfCurrent: return {QStringLiteral("А"), QStringLiteral("кА"), QStringLiteral("МА")};
    case mfPower:
      if (reactive) return {QStringLiteral("вар"), QStringLiteral("квар"), QStringLiteral("Мвар")};
      return {QStringLiteral("Вт"), QStringLiteral("кВт"), QStringLiteral("МВт")};
    case mfEnergy:
      if (reactive) return {QStringLiteral("вар•ч"), QStringLiteral("квар•ч"), QStringLiteral("Мвар•ч")};
      return {QStringLiteral("Вт•ч"), QStringLiteral("кВт•ч"), QStringLiteral("МВт•ч")};
    case mfLosses:
      if (lossType == 0) return {QStringLiteral("А•А•ч"), QStringLiteral("кА•кА•ч"), QStringLiteral("МА•МА•ч")};
      if (lossType == 1) return {QStringLiteral("В•В•ч"), QStringLiteral("кВ•кВ•ч"), QStringLiteral("МВ•МВ•ч")};
      return {};
    default: return {};
  }
}

}  // namespace

QStringList MonValueUnits(const TMonTask& t) {
  const int f = t.Function();
  // Param2 is read as a power or energy type only for those two functions; for losses the same
  // field goes on as the loss type.
  const bool reactive = f == mfPower ? MonReactivePower(t.Param2) : f == mfEnergy && MonReactiveEnergy(t.Param2);
  return UnitsOf(f, reactive, t.Param2);
}

// Takes the digits and the exponent from the "%.6e" form and lays them out again. 1234.5 prints as
// 1.234500e+03, leaves the digits "12345" with exponent 3, and comes out as 1234.5 before the
// decimal point is localized.
QString MonFloatText(double v) {
  QString s;
  if (std::isnan(v)) {
    s = QStringLiteral("NAN");
  } else if (std::isinf(v)) {
    s = v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  } else if (v == 0) {
    s = QStringLiteral("0");
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", v);  // rounded to 7 significant digits
    const char* e = std::strchr(buf, 'e');
    const int exp = std::atoi(e + 1);
    // Copying digits only also drops the sign and whatever decimal separator the C locale printed.
    QString digits;  // the significant digits without trailing zeros
    for (const char* p = buf; p < e; ++p)
      if (*p >= '0' && *p <= '9') digits += QLatin1Char(*p);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    const QString sign = v < 0 ? QStringLiteral("-") : QString();
    // Exponent form starts at 7 and below -5: 12345678 becomes 1.234568E7, while 0.00001 is still
    // written out in full.
    if (exp >= 7 || exp < -5) {
      s = sign + digits.left(1);
      if (digits.size() > 1) s += QLatin1Char('.') + digits.mid(1);
      s += QLatin1Char('E') + QString::number(exp);
    } else if (exp >= 0) {
      // Puts back the zeros trimmed above: 1500000 has the digits "15" and exponent 6, so it is
      // padded to seven places.
      QString whole = digits.left(exp + 1);
      while (whole.size() < exp + 1) whole += QLatin1Char('0');
      s = sign + whole;
      if (digits.size() > exp + 1) s += QLatin1Char('.') + digits.mid(exp + 1);
    } else {
      // One zero fewer than the exponent says, since the first digit takes a place itself:
      // exponent -5 needs four zeros after the point.
      s = sign + QStringLiteral("0.") + QString(-exp - 1, QLatin1Char('0')) + digits;
    }
  }
  return LocalizeDecimal(s);
}

namespace {

// With its first "." or "," as the decimal point; empty unless a plain decimal number (no names
// of infinities or hexadecimal forms).
QString PlainNumber(const QString& text) {
  QString t = text.trimmed();
  const qsizetype sep = t.indexOf(QRegularExpression(QStringLiteral("[.,]")));
  // Only the first separator is changed, so "1,234.5" turns into "1.234.5" and fails the pattern;
  // grouped thousands are not accepted.
  if (sep >= 0) t[sep] = QLatin1Char('.');
  static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  return number.match(t).hasMatch() ? t : QString();
}

}  // namespace

// Accepts more than MonTextToNumber can convert: an empty text and the names MonFloatText writes
// pass here, yet their number is 0. The names must be in capitals.
bool MonIsNumberText(const QString& text) {
  const QString t = text.trimmed();
  return t.isEmpty() || !PlainNumber(t).isEmpty() || t == QLatin1String("NAN") || t == QLatin1String("INF") ||
         t == QLatin1String("-INF");
}

double MonTextToNumber(const QString& text) {
  const QString t = PlainNumber(text);
  if (t.isEmpty()) return 0;
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

float MonTextToThreshold(const QString& text) {
  const double v = MonTextToNumber(text);
  // The range is tested as a double because narrowing a value that float cannot hold is undefined;
  // 1e39 gives 0 rather than infinity.
  return std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : 0.0f;
}

uint16_t MonTextToDuration(const QString& text) {
  // Drops the fraction, then clamps before the cast: "2,9" gives 2, "-5" gives 0 and "70000" gives
  // 65535.
  const double v = std::trunc(MonTextToNumber(text));
  if (v <= 0) return 0;
  if (v >= 65535) return 65535;
  return uint16_t(v);
}

QString MonDateTimeText(const TMonTask& t) {
  // The bytes run from the smallest unit up: second, minute, hour, day, month, then the year
  // counted from 2000.
  const uint8_t* b = t.DateBytes();
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  QString day = two(b[3]), month = two(b[4]), year = QStringLiteral("%1").arg(b[5] + 2000, 4, 10, QLatin1Char('0'));
  QString hour = two(b[2]), minute = two(b[1]);
  const QString second = two(b[0]);
  const int period = t.Param3;
  const QString xx = QStringLiteral("XX");
  // A repeating period hides the fields it repeats over. Period 3, daily, shows XX-XX-XXXX with a
  // real time; period 5, yearly, hides only the year. The seconds stay visible in each case.
  if (period >= 1 && period <= 5) year = QStringLiteral("XXXX");
  if (period >= 1 && period <= 4) month = xx;
  if (period >= 1 && period <= 3) day = xx;
  if (period >= 1 && period <= 2) hour = xx;
  if (period == 1) minute = xx;
  // The two blanks matter: they bring the text to 20 characters with the hour at position 12,
  // which is the layout ParseDate expects.
  return day + QLatin1Char('-') + month + QLatin1Char('-') + year + QStringLiteral("  ") + hour + QLatin1Char(':') +
         minute + QLatin1Char(':') + second;
}

void MonApplyPowerRule(TMonTask& t) {
  // Instantaneous power (Param3 0) has no "±" types here: "P±" falls back to "P+" and "Q±" to
  // "Q+". Averaged power keeps them.
  if (t.Function() == mfPower && t.Param3 == 0 && (t.Param2 == 4 || t.Param2 == 5)) t.Param2 = t.Param2 == 4 ? 0 : 2;
}

QString MonArchiveFlagText(const TMonTask& t) {
  if (t.Flag(0)) return QStringLiteral("да");
  return t.Enabled() ? QStringLiteral("нет") : QStringLiteral("-");
}

QStringList MonTaskTexts(int row, TMonTask& t, bool powerRule) {
  // This changes the record itself, not only its texts, which is why `t` is not const. It comes
  // first because column 7 is made from Param2.
  if (powerRule) MonApplyPowerRule(t);
  QStringList c;
  for (int i = 0; i < MonGridCols; ++i) c << Blank;
  c[0] = QString::number(row) + (t.Enabled() ? QStringLiteral(".") : Blank);
  c[1] = MonTariffLetters(t.Tariffs);
  const int f = t.Function();
  c[2] = f <= 11 ? MonFunctionNames[f] : Blank;
  const bool more = t.Flag(1);
  const QString d = QString::number(t.DurationSeconds()) + QStringLiteral(" с");
  // The part common to the measured quantities: comparison sign, value with unit, duration. Losses
  // pass `show` as false for an unknown type, which leaves the value blank.
  auto threshold = [&](bool show) {
    c[3] = more ? QStringLiteral(">") : QStringLiteral("<");
    const QStringList units = MonValueUnits(t);
    if (show && !units.isEmpty()) {
      // The scale field can hold 3, but no list has a fourth unit, so 3 is shown as the base unit.
      // The fallback to units[0] also covers one-unit lists such as "Гц" with a nonzero scale.
      const int scale = t.UnitScale() == 3 ? 0 : t.UnitScale();
      c[4] = MonFloatText(t.ValueFloat()) + QLatin1Char(' ') + units.value(scale, units[0]);
    }
    c[5] = d;
  };
  auto phase = [&] {
    return (t.Param1 & 7) ? QStringLiteral("фаза ") + MonPhaseNames[t.Param1 & 7] : QStringLiteral("-");
  };
  switch (f) {
    case mfNone: break;
    case mfTask:
      // One byte holds two cells: bit 7 is the awaited state and the low six bits the task number,
      // so 0x85 reads "неакт." and 5.
      c[3] = (t.Value[0] & 0x80) ? QStringLiteral("неакт.") : QStringLiteral("акт.");
      if (t.Value[0] & 0x3F) c[4] = QString::number(t.Value[0] & 0x3F);
      c[5] = d;
      break;
    case mfDateTime:
      c[3] = more ? QStringLiteral(">=") : QStringLiteral("<=");
      c[4] = MonDateTimeText(t);
      // The guard keeps an unexpected byte from a record from indexing past the table; the checks
      // on Param2 and Param3 below do the same.
      if (t.Param3 <= 5) c[5] = MonPeriodNames[t.Param3];
      break;
    case mfState: {
      c[3] = more ? QStringLiteral("!=") : QStringLiteral("=");
      const QString name = MonStateOrEventName(t.ValueInt());
      // A code without a name is shown as its number in quotes, for example '50'.
      c[4] = name.isEmpty() ? QLatin1Char('\'') + QString::number(t.ValueInt()) + QLatin1Char('\'') : name;
      c[5] = d;
      break;
    }
    case mfFrequency:
    case mfTemperature: threshold(true); break;
    case mfVoltage:
    case mfCurrent:
      threshold(true);
      c[6] = phase();
      break;
    case mfPower:
      threshold(true);
      // Only instantaneous power shows a phase; for averaged power the cell stays blank, and
      // ParseCell insists on that.
      if (t.Param3 == 0) c[6] = (t.Param1 & 7) ? phase() : QStringLiteral("суммарная");
      if (t.Param2 <= 5) c[7] = MonPowerTypeNames[t.Param2];
      if (t.Param3 <= 2) c[8] = MonAveragingNames[t.Param3];
      break;
    case mfEnergy:
      threshold(true);
      // For energy Param1 is a tariff mask, not a phase: 0x03 reads "AB" and 0 means no tariff
      // split.
      c[6] = t.Param1 ? MonTariffLetters(t.Param1) : QStringLiteral("бестарифная");
      if (t.Param2 <= 7) c[7] = MonEnergyTypeNames[t.Param2];
      if (t.Param3 >= 2 && t.Param3 <= 6) c[8] = MonAccumulationNames[t.Param3 - 2];
      break;
    case mfLosses:
      threshold(t.Param2 <= 1);
      c[6] = phase();
      if (t.Param2 <= 1) c[7] = MonLossTypeNames[t.Param2];
      if (t.Param3 >= 2 && t.Param3 <= 5) c[8] = MonAccumulationNames[t.Param3 - 2];
      break;
    case mfRelay:
      c[3] = (t.Value[0] & 0x80) ? QStringLiteral("выкл.") : QStringLiteral("вкл.");
      if ((t.Value[0] & 0x7F) <= 8) c[4] = MonOutputName(t.Value[0]);
      c[5] = d;
      break;
    default: break;
  }

  const bool orLink = t.Flag(2), negated = t.Link & 0x80;
  c[9] = c[10] = QStringLiteral("-");
  // Flag 5 chooses what Link points at: an output code 1 to 8, or otherwise a task number in the
  // low six bits. Bit 7 negates and flag 2 makes it "ИЛИ". Link 0x83 with flag 2 and without flag
  // 5 gives "ИЛИ неакт." and 3.
  if (t.Flag(5)) {
    const int n = t.Link & 0x7F;
    if (n >= 1 && n <= 8) {
      c[9] = QString(orLink ? QStringLiteral("ИЛИ ") : QStringLiteral("И ")) +
             (negated ? QStringLiteral("выкл.") : QStringLiteral("вкл."));
      c[10] = MonOutputName(t.Link);
    }
  } else if (t.Link & 0x3F) {
    c[9] = QString(orLink ? QStringLiteral("ИЛИ ") : QStringLiteral("И ")) +
           (negated ? QStringLiteral("неакт.") : QStringLiteral("акт."));
    c[10] = QString::number(t.Link & 0x3F);
  }
  c[11] = MonArchiveFlagText(t);
  if (t.Output & 0x7F) {
    c[12] = MonOutputName(t.Output);
    c[13] = (t.Output & 0x80) ? QStringLiteral("'1'") : QStringLiteral("'0'");
  } else {
    // Column 13 keeps its blank here; the parser accepts "-" in this column only beside an empty
    // level.
    c[12] = QStringLiteral("-");
  }
  return c;
}

QString MonBadTableText() { return QStringLiteral("Указанный файл не таблица мониторинга параметров"); }

// ---- the parser

namespace {

// Marked noreturn so that callers may use it as the end of a branch, as the state case of
// ParseCell does, without returning a value.
[[noreturn]] void Reject() { throw Exception(MonBadTableText()); }

template <size_t N>
int IndexIn(const std::array<QString, N>& names, const QString& text) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == text) return int(i);
  return -1;
}

// A whole number in [lo, hi], or -1.
int WholeIn(const QString& text, int lo, int hi) {
  // At most nine digits, so the conversion to int cannot overflow.
  static const QRegularExpression digits(QStringLiteral("^[+]?\\d{1,9}$"));
  if (!digits.match(text).hasMatch()) return -1;
  const int v = text.toInt();
  return v >= lo && v <= hi ? v : -1;
}

// "фаза A" .. "фаза A/B/C" as 1..7, or -1.
int PhaseText(const QString& text) {
  for (int i = 1; i < 8; ++i)
    if (text == QStringLiteral("фаза ") + MonPhaseNames[i]) return i;
  return -1;
}

// Letters "A".."H" as a mask; -1 for an empty text or any other character.
int LetterMask(const QString& text) {
  if (text.isEmpty()) return -1;
  int mask = 0;
  for (QChar ch : text) {
    if (ch < QLatin1Char('A') || ch > QLatin1Char('H')) return -1;
    // Order and repetition do not matter: "CA" and "AAC" both give 0x05.
    mask |= 1 << (ch.unicode() - u'A');
  }
  return mask;
}

// Starts at 1, so "-" is not found here and callers that allow it must test for it first.
int OutputNameIndex(const QString& text) {
  for (int i = 1; i <= 8; ++i)
    if (MonOutputNames[i] == text) return i;
  return -1;
}

// "number unit": the number's text and the unit's index in `units`; rejects what does not fit.
QString SplitNumber(const QString& text, const QStringList& units, int& unit) {
  // Splits at the first blank, so "220 кВ" gives "220" and unit 1. A blank at position 0 would
  // mean no number. The number's own form is left to the caller to check.
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  if (blank <= 0) Reject();
  unit = int(units.indexOf(text.mid(blank + 1)));
  if (unit < 0) Reject();
  return text.left(blank);
}

void ParseDate(const QString& text, const QString& periodText, TMonTask& t) {
  // The period arrives as the text of column 5 because Param3 is stored only after this column.
  // The length check makes the fixed positions below valid.
  const int period = IndexIn(MonPeriodNames, periodText);
  if (period < 0 || text.size() != 20) Reject();
  // Field, position (0-based), width, masked from period 1 up to `maskedUpTo`, range.
  struct Field { int byte, pos, width, maskedUpTo, lo, hi, masked; };
  // The first row reads: byte 3, two characters at position 0, "XX" for periods 1 to 3, otherwise
  // 1 to 31, stored as 1 when masked. The seconds have an upper period of 0 and so are never
  // masked.
  static const Field fields[] = {
      {3, 0, 2, 3, 1, 31, 1},   {4, 3, 2, 4, 1, 12, 1}, {5, 6, 4, 5, 2001, 2255, 1},
      {2, 12, 2, 2, 0, 23, 0},  {1, 15, 2, 1, 0, 59, 0}, {0, 18, 2, 0, 0, 59, 0},
  };
  uint8_t bytes[6] = {};
  for (const Field& f : fields) {
    const QString part = text.mid(f.pos, f.width);
    const bool masked = period >= 1 && period <= f.maskedUpTo;
    if (masked) {
      if (part != QString(f.width, QLatin1Char('X'))) Reject();
      // Masked day, month and year are stored as 1 and masked hour and minute as 0, so the date
      // part never holds a zero day or month.
      bytes[f.byte] = uint8_t(f.masked);
    } else {
      // isDigit also accepts digits of other scripts; the second test narrows it to 0 to 9.
      for (QChar ch : part)
        if (!ch.isDigit() || ch.unicode() > u'9') Reject();
      const int v = part.toInt();
      if (v < f.lo || v > f.hi) Reject();
      bytes[f.byte] = uint8_t(f.byte == 5 ? v - 2000 : v);
    }
  }
  // The record is written only after the six fields have passed, so a rejected date leaves its
  // bytes alone.
  std::memcpy(t.DateBytes(), bytes, 6);
}

// Stores one cell into `t` or throws. `other` returns the text of another column in the same row,
// for cells whose meaning depends on a column not stored yet. From column 3 on the function must
// already be in the record.
void ParseCell(int col, const QString& text, const std::function<QString(int)>& other, TMonTask& t, int row) {
  const int f = t.Function();
  const bool empty = text.isEmpty();
  switch (col) {
    case 0:
      // The dot after the row number is the enabled mark, kept in bit 7 of Func.
      if (text == QString::number(row)) t.Func &= 0x7F;
      else if (text == QString::number(row) + QLatin1Char('.')) t.Func |= 0x80;
      else Reject();
      return;
    case 1:
      if (empty || text == QStringLiteral("-")) t.Tariffs = 0;
      else if (const int m = LetterMask(text); m >= 0) t.Tariffs = uint8_t(m);
      else Reject();
      return;
    case 2: {
      const int code = IndexIn(MonFunctionNames, text);
      // An unknown function is not rejected but stored as 0, after which columns 3 to 8 must be
      // empty. Bit 7 was set by column 0 and has to survive.
      t.Func = uint8_t((t.Func & 0x80) | (code < 0 ? 0 : code));
      return;
    }
    case 3: {
      // Returns true for the text that sets the bit and false for the one that clears it; anything
      // else is rejected.
      auto pick = [&](const char* clear, const char* set) {
        if (text == QString::fromUtf8(set)) return true;
        if (text != QString::fromUtf8(clear)) Reject();
        return false;
      };
      switch (f) {
        case mfNone: if (!empty) Reject(); return;
        // Only bit 7 is touched, since column 4 keeps the task number in the same byte.
        case mfTask: t.Value[0] = pick("акт.", "неакт.") ? t.Value[0] | 0x80 : t.Value[0] & 0x7F; return;
        case mfDateTime: t.SetFlag(1, pick("<=", ">=")); return;
        case mfState: t.SetFlag(1, pick("=", "!=")); return;
        case mfRelay: t.Value[0] = pick("вкл.", "выкл.") ? t.Value[0] | 0x80 : t.Value[0] & 0x7F; return;
        default: t.SetFlag(1, pick("<", ">")); return;
      }
    }
    case 4:
      switch (f) {
        case mfNone: if (!empty) Reject(); return;
        case mfTask: {
          const int n = WholeIn(text, 1, 63);
          if (n < 0) Reject();
          t.Value[0] = uint8_t((t.Value[0] & 0x80) | n);
          return;
        }
        case mfDateTime: ParseDate(text, other(5), t); return;
        case mfState: {
          // Searches the codes by name. The unnamed gap from 7 to 99 is skipped, so an empty cell
          // cannot match one of its codes.
          for (int code = 0; code <= 124; ++code)
            if (!MonStateOrEventName(code).isEmpty() && MonStateOrEventName(code) == text) {
              t.SetValueBits(uint32_t(code));
              return;
            }
          Reject();
        }
        case mfRelay: {
          const int n = text == QStringLiteral("-") ? 0 : OutputNameIndex(text);
          if (n < 0) Reject();
          t.Value[0] = uint8_t((t.Value[0] & 0x80) | n);
          return;
        }
        default: {
          // The unit depends on the type in column 7, which is not in Param2 yet, so its text is
          // used. For power and energy whatever is not an active type counts as reactive here; an
          // unknown type is rejected when column 7 itself is parsed.
          const QString type = other(7);
          bool reactive = false;
          int lossType = -1;
          if (f == mfPower) reactive = !(type == QStringLiteral("P+") || type == QStringLiteral("P-") || type == QStringLiteral("P±"));
          if (f == mfEnergy)
            reactive = !(type == QStringLiteral("E+") || type == QStringLiteral("E-") ||
                         type == QStringLiteral("E+ - E-") || type == QStringLiteral("E±"));
          if (f == mfLosses) lossType = IndexIn(MonLossTypeNames, type);
          int unit = 0;
          const QString number = SplitNumber(text, UnitsOf(f, reactive, lossType), unit);
          if (!MonIsNumberText(number)) Reject();
          t.SetValueFloat(MonTextToThreshold(number));
          // Replaces bits 3 and 4 with the unit's position and keeps the rest: "кВ" is 1 and sets
          // 0x08.
          t.SetFlagBits(uint16_t((t.FlagBits() & ~0x18) | unit << 3));
          return;
        }
      }
    case 5:
      if (f == mfNone) {
        if (!empty) Reject();
      } else if (f == mfDateTime) {
        const int p = IndexIn(MonPeriodNames, text);
        if (p < 0) Reject();
        t.Param3 = uint8_t(p);
      } else {
        int unit = 0;
        const QString number = SplitNumber(text, {QStringLiteral("с")}, unit);
        if (!MonIsNumberText(number)) Reject();
        t.SetDuration(MonTextToDuration(number));
      }
      return;
    case 6:
      switch (f) {
        case mfVoltage:
        case mfCurrent:
        case mfLosses: {
          const int p = f == mfLosses && text == QStringLiteral("-") ? 0 : PhaseText(text);
          if (p < 0) Reject();
          t.Param1 = uint8_t(p);
          return;
        }
        case mfPower:
          // The averaging is taken from the text of column 8, as Param3 is not stored yet. With
          // any other averaging this cell must be empty.
          if (other(8) == MonAveragingNames[0]) {
            const int p = text == QStringLiteral("суммарная") ? 0 : PhaseText(text);
            if (p < 0) Reject();
            t.Param1 = uint8_t(p);
          } else if (!empty) {
            Reject();
          }
          return;
        case mfEnergy: {
          const int m = text == QStringLiteral("бестарифная") ? 0 : LetterMask(text);
          if (m < 0) Reject();
          t.Param1 = uint8_t(m);
          return;
        }
        default: if (!empty) Reject(); return;
      }
    case 7: {
      // -2 means the function has no such parameter and nothing is stored; -1 means the text was
      // not found and is rejected. Column 8 uses the same two marks.
      int v = -2;
      if (f == mfPower) v = IndexIn(MonPowerTypeNames, text);
      else if (f == mfEnergy) v = IndexIn(MonEnergyTypeNames, text);
      else if (f == mfLosses) v = IndexIn(MonLossTypeNames, text);
      else if (!empty) Reject();
      if (v == -1) Reject();
      if (v >= 0) t.Param2 = uint8_t(v);
      return;
    }
    case 8: {
      int v = -2;
      if (f == mfPower) v = IndexIn(MonAveragingNames, text);
      else if (f == mfEnergy) v = IndexIn(MonAccumulationNames, text);
      else if (f == mfLosses) v = text == MonAccumulationNames[4] ? -1 : IndexIn(MonAccumulationNames, text);
      else if (!empty) Reject();
      if (v == -1) Reject();
      // Undoes the shift of MonAccumulationNames: "за сутки" is at 1 and is stored as 3. Averaging
      // codes have no shift.
      if (v >= 0) t.Param3 = uint8_t(f == mfPower ? v : v + 2);
      return;
    }
    case 9: {
      const QString link = other(10);
      // Columns 9 and 10 must agree: either both name a link or neither does.
      const bool noLink = link == QStringLiteral("-") || link == QStringLiteral("0");
      if (text == QStringLiteral("-")) {
        if (!noLink) Reject();
        return;
      }
      // The position encodes the link: bit 0 negated, bit 1 "ИЛИ", bit 2 an output rather than a
      // task. "ИЛИ выкл." is 7 and sets the three of them, so this order must not change.
      static const QStringList forms = {"И акт.", "И неакт.", "ИЛИ акт.", "ИЛИ неакт.",
                                        "И вкл.", "И выкл.",  "ИЛИ вкл.", "ИЛИ выкл."};
      const int form = int(forms.indexOf(text));
      if (form < 0 || noLink) Reject();
      t.Link = uint8_t((form & 1) ? t.Link | 0x80 : t.Link & 0x7F);
      t.SetFlag(2, form & 2);
      t.SetFlag(5, form & 4);
      return;
    }
    case 10: {
      // "0" is no link, as "-" is: the column before accepts both.
      if (text == QStringLiteral("-") || text == QStringLiteral("0")) return;
      // Relies on flag 5, which column 9 has just set, to read the text as an output name or a
      // task number.
      const int n = t.Flag(5) ? OutputNameIndex(text) : WholeIn(text, 1, 63);
      if (n < 0) Reject();
      t.Link = uint8_t((t.Link & 0x80) | n);
      return;
    }
    case 11:
      if (text == QStringLiteral("да")) t.SetFlag(0, true);
      else if (text != QStringLiteral("-") && text != QStringLiteral("нет")) Reject();
      return;
    case 12: {
      if (text == QStringLiteral("-")) {
        if (!other(13).isEmpty()) Reject();
        return;
      }
      int n = OutputNameIndex(text);
      // The output may be given by name or by number: "RL1" and "6" both store 6.
      if (n < 0) n = WholeIn(text, 1, 8);
      if (n < 0) Reject();
      t.Output = uint8_t((t.Output & 0x80) | n);
      return;
    }
    case 13:
      if (text == QStringLiteral("'1'")) t.Output |= 0x80;
      else if (!empty && text != QStringLiteral("-") && text != QStringLiteral("'0'")) Reject();
      return;
    default: return;
  }
}

}  // namespace

// Rows count from 1, and tasks[row] is the record of that row.
void MonParseTaskTable(const std::function<QString(int col, int row)>& cell, TMonTasks& tasks,
                       const std::function<void(int row, bool powerRule)>& shown) {
  // The old table is cleared before the first cell is read. If a cell is rejected, the exception
  // leaves `tasks` partly filled.
  tasks.fill(TMonTask{});
  if (shown)
    for (int row = 1; row <= MonTaskCount; ++row) shown(row, false);
  // Goes column by column over the rows, so within a row the columns are still stored in ascending
  // order, as ParseCell needs.
  for (int col = 0; col < MonGridCols; ++col)
    for (int row = 1; row <= MonTaskCount; ++row) {
      ParseCell(col, TrimText(cell(col, row)), [&](int c) { return TrimText(cell(c, row)); }, tasks[row], row);
      if (shown) shown(row, false);
    }
  // The power rule waits for the complete rows. Column 7 stores Param2 before column 8 stores
  // Param3, so applying it earlier could take a "P±" task averaged over 3 minutes for an
  // instantaneous one and turn it into "P+".
  for (int row = 1; row <= MonTaskCount; ++row) {
    MonApplyPowerRule(tasks[row]);
    if (shown) shown(row, true);
  }
}
