/*
 * Holds the calendar as twelve six-byte month records and turns them into tables and back, with no
 * device or widget calls. Day marks go through CalDayMask and SetCalDayMask, which the toggle, the
 * count and the loader share. LoadCalendarTables reverses CalendarTable and SeasonsTable, so the
 * month label, the plus mark and the date text must stay in step on both sides. CalWriteProblem
 * looks at the finished records before a write and relies on flags that the loader clears.
 */
#include "calendar_core.h"

#include "exception.h"
#include "month_names.h"

#include <bit>

namespace {

const char* const SeasonFormat = "dd.MM.yyyy hh:mm:ss";

}  // namespace

const char* const CalLoadErrorText = "Cчитанный файл не таблицы календаря и сезонов";

// Each byte is widened before its shift: a plain uint8_t would be promoted to int, and m[3] of 128
// or more shifted by 24 would reach the sign bit. Bit 6 of m[3] ends up as bit 30, day 31.
uint32_t CalDayMask(const TCalMonth& m) {
  return uint32_t(m[0]) | uint32_t(m[1]) << 8 | uint32_t(m[2]) << 16 | uint32_t(m[3]) << 24;
}

void SetCalDayMask(TCalMonth& m, uint32_t mask) {
  for (int i = 0; i < 4; ++i) m[i] = uint8_t(mask >> (8 * i));
}

bool CalHoliday(const TCalMonth& m, int day) { return day >= 1 && day <= 32 && (CalDayMask(m) >> (day - 1)) & 1u; }

void ToggleCalHoliday(TCalMonth& m, int day) {
  if (day >= 1 && day <= 31) SetCalDayMask(m, CalDayMask(m) ^ (1u << (day - 1)));
}

int CalYear(const TCalMonth& m) { return 2000 + m[4]; }

uint8_t CalReadYearIndex(int month, int currentMonth) { return month < currentMonth ? 1 : 0; }

// A record of 2027 gives 1 when the PC's year is 2026; one of 2025 gives -1, which the cast turns
// into 255.
uint8_t CalWriteYearIndex(const TCalMonth& m, int pcYear) { return uint8_t(CalYear(m) - pcYear); }

QString CalMonthAbbrev(int month) { return ShortMonthName(month); }

QString CalMonthLabel(const TCalMonth& record, int month) {
  return CalMonthAbbrev(month) + QLatin1Char(' ') + QStringLiteral("%1").arg(CalYear(record) % 100, 2, 10, QLatin1Char('0'));
}

// The hint and the grid do not know the year: the days a month can have in any year.
QString CalDayHint(int month, int day) { return DayHint(month, day); }

QString CalSeasonText(const QDateTime& when) { return when.toString(QString::fromLatin1(SeasonFormat)); }

QDateTime ParseCalSeasonText(const QString& text) {
  // Date and time apart: a date-time parse would read them in the PC's zone.
  const QString t = TrimText(text);
  const int space = t.indexOf(QLatin1Char(' '));
  const QDate date = QDate::fromString(space < 0 ? t : t.left(space), QStringLiteral("dd.MM.yyyy"));
  if (!date.isValid()) return QDateTime();
  if (space < 0) return MeterWallClock(date, QTime(0, 0));
  const QString timeText = t.mid(space + 1);
  // A time such as 7:05 has no seconds and is taken by the last format.
  for (const char* format : {"hh:mm:ss", "H:mm:ss", "H:mm"}) {
    const QTime time = QTime::fromString(timeText, QString::fromLatin1(format));
    if (time.isValid()) return MeterWallClock(date, time);
  }
  return QDateTime();
}

// Months are columns here and days are rows, the transpose of the grid on screen.
TStringTable CalendarTable(const TCalMonths& months) {
  TStringTable t(13, 32);
  t.SetCell(0, 0, QStringLiteral("число"));
  for (int d = 1; d <= 31; ++d) t.SetCell(0, d, QString::number(d));
  for (int m = 1; m <= 12; ++m) {
    t.SetCell(m, 0, CalMonthLabel(months[m - 1], m));
    for (int d = 1; d <= 31; ++d)
      t.SetCell(m, d, CalHoliday(months[m - 1], d) ? QStringLiteral("+") : QStringLiteral(" "));
  }
  return t;
}

