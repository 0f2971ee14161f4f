/*
 * Holds the rules of the tariff schedule on plain arrays: what a meter type supports, how an edit
 * spreads to other half-hours, what blocks a write, and how a schedule turns into text tables and
 * back. Each half-hour is a bit mask with tariff A in bit 0, and the calendar stores season
 * numbers counted from 1, while the season, month and day indexes count from 0. The functions
 * share no state beyond the TTariffData passed in. Loading parses into local buffers first and
 * touches that data only once the tables have been accepted.
 */
#include "tariff_core.h"

#include "exception.h"
#include "meter_clock.h"
#include "month_names.h"

#include <QDate>

#include <bit>
#include <cstring>

const char* const TariffFileErrorText = "Указанный файл не таблица тарифов";

namespace {

// False for 0 as well as for two or more bits, so a half-hour without a tariff fails the overlap
// tests too.
bool OneTariff(uint8_t mask) { return std::popcount(mask) == 1; }

[[noreturn]] void FileError() { throw Exception(QString::fromUtf8(TariffFileErrorText)); }

// The end hour wraps, so the last half-hour, h = 47, runs from minute 1410 to 1440 and reads 23:30
// to 00:00, not 24:00.
QString HalfHourText(int h, const char* separator) {
  const int from = h * 30, to = (h + 1) * 30;
  return QStringLiteral("%1:%2%3%4:%5")
      .arg(from / 60, 2, 10, QLatin1Char('0'))
      .arg(from % 60, 2, 10, QLatin1Char('0'))
      .arg(QLatin1String(separator))
      .arg((to / 60) % 24, 2, 10, QLatin1Char('0'))
      .arg(to % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The calendars start as months rather than zeros, because season numbers count from 1. The masks
// do start at 0, so OptionsFromData reports DisableOverlap as false until each half-hour has a
// tariff.
void TTariffData::Init(const QDateTime& now) {
  std::memset(FWorkdayZones, 0, sizeof FWorkdayZones);
  std::memset(FWeekendZones, 0, sizeof FWeekendZones);
  for (int s = 0; s < TariffSchedules; ++s) SetCalendarMonths(*this, s);
  FReserveDate = now;
}

// Mask 5 has bits 0 and 2 set and gives "AC".
QString TariffMaskToText8(uint8_t mask) {
  if (mask == 0) return QStringLiteral("-");
  QString text;
  for (int k = 0; k < 8; ++k)
    if (mask & (1u << k)) text += QChar(u'A' + k);
  return text;
}

// The letters are OR-ed together, so their order and repeats do not matter: "CA" and "ACA" both
// give 5. An empty text or a leading "-" gives 0, and whatever follows the first "-" is not
// checked.
uint8_t TextToTariffMask8(const QString& text) {
  uint8_t mask = 0;
  for (QChar c : text) {
    if (c == QLatin1Char('-')) break;
    if (c < QLatin1Char('A') || c > QLatin1Char('H'))
      throw Exception(QStringLiteral("Недопустимый символ тарифа: \"%1\"").arg(c));
    mask |= uint8_t(1u << (c.unicode() - u'A'));
  }
  return mask;
}

TTariffCaps TariffCaps(int kind, int version) {
  TTariffCaps c;
  c.Kind = kind;
  c.Version = version;
  // The version range depends on the kind here, whereas Short looks at the version alone, so the
  // two flags are decided independently of each other.
  c.Arbitrary = ((kind == 0 || kind == 1) && version >= 325 && version <= 499) ||
                ((kind == 2 || kind == 3) && version >= 115);
  c.Short = version >= 500 && version <= 599;
  c.SeasonCount = c.Short ? 7 : 12;
  return c;
}

void SetCalendarMonths(TTariffData& d, int s) {
  // Fills all 31 places of a month, including those that are no day: February 30 holds 2 as well.
  // Code that counts or checks days has to skip them with IsValidTariffDay.
  for (int m = 0; m < TariffMonths; ++m) std::memset(d.FSeasonCalendar[s][m], m + 1, TariffDays);
}

void ClearCalendar(TTariffData& d, int s) { std::memset(d.FSeasonCalendar[s], 0, sizeof d.FSeasonCalendar[s]); }

// Both arguments count from 0 and MaxDaysInMonth takes the month from 1. Only the day is
// range-checked here; the month must already be 0 to 11.
bool IsValidTariffDay(int month, int day) { return day >= 0 && day < MaxDaysInMonth(month + 1); }

QString TariffDayHint(int month, int day) { return DayHint(month + 1, day + 1); }

int CountSeasonChanges(const TTariffData& d) {
  // Starting from season 1 means a calendar whose January 1 holds another season already counts
  // one change. A calendar of months gives 11: January matches the start and each later month adds
  // one. The step from December back to January is not counted.
  int previous = 1, changes = 0;
  for (int m = 0; m < TariffMonths; ++m)
    for (int day = 0; day < TariffDays; ++day) {
      if (!IsValidTariffDay(m, day)) continue;
      const int season = d.FSeasonCalendar[0][m][day];
      if (season != previous) {
        ++changes;
        previous = season;
      }
    }
  return changes;
}

namespace {

// Counts runs of equal neighbouring masks. Midnight opens the first run, so a day with one mask
// throughout gives 1 and a day that changes at each half-hour gives 48.
int WalkEntries(const uint8_t* masks) {
  int entries = 0;
  for (int h = 0; h < TariffHalfHours; ++h)
    if (h == 0 || masks[h] != masks[h - 1]) ++entries;
  return entries;
}

// Equal day types share their entries: two identical days of 3 runs cost 3, but if they differ in
// a single half-hour both walks are added.
int SeasonEntries(const TTariffData& d, int season) {
  const uint8_t* work = d.FWorkdayZones[0][season];
  const uint8_t* off = d.FWeekendZones[0][season];
  if (std::memcmp(work, off, TariffHalfHours) == 0) return WalkEntries(work);
  return WalkEntries(work) + WalkEntries(off);
}

}  // namespace

// `upTo` is a count of seasons, not an index, and must not exceed TariffSeasons.
int CountZoneEntries(const TTariffData& d, int upTo) {
  int entries = 0;
  for (int season = 0; season < upTo; ++season) entries += SeasonEntries(d, season);
  return entries;
}

// Stops at the first fault, so the order of the checks decides which message the user sees. The
// option checks look at schedule s and leave Page and Season at their defaults; the later ones
// also say where the editor should go.
TTariffFault CheckTariffWrite(const TTariffData& d, int s, const TTariffOptions& o, const TTariffCaps& caps,
                              const std::function<QString(int)>& seasonName) {
  if (o.DisableOverlap) {
    for (int season = 0; season < TariffSeasons; ++season)
      for (int h = 0; h < TariffHalfHours; ++h)
        if (!OneTariff(d.FWorkdayZones[s][season][h]) || !OneTariff(d.FWeekendZones[s][season][h]))
          return {QStringLiteral("Обнаружено перекрытие тарифов для сезона: ") + seasonName(season)};
  }
  if (o.DuplicateDays) {
    for (int season = 0; season < TariffSeasons; ++season)
      if (std::memcmp(d.FWorkdayZones[s][season], d.FWeekendZones[s][season], TariffHalfHours) != 0)
        return {QStringLiteral("Тарифное расписание для рабочих и выходных дней не совпадает")};
  }
  if (o.DuplicateSeason) {
    // Season 0 is the reference, so comparing the other eleven with it is enough to prove all
    // twelve equal.
    for (int season = 1; season < TariffSeasons; ++season)
      if (std::memcmp(d.FWorkdayZones[s][season], d.FWorkdayZones[s][0], TariffHalfHours) != 0 ||
          std::memcmp(d.FWeekendZones[s][season], d.FWeekendZones[s][0], TariffHalfHours) != 0)
        return {QStringLiteral("Тарифное расписание не совпадает для всех сезонов")};
  }
  if (!caps.Short) return {};

  // The meter's own limits, always on the main schedule.
  for (int m = 0; m < TariffMonths; ++m)
    for (int day = 0; day < TariffDays; ++day)
      if (IsValidTariffDay(m, day) && d.FSeasonCalendar[0][m][day] > 7)
        return {QStringLiteral("Для данного счетчика номер тарифного сезона в календаре не может превышать 7 !"),
                tpSeasons};
  // The limit is inclusive: 30 changes pass and the 31st fails. A calendar of months, with 11, is
  // well within it.
  if (CountSeasonChanges(d) > 30)
    return {QStringLiteral("Для данного счетчика слишком много переключений тарифных сезонов !"), tpSeasons};
  // Applies whatever the option boxes say. Only the single bits of A to D pass, so an empty
  // half-hour (0), a pair such as A and B (3) and tariff E (16) are refused alike.
  for (int season = 0; season < 7; ++season)
    for (int h = 0; h < TariffHalfHours; ++h)
      for (uint8_t mask : {d.FWorkdayZones[0][season][h], d.FWeekendZones[0][season][h]})
        if (mask != 1 && mask != 2 && mask != 4 && mask != 8)
          return {QStringLiteral("Для данного счетчика в тарифной зоне можно устанавливать\n"
                                 "только один из тарифов от A до D !"),
                  tpZones, season};
  // The total is kept here, season by season, so that the fault can name the season that crosses
  // the limit. With 10 entries per season, six seasons make 60 and the seventh makes 70, so index
  // 6 is reported.
  int entries = 0;
  for (int season = 0; season < 7; ++season) {
    entries += SeasonEntries(d, season);
    if (entries > 64)
      return {QStringLiteral("Для данного счетчика слишком сложное тарифное расписание !"), tpZones, season};
  }
  return {};
}

// Three options start as true and are cleared by the first counterexample in any season.
// DisableChange does not depend on the data and comes back true each time.
TTariffOptions OptionsFromData(const TTariffData& d, int s) {
  TTariffOptions o;
  o.DisableChange = true;
  o.DisableOverlap = true;
  o.DuplicateDays = true;
  o.DuplicateSeason = true;
  for (int season = 0; season < TariffSeasons; ++season) {
    const uint8_t* work = d.FWorkdayZones[s][season];
    const uint8_t* off = d.FWeekendZones[s][season];
    for (int h = 0; h < TariffHalfHours; ++h)
      if (!OneTariff(work[h]) || !OneTariff(off[h])) o.DisableOverlap = false;
    if (std::memcmp(work, off, TariffHalfHours) != 0) o.DuplicateDays = false;
    if (std::memcmp(work, d.FWorkdayZones[s][0], TariffHalfHours) != 0 ||
        std::memcmp(off, d.FWeekendZones[s][0], TariffHalfHours) != 0)
      o.DuplicateSeason = false;
  }
  return o;
}

// Changes one half-hour and then copies it as the options demand. The caller must have dealt with
// DisableChange, which is not looked at here.
void ClickZone(TTariffData& d, int s, int season, int dayType, int h, int tariff, const TTariffOptions& o) {
  uint8_t* own = d.Zones(s, season, dayType);
  const uint8_t bit = uint8_t(1u << tariff);
  // With A set (1), a click on C gives 4 when overlap is disabled and 1 ^ 4 = 5 otherwise; a
  // second click on C then returns to 1. When overlap is disabled, clicking the tariff already set
  // leaves it set, so a click cannot empty the half-hour.
  own[h] = o.DisableOverlap ? bit : uint8_t(own[h] ^ bit);
  // Must come before the season copy below, which takes both day types from this season and would
  // otherwise spread the old mask of the other day type.
  if (o.DuplicateDays) d.Zones(s, season, 1 - dayType)[h] = own[h];
  if (o.DuplicateSeason) {
    for (int other = 0; other < TariffSeasons; ++other) {
      d.FWorkdayZones[s][other][h] = d.FWorkdayZones[s][season][h];
      d.FWeekendZones[s][other][h] = d.FWeekendZones[s][season][h];
    }
  }
}

void ForbidOverlap(TTariffData& d, int s) {
  // The list holds pointers to the first season row of each array, so the loop edits the schedule
  // itself and not a copy.
  for (auto* zones : {d.FWorkdayZones[s], d.FWeekendZones[s]})
    for (int season = 0; season < TariffSeasons; ++season)
      for (uint8_t& mask : zones[season]) mask = mask ? uint8_t(mask & -mask) : uint8_t(1);
}

void CopyWorkdayToWeekend(TTariffData& d, int s, int season, bool allSeasons) {
  for (int i = 0; i < TariffSeasons; ++i)
    if (allSeasons || i == season) std::memcpy(d.FWeekendZones[s][i], d.FWorkdayZones[s][i], TariffHalfHours);
}

void CopySeasonToAll(TTariffData& d, int s, int season) {
  for (int i = 0; i < TariffSeasons; ++i) {
    // Skipping the source also keeps memcpy from being called with overlapping ranges, which is
    // undefined.
    if (i == season) continue;
    std::memcpy(d.FWorkdayZones[s][i], d.FWorkdayZones[s][season], TariffHalfHours);
    std::memcpy(d.FWeekendZones[s][i], d.FWeekendZones[s][season], TariffHalfHours);
  }
}

// The calendar and the reserve date stay as they are.
void ClearZones(TTariffData& d, int s) {
  std::memset(d.FWorkdayZones[s], 0, sizeof d.FWorkdayZones[s]);
  std::memset(d.FWeekendZones[s], 0, sizeof d.FWeekendZones[s]);
}

// SetCell takes the column first. ParseZones reads this same layout back, so the table size and
// the "/" between the day types must change in both places together. With TariffMaskToText8, masks
// 1 and 3 give "A/AB" and two empty masks give "-/-".
TStringTable TariffZoneTable(const TTariffData& d, int s, const TMaskToText& toText) {
  TStringTable t(TariffSeasons + 1, TariffHalfHours + 1);
  t.SetCell(0, 0, QStringLiteral("Время"));
  for (int season = 0; season < TariffSeasons; ++season) t.SetCell(season + 1, 0, QStringLiteral("S%1").arg(season + 1));
  for (int h = 0; h < TariffHalfHours; ++h) {
    t.SetCell(0, h + 1, HalfHourText(h, "-"));
    for (int season = 0; season < TariffSeasons; ++season)
      t.SetCell(season + 1, h + 1,
                toText(d.FWorkdayZones[s][season][h]) + QLatin1Char('/') + toText(d.FWeekendZones[s][season][h]));
  }
  return t;
}

TStringTable TariffCalendarTable(const TTariffData& d, int s) {
  TStringTable t(TariffMonths + 1, TariffDays + 1);
  t.SetCell(0, 0, QStringLiteral("День/месяц"));
  for (int m = 0; m < TariffMonths; ++m) t.SetCell(m + 1, 0, ShortMonthName(m + 1));
  for (int day = 0; day < TariffDays; ++day) {
    t.SetCell(0, day + 1, QString::number(day + 1));
    // Places that are no day are written too, so their bytes survive saving and loading.
    for (int m = 0; m < TariffMonths; ++m)
      t.SetCell(m + 1, day + 1, QStringLiteral("S%1").arg(d.FSeasonCalendar[s][m][day]));
  }
  return t;
}

TStringTable TariffDateTable(const QDateTime& date) {
  TStringTable t(2, 1);
  t.SetCell(0, 0, QStringLiteral("Переход на резервное расписание:"));
  // Only two digits of the year are kept; ParseFileDate reads them as 2000 to 2099.
  t.SetCell(1, 0, date.toString(QStringLiteral("dd-MM-yy")));
  return t;
}

namespace {

// A saved cell keeps the blanks that framed it.
QString CellText(const TStringTable& t, int col, int row) { return TrimText(t.Cell(col, row)); }

// The size must match exactly, but the header row and the time column are not compared. False
// means a malformed table, and the outputs may then be partly filled, so the caller passes scratch
// buffers.
bool ParseZones(const TStringTable& t, const TTextToMask& toMask, uint8_t (&work)[TariffSeasons][TariffHalfHours],
                uint8_t (&off)[TariffSeasons][TariffHalfHours]) {
  if (t.RowCount() != TariffHalfHours + 1 || t.ColCount() != TariffSeasons + 1) return false;
  // Clearing first gives the half-hours after an early end of a column their 0.
  std::memset(work, 0, sizeof work);
  std::memset(off, 0, sizeof off);
  for (int season = 0; season < TariffSeasons; ++season) {
    for (int h = 0; h < TariffHalfHours; ++h) {
      const QString cell = CellText(t, season + 1, h + 1);
      const qsizetype slash = cell.indexOf(QLatin1Char('/'));
      // A cell without "/" ends its column; the half-hours after it stay without tariff.
      if (slash < 0) break;
      // With TextToTariffMask8, "AC/-" gives 5 and 0. Its exception on a bad letter becomes a
      // plain false, so the user gets the general file error.
      try {
        work[season][h] = toMask(cell.left(slash));
        off[season][h] = toMask(cell.mid(slash + 1));
      } catch (const Exception&) {
        return false;
      }
    }
  }
  return true;
}

// The season number of a calendar cell: the digits after its first "S" (0 without "S");
// -1 for no number or any other character after the "S", -2 for a number beyond the byte.
// A meter's calendar holds any byte (place-holders on days that do not exist), so every
// season a file can have been saved with loads back; the season limits are Write's checks.
int CellSeason(const QString& cell) {
  const qsizetype at = cell.indexOf(QLatin1Char('S'));
  if (at < 0) return 0;
  const QStringView digits = QStringView(cell).mid(at + 1);
  if (digits.isEmpty()) return -1;
  int season = 0;
  for (QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    season = season * 10 + (c.unicode() - u'0');
    // Tested after each digit, so a long row of digits is refused before the int can overflow:
    // "S300" goes 3, 30, 300 and stops.
    if (season > 255) return -2;
  }
  return season;
}

// A mismatch is not an error for the loader, which then falls back to the months and returns a
// notice.
bool IsCalendarTable(const TStringTable& t) {
  return t.RowCount() == TariffDays + 1 && t.ColCount() == TariffMonths + 1;
}

void ParseCalendar(const TStringTable& t, uint8_t (&calendar)[TariffMonths][TariffDays]) {
  for (int m = 0; m < TariffMonths; ++m)
    for (int day = 0; day < TariffDays; ++day) {
      const int season = CellSeason(CellText(t, m + 1, day + 1));
      // Both negative results end the load. The season must be tested before the cast, which would
      // turn -1 into 255.
      if (season < 0) FileError();
      calendar[m][day] = uint8_t(season);
    }
}

bool ParseFileDate(const QString& text, QDateTime& out) {
  if (text.size() != 8 || text[2] != QLatin1Char('-') || text[5] != QLatin1Char('-')) return false;
  // Digits are checked one by one because toInt would also accept a sign, as in "+5".
  for (int i : {0, 1, 3, 4, 6, 7})
    if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return false;
  const QDate date(2000 + text.mid(6, 2).toInt(), text.mid(3, 2).toInt(), text.mid(0, 2).toInt());
  // Rejects dates that have the right form but do not exist, such as "31-02-24".
  if (!date.isValid()) return false;
  // On the meter's wall clock: midnight is the hour some zones skip (Santiago in September).
  out = MeterWallClock(date, QTime(0, 0));
  return true;
}

}  // namespace

TTariffLoadNotice LoadTariffTables(TTariffData& d, int s, const std::vector<TStringTable>& tables,
                                   const TTextToMask& toMask, const std::function<void()>& onZones) {
  // Every table is read before anything is replaced: a refused file changes nothing, so a Write
  // after it cannot send half a file.
  uint8_t work[TariffSeasons][TariffHalfHours], off[TariffSeasons][TariffHalfHours];
  if (tables.empty() || !ParseZones(tables[0], toMask, work, off)) FileError();
  const bool hasCalendar = tables.size() >= 2 && IsCalendarTable(tables[1]);
  uint8_t calendar[TariffMonths][TariffDays];
  TTariffLoadNotice notice = hasCalendar ? TTariffLoadNotice::None : TTariffLoadNotice::NoCalendar;
  QDateTime date;
  if (hasCalendar) {
    ParseCalendar(tables[1], calendar);
    // The date matters only for the reserve schedule and is looked for only beside a usable
    // calendar. A table of the wrong shape gives a notice and keeps the old date, while a bad date
    // in a table of the right shape refuses the whole file.
    if (s == 1) {
      if (tables.size() < 3 || tables[2].RowCount() != 1 || tables[2].ColCount() != 2)
        notice = TTariffLoadNotice::NoReserveDate;
      else if (!ParseFileDate(CellText(tables[2], 1, 0), date))
        FileError();
    }
  }

  // Parsing is over at this point, so no malformed cell can interrupt the replacement.
  std::memcpy(d.FWorkdayZones[s], work, sizeof work);
  std::memcpy(d.FWeekendZones[s], off, sizeof off);
  if (hasCalendar) std::memcpy(d.FSeasonCalendar[s], calendar, sizeof calendar);
  else SetCalendarMonths(d, s);
  // `date` stays invalid unless one was parsed above, which leaves the stored reserve date alone.
  if (date.isValid()) d.FReserveDate = date;
  // Runs last, so the callback already sees the new calendar and date as well as the zones.
  if (onZones) onZones();
  return notice;
}
