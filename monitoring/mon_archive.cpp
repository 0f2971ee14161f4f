/*
 * Turns monitoring archive records into the Russian texts of the six-column archive table.
 * MonArchiveTexts builds a whole row and takes the event column from MonArchiveDescription, which
 * words the copied task by its function and appends the link phrase from LinkPart. Bit 7 of the
 * copied function byte, read through Marked(), affects the mark column, the wording of manual
 * switching and the output level. No state is kept between calls, so rows can be built in any
 * order. A type or accumulation code out of range drops its phrase, and an unknown function is
 * shown by its number.
 */
#include "mon_archive.h"

// Titles and widths stand in the order in which MonArchiveTexts appends its cells, so a column
// moved here has to move there and in MonArchiveDefaultTexts too.
const std::array<TMonGridColumn, MonArchiveCols> MonArchiveColumns = {{
    {"Дата и время", 100},
    {"*", 15},
    {"№", 30},
    {"Тарифы", 70},
    {"Описание события", 300},
    {"Реле", 80},
}};

// Day, month and year are set to 1 because a zero day or month is no date. MonArchiveDefaultTexts
// spells out the same moment, so the two change together.
TMonArchiveRecord MonArchiveDefault() {
  TMonArchiveRecord r;
  r.Time[3] = r.Time[4] = r.Time[5] = 1;
  return r;
}

uint8_t MonArchiveIndex(int k) { return uint8_t(255 - k); }

namespace {

QString Two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Flag 5 makes the link point to an output instead of a task, flag 2 joins it with ИЛИ instead of
// И, and bit 7 of Link negates it. Link 0x83 with flag 5 set and flag 2 clear therefore reads "И
// выключено Реле" and the output's name.
QString LinkPart(const TMonTask& t) {
  const bool orLink = t.Flag(2), negated = t.Link & 0x80;
  if (t.Flag(5)) {
    const int n = t.Link & 0x7F;
    if (n < 1 || n > 8) return QString();
    return QString(orLink ? QStringLiteral("  ИЛИ ") : QStringLiteral("  И ")) +
           (negated ? QStringLiteral("вы") : QStringLiteral("в")) + QStringLiteral("ключено Реле ") +
           MonOutputName(t.Link);
  }
  // Task number 0 means no link, so the description ends without a phrase, whatever the negation
  // bit says.
  if (!(t.Link & 0x3F)) return QString();
  return QString(orLink ? QStringLiteral("  ИЛИ ") : QStringLiteral("  И ")) +
         (negated ? QStringLiteral("не") : QString()) + QStringLiteral("активно Задание ") +
         QString::number(t.Link & 0x3F);
}

}  // namespace

