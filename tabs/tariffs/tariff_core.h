#pragma once
// The tariff schedule without widgets: the two schedules (main and reserve), what a meter
// supports, the checks of a write, the editing rules, and the text tables of files and printouts.
#include "grid_text.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

constexpr int TariffSchedules = 2;   // 0 main, 1 reserve
constexpr int TariffSeasons = 12;
constexpr int TariffHalfHours = 48;
constexpr int TariffMonths = 12;
constexpr int TariffDays = 31;

enum TTariffDayType { tdWorkday = 0, tdWeekend = 1 };

struct TTariffData {
  uint8_t FWorkdayZones[TariffSchedules][TariffSeasons][TariffHalfHours] = {};
  uint8_t FWeekendZones[TariffSchedules][TariffSeasons][TariffHalfHours] = {};
  uint8_t FSeasonCalendar[TariffSchedules][TariffMonths][TariffDays] = {};
  QDateTime FReserveDate;

  // Both calendars the months, all masks 0, the reserve date `now`.
  void Init(const QDateTime& now);
  uint8_t* Zones(int s, int season, int dayType) {
    return dayType == tdWorkday ? FWorkdayZones[s][season] : FWeekendZones[s][season];
  }
};

// Masks and letters as a tab of the family converts them.
using TMaskToText = std::function<QString(uint8_t)>;
using TTextToMask = std::function<uint8_t(const QString&)>;
// Eight tariffs A to H: "-" for 0, else the letters of the set bits from bit 0 up.
QString TariffMaskToText8(uint8_t mask);
// Up to the first "-" every character must be a capital A to H; throws Exception otherwise.
uint8_t TextToTariffMask8(const QString& text);

// ---- what a meter holds

struct TTariffCaps {
  int Kind = 0;
  int Version = 0;
  bool Arbitrary = false;  // a calendar of its own and the reserve schedule
  bool Short = false;      // versions 500 to 599: parameters 71 to 73, tariffs A to D
  int SeasonCount = 12;
};
TTariffCaps TariffCaps(int kind, int version);

// ---- calendar helpers

// The months: place of month m holds m + 1.
void SetCalendarMonths(TTariffData& d, int s);
void ClearCalendar(TTariffData& d, int s);
// February 1 to 29, April, June, September and November 1 to 30, other months 1 to 31.
bool IsValidTariffDay(int month, int day);
// "5 января" for month 0, day 4; empty for a place that is no day.
QString TariffDayHint(int month, int day);

// ---- the checks of a write

enum TTariffPage { tpNone = -1, tpZones = 0, tpSeasons = 1 };
struct TTariffOptions {
  bool DisableChange = false;
  bool DisableOverlap = false;
  bool DuplicateDays = false;
  bool DuplicateSeason = false;
};
struct TTariffFault {
  QString Message;          // empty: every check passed
  int Page = tpNone;        // where the editor goes
  int Season = -1;          // the season selector's new place
  bool Failed() const { return !Message.isEmpty(); }
};
// Steps 1 to 4 in their order on schedule s; `seasonName` gives the selector's text of a season.
TTariffFault CheckTariffWrite(const TTariffData& d, int s, const TTariffOptions& options, const TTariffCaps& caps,
                              const std::function<QString(int)>& seasonName);
// Season changes of the main calendar over the valid days (the previous season starts at 1).
int CountSeasonChanges(const TTariffData& d);
// Zone entries of seasons 1 to `upTo` of the main zones (a season with equal day types once).
int CountZoneEntries(const TTariffData& d, int upTo);

// ---- editing

// The three option states the data shows (RefreshOptions), on schedule s.
TTariffOptions OptionsFromData(const TTariffData& d, int s);
// A click on tariff column `tariff` (0 = A) of a half-hour; DisableChange is the caller's.
void ClickZone(TTariffData& d, int s, int season, int dayType, int halfHour, int tariff, const TTariffOptions& o);
// Every half-hour keeps its lowest tariff; one without a tariff gets A.
void ForbidOverlap(TTariffData& d, int s);
// Working days over days off: of the season, or of every season.
void CopyWorkdayToWeekend(TTariffData& d, int s, int season, bool allSeasons);
// The season's masks to every other season.
void CopySeasonToAll(TTariffData& d, int s, int season);
void ClearZones(TTariffData& d, int s);

// ---- text tables of files and printouts

// 13 × 49: "Время", "S1".."S12"; "hh:nn-hh:nn"; working-day text "/" day-off text.
TStringTable TariffZoneTable(const TTariffData& d, int s, const TMaskToText& toText);
// 13 × 32: "День/месяц", abbreviated months; days 1 to 31; "S" + season.
TStringTable TariffCalendarTable(const TTariffData& d, int s);
// 2 × 1: "Переход на резервное расписание:", the date as "dd-mm-yy".
TStringTable TariffDateTable(const QDateTime& date);

// What a file load did beyond replacing data; the caller shows the notices.
enum class TTariffLoadNotice { None, NoCalendar, NoReserveDate };
// Applies up to three tables to schedule s. Throws Exception "Указанный файл не таблица
// тарифов" on a malformed table before anything is replaced. `onZones` runs after the
// zones were replaced.
TTariffLoadNotice LoadTariffTables(TTariffData& d, int s, const std::vector<TStringTable>& tables,
                                   const TTextToMask& toMask, const std::function<void()>& onZones);

extern const char* const TariffFileErrorText;  // "Указанный файл не таблица тарифов"