TStringTable SeasonsTable(const TCalendarData& data) {
  TStringTable t(2, 4);
  t.SetCell(0, 0, QStringLiteral("Параметр"));
  t.SetCell(1, 0, QStringLiteral("Значение"));
  t.SetCell(0, 1, QStringLiteral("Начало сезона 'лето'"));
  t.SetCell(1, 1, CalSeasonText(data.Summer));
  t.SetCell(0, 2, QStringLiteral("Начало сезона 'зима'"));
  t.SetCell(1, 2, CalSeasonText(data.Winter));
  t.SetCell(0, 3, QStringLiteral("Режим записи"));
  t.SetCell(1, 3, QString::number(data.WriteMode));
  return t;
}

void LoadCalendarTables(const TStringTable& calendar, const TStringTable* seasons, TCalendarData& data) {
  const auto fail = [] { throw Exception(QString::fromUtf8(CalLoadErrorText)); };
  if (calendar.RowCount() != 32 || calendar.ColCount() != 13) fail();
  // The work goes on in a copy that is assigned at the end, so a throw leaves `data` as it was.
  // The copy also keeps the old dates and write mode when there is no seasons table of the right
  // shape.
  TCalendarData loaded = data;
  // Loaded months lose the meter's mark, so CalWriteProblem tests them all.
  loaded.FromMeter = {};
  for (int m = 1; m <= 12; ++m) {
    TCalMonth record{};
    // "мар 26": the year is what follows the month's name.
    const QString label = TrimText(calendar.Cell(m, 0));
    bool ok = false;
    const int year = label.mid(label.lastIndexOf(QLatin1Char(' ')) + 1).toInt(&ok);
    // Without a space lastIndexOf gives -1 and the whole label is parsed, so a bare "26" would
    // pass as a number; the last test refuses it.
    if (!ok || year < 0 || year > 255 || label.indexOf(QLatin1Char(' ')) < 0) fail();
    record[4] = uint8_t(year);
    uint32_t mask = 0;
    for (int d = 1; d <= 31; ++d)
      if (TrimText(calendar.Cell(m, d)) == QLatin1String("+")) mask |= 1u << (d - 1);
    SetCalDayMask(record, mask);
    loaded.Months[m - 1] = record;
  }
  if (seasons && seasons->RowCount() == 4 && seasons->ColCount() == 2) {
    const QDateTime summer = ParseCalSeasonText(seasons->Cell(1, 1));
    const QDateTime winter = ParseCalSeasonText(seasons->Cell(1, 2));
    bool ok = false;
    const int mode = TrimText(seasons->Cell(1, 3)).toInt(&ok);
    // A season date must fit the meter's year byte and the pickers.
    for (const QDateTime& when : {summer, winter})
      if (!when.isValid() || when.date().year() < CalFirstYear || when.date().year() > CalLastYear) fail();
    if (!ok) fail();
    loaded.Summer = summer;
    loaded.Winter = winter;
    // ShowData looks up a radio button by this number and the ids are 0..3, so another number
    // falls back to 0.
    loaded.WriteMode = mode >= 0 && mode <= 3 ? mode : 0;
  }
  data = loaded;
}

QString CalWriteProblem(const TCalMonths& months, int pcYear, const TCalFromMeter& fromMeter) {
  for (int m = 1; m <= 12; ++m) {
    if (fromMeter[m - 1]) continue;
    const TCalMonth& record = months[m - 1];
    const int index = CalYear(record) - pcYear;
    if (index < 0 || index > 1)
      return QStringLiteral("Месяц \"%1\" не входит в календарь на год вперед от %2 г. "
                            "Прочитайте календарь из счетчика или загрузите календарь этого года.")
          .arg(CalMonthLabel(record, m))
          .arg(pcYear);
    const int days = QDate(CalYear(record), m, 1).daysInMonth();
    // In February 2027 days is 28, so marks on 29, 30 and 31 are looked for; in 2028 the search
    // starts at 30.
    for (int d = days + 1; d <= 31; ++d)
      if (CalHoliday(record, d))
        return QStringLiteral("В календаре отмечен несуществующий день: %1 %2 %3 г.")
            .arg(d)
            .arg(GenitiveMonthName(m))
            .arg(CalYear(record));
  }
  return QString();
}

int CalHolidayCount(const TCalMonths& months) {
  int n = 0;
  for (const TCalMonth& m : months) n += std::popcount(CalDayMask(m) & 0x7FFFFFFFu);
  return n;
}