QString MonArchiveDescription(const TMonArchiveRecord& record) {
  const TMonTask& t = record.Copy;
  const int f = t.Function();
  const QString C = t.Flag(1) ? QStringLiteral("больше ") : QStringLiteral("меньше ");
  const QString V = MonFloatText(t.ValueFloat());
  const QString D = t.DurationSeconds() ? QStringLiteral(" в течение ") + QString::number(t.DurationSeconds()) +
                                              QStringLiteral(" с")
                                        : QString();
  const QString P = (t.Param1 & 7) ? QStringLiteral("фазы ") + MonPhaseNames[t.Param1 & 7] + QLatin1Char(' ') : QString();
  const QStringList units = MonValueUnits(t);
  // Scale 3 and a scale past the end of the list both fall back to the first unit. The empty test
  // has to come first, since units[0] is evaluated even when the scale is valid.
  const QString U = units.isEmpty() ? QString() : QLatin1Char(' ') + units.value(t.UnitScale() == 3 ? 0 : t.UnitScale(), units[0]);
  QString s;
  switch (f) {
    case mfNone: s = QStringLiteral("Без условия"); break;
    case mfTask:
      // Task numbers are bits 0-5, as in the task table.
      s = QStringLiteral("Задание ") + QString::number(t.Value[0] & 0x3F) +
          ((t.Value[0] & 0x80) ? QStringLiteral(" неактивно") : QStringLiteral(" активно")) + D;
      break;
    case mfDateTime:
      s = QStringLiteral("Дата и время ") + C + MonDateTimeText(t);
      if (t.Param3 <= 5) s += QStringLiteral(" (") + MonPeriodNames[t.Param3] + QLatin1Char(')');
      break;
    case mfState: {
      const QString name = MonStateOrEventName(t.ValueInt());
      s = (t.Flag(1) ? QStringLiteral("Нет состояния ") : QStringLiteral("Состояние ")) + QLatin1Char('\'') +
          (name.isEmpty() ? QString::number(t.ValueInt()) : name) + QLatin1Char('\'');
      break;
    }
    case mfFrequency: s = QStringLiteral("Частота сети ") + C + V + QStringLiteral(" Гц") + D; break;
    case mfTemperature: s = QStringLiteral("Температура ") + C + V + QStringLiteral(" °C") + D; break;
    case mfVoltage: s = QStringLiteral("Напряжение ") + P + C + V + U + D; break;
    case mfCurrent: s = QStringLiteral("Ток ") + P + C + V + U + D; break;
    case mfPower: {
      static const char* const types[] = {"активная P+ ", "активная P- ", "реактивная Q+ ",
                                          "реактивная Q- ", "активная P± ", "реактивная Q± "};
      QString type;
      // Types 4 and 5 are worded only for averaged power, as the editor offers just the first four
      // for instantaneous power. The bound also keeps the index inside the six-entry array.
      if (t.Param2 <= 3 || (t.Param2 <= 5 && t.Param3 != 0)) type = QString::fromUtf8(types[t.Param2]);
      QString averaging;
      if (t.Param3 == 0) averaging = QStringLiteral("мгновенная ") + (P.isEmpty() ? QStringLiteral("суммарная ") : P);
      else if (t.Param3 == 1) averaging = QStringLiteral("3 мин. усреднения ");
      else if (t.Param3 == 2) averaging = QStringLiteral("30 мин. усреднения ");
      s = QStringLiteral("Мощность ") + type + averaging + C + V + U + D;
      break;
    }
    case mfEnergy: {
      static const char* const types[] = {"активная E+ ", "активная E- ", "реактивная R+ ", "реактивная R- ",
                                          "активная E± ", "реактивная R± ", "активная E+ - E- ", "реактивная R+ - R- "};
      const QString type = t.Param2 <= 7 ? QString::fromUtf8(types[t.Param2]) : QString();
      const QString tariffs = t.Param1 ? QStringLiteral("тарифа ") + MonTariffLetters(t.Param1) + QLatin1Char(' ')
                                       : QStringLiteral("бестарифная ");
      // Accumulation codes start at 2, so codes 2 to 6 map to names 0 to 4; losses below stop at
      // code 5.
      const QString accumulation =
          t.Param3 >= 2 && t.Param3 <= 6 ? MonAccumulationNames[t.Param3 - 2] + QLatin1Char(' ') : QString();
      s = QStringLiteral("Энергия ") + type + tariffs + accumulation + C + V + U + D;
      break;
    }
    case mfLosses: {
      const QString type = t.Param2 <= 1 ? MonLossTypeNames[t.Param2] + QLatin1Char(' ') : QString();
      const QString accumulation =
          t.Param3 >= 2 && t.Param3 <= 5 ? MonAccumulationNames[t.Param3 - 2] + QLatin1Char(' ') : QString();
      s = QStringLiteral("Потери ") + type + P + accumulation + C + V + U + D;
      break;
    }
    case mfRelay:
      s = QStringLiteral("Реле ") + MonOutputName(t.Value[0]) +
          ((t.Value[0] & 0x80) ? QStringLiteral(" выключено") : QStringLiteral(" включено")) + D;
      break;
    // Manual switching returns here, before the link phrase is added. Only a marked record tells
    // how long the switching lasts, and a zero duration is worded as permanent.
    case MonManualSwitching:
      s = QStringLiteral("Ручное управление реле ") + MonOutputName(t.Output);
      if (record.Marked()) s += t.DurationSeconds() ? D : QStringLiteral(" постоянно");
      return s;
    case MonConfigurationChange: return QStringLiteral("Изменение конфигурации мониторинга");
    default: s = QStringLiteral("Неизвестное событие (") + QString::number(f) + QLatin1Char(')'); break;
  }
  return s + LinkPart(t);
}

QStringList MonArchiveTexts(const TMonArchiveRecord& r) {
  QStringList c;
  c << Two(r.Time[3]) + QLatin1Char('-') + Two(r.Time[4]) + QLatin1Char('-') + Two(r.Time[5]) + QLatin1Char(' ') +
           Two(r.Time[2]) + QLatin1Char(':') + Two(r.Time[1]) + QLatin1Char(':') + Two(r.Time[0]);
  c << (r.Marked() ? QStringLiteral("*") : QString());
  c << (r.Task ? QString::number(r.Task) : QString());
  c << MonTariffLetters(r.Copy.Tariffs);
  c << MonArchiveDescription(r);
  const uint8_t out = r.Copy.Output;
  // The unmarked record of a manual switching gets no output cell.
  const bool endOfManual = r.Copy.Function() == MonManualSwitching && !r.Marked();
  // The level is '1' when the active level in bit 7 agrees with the mark. Output 0x83 gives '1'
  // when marked and '0' when not; output 0x03 gives the reverse.
  if ((out & 0x7F) && !endOfManual)
    c << MonOutputName(out) + QStringLiteral(" = ") +
             (bool(out & 0x80) == r.Marked() ? QStringLiteral("'1'") : QStringLiteral("'0'"));
  else
    c << QString();
  return c;
}

QStringList MonArchiveDefaultTexts() {
  return {QStringLiteral("01-01-01 00:00:00"), QString(), QString(), QString(), QString(), QString()};
}
