/*
 * Moves one tariff schedule between TTariffData and the meter, parameter by parameter. The caller
 * obtains the capabilities first, and they choose the parameter numbers, how many seasons are
 * transferred and whether the calendar goes along. Reading and writing follow the same index
 * scheme, so a change in one needs its counterpart in the other. The reserve schedule is refused
 * before any exchange if the meter lacks it.
 */
#include "tariff_exchange.h"

#include "access_session.h"
#include "device.h"
#include "exception.h"

#include <cstring>

const char* const TariffNoReserveText = "Счетчик не поддерживает произвольные тарифные сезоны!\nОперация не выполнена!";

const char* const TariffReserveDateRangeText =
    "Дата перехода на резервное расписание должна быть в пределах 2000-2255 годов";

namespace {

// The type is fixed to uint8_t, so these values pass as parameter numbers and as the index byte
// without a cast.
enum : uint8_t {
  PrmWorkday = 30,
  PrmWeekend = 31,
  PrmCalendar = 54,
  PrmReserveDate = 55,
  PrmShortCalendar = 71,
  PrmShortWorkday = 72,
  PrmShortWeekend = 73,
  CommitIndex = 255,
};
// The main schedule uses indexes 1 to 12 and the reserve one 13 to 24 of the same parameters, so
// the two do not meet.
constexpr int ReserveIndex = 13;  // index of season or month 0 of the reserve schedule
constexpr int CalendarCommitTimeout = 8000;
constexpr int ZonesCommitTimeout = 15000;

void ReadInto(TTabMeter& meter, uint8_t param, int index, uint8_t* out, int size) {
  const TMeterAnswer answer = meter.ReadParamEx(param, 0, 0, uint8_t(index));
  // The length has to be checked before the copy, which takes `size` bytes whatever the answer
  // holds.
  RequireAnswerLength(answer, size, param);
  std::memcpy(out, answer.Data, size);
}

[[noreturn]] void NoReserve() { throw Exception(QString::fromUtf8(TariffNoReserveText)); }

}  // namespace

TTariffCaps ReadTariffCaps(TTabMeter& meter) {
  // A separate statement fixes the order of the two meter calls; as arguments of one call their
  // order would be unspecified.
  const int version = meter.GetVersion();
  return TariffCaps(meter.GetDeviceType(), version);
}

// Fills `d` in place as the answers arrive, so an exception part way leaves the seasons already
// read in it.
void ReadTariffSchedule(TTabMeter& meter, TTariffData& d, int s, const TTariffCaps& caps, bool macroRunning,
                        const TTariffWarn& warn) {
  if (s == 1) {
    // Nothing of the tab's reserve data is given up for a schedule the meter cannot send.
    if (!caps.Arbitrary) NoReserve();
    // If a later read fails, the months not yet reached hold 0 instead of seasons from the
    // previous schedule.
    ClearCalendar(d, 1);
    TMeterDateTime date;
    ReadInto(meter, PrmReserveDate, 1, reinterpret_cast<uint8_t*>(&date), sizeof date);
    d.FReserveDate = BytesToMeterTime(date);
    for (int i = 0; i < TariffSeasons; ++i) {
      ReadInto(meter, PrmWorkday, i + ReserveIndex, d.FWorkdayZones[1][i], TariffHalfHours);
      ReadInto(meter, PrmWeekend, i + ReserveIndex, d.FWeekendZones[1][i], TariffHalfHours);
      ReadInto(meter, PrmCalendar, i + ReserveIndex, d.FSeasonCalendar[1][i], TariffDays);
    }
    return;
  }

  ClearCalendar(d, 0);
  // A calendar row belongs to a month, not to a season, so twelve are read even from a meter with
  // seven seasons. That is why the loop runs to 12 and only the zones are limited by SeasonCount.
  const bool calendar = caps.Arbitrary || caps.SeasonCount == 7;
  for (int i = 0; i < TariffSeasons; ++i) {
    if (i < caps.SeasonCount) {
      ReadInto(meter, caps.Short ? PrmShortWorkday : PrmWorkday, i + 1, d.FWorkdayZones[0][i], TariffHalfHours);
      ReadInto(meter, caps.Short ? PrmShortWeekend : PrmWeekend, i + 1, d.FWeekendZones[0][i], TariffHalfHours);
    }
    if (calendar) ReadInto(meter, caps.Short ? PrmShortCalendar : PrmCalendar, i + 1, d.FSeasonCalendar[0][i], TariffDays);
  }
  if (caps.Arbitrary) return;
  if (caps.SeasonCount == 7) {
    // Seasons 8 to 12 were not read, so masks left from earlier data are removed.
    for (int i = 7; i < TariffSeasons; ++i) {
      std::memset(d.FWorkdayZones[0][i], 0, TariffHalfHours);
      std::memset(d.FWeekendZones[0][i], 0, TariffHalfHours);
    }
  } else {
    // No calendar was read, so the one cleared above gets season = month, matching the twelve
    // seasons just read.
    SetCalendarMonths(d, 0);
    if (!macroRunning)
      warn(QStringLiteral("Счетчик не поддерживает произвольные тарифные сезоны!\n"
                          "Прочитано только основное тарифное расписание по сезонам-месяцам."));
  }
}

void WriteTariffSchedule(TTabMeter& meter, const TTariffData& d, int s, const TTariffCaps& caps, bool macroRunning,
                         const TTariffWarn& warn) {
  // This check and the date check stand ahead of WithWriteAccess, so a refusal sends nothing.
  if (s == 1 && !caps.Arbitrary) NoReserve();
  // The meter keeps the year as years since 2000 in one byte.
  if (s == 1 && (!d.FReserveDate.isValid() || d.FReserveDate.date().year() < 2000 || d.FReserveDate.date().year() > 2255))
    throw Exception(QString::fromUtf8(TariffReserveDateRangeText));
  WithWriteAccess(meter, 5, [&] {
    if (s == 1) {
      const TMeterDateTime date = MeterTimeToBytes(d.FReserveDate);
      meter.WriteParamEx(PrmReserveDate, 1, &date, sizeof date);
      for (int i = 0; i < TariffSeasons; ++i) {
        meter.WriteParamEx(PrmWorkday, uint8_t(i + ReserveIndex), d.FWorkdayZones[1][i], TariffHalfHours);
        meter.WriteParamEx(PrmWeekend, uint8_t(i + ReserveIndex), d.FWeekendZones[1][i], TariffHalfHours);
        meter.WriteParamEx(PrmCalendar, uint8_t(i + ReserveIndex), d.FSeasonCalendar[1][i], TariffDays);
      }
    } else {
      // The same split as in ReadTariffSchedule: with seven seasons, passes 8 to 12 of the loop
      // send only calendar rows.
      const bool calendar = caps.Arbitrary || caps.SeasonCount == 7;
      for (int i = 0; i < TariffSeasons; ++i) {
        if (i < caps.SeasonCount) {
          meter.WriteParamEx(caps.Short ? PrmShortWorkday : PrmWorkday, uint8_t(i + 1), d.FWorkdayZones[0][i],
                             TariffHalfHours);
          meter.WriteParamEx(caps.Short ? PrmShortWeekend : PrmWeekend, uint8_t(i + 1), d.FWeekendZones[0][i],
                             TariffHalfHours);
        }
        if (calendar)
          meter.WriteParamEx(caps.Short ? PrmShortCalendar : PrmCalendar, uint8_t(i + 1), d.FSeasonCalendar[0][i],
                             TariffDays);
      }
      // These two writes carry no data, only index 255, and must follow the rows. The calendar
      // goes first, then the zones under the working-day parameter alone, each with its own
      // timeout.
      if (caps.Short) {
        meter.WriteParamEx(PrmShortCalendar, CommitIndex, nullptr, 0, CalendarCommitTimeout);
        meter.WriteParamEx(PrmShortWorkday, CommitIndex, nullptr, 0, ZonesCommitTimeout);
      }
      // Comes after the last write, so the notice that only the main schedule was written does not
      // appear if a write throws.
      if (!caps.Arbitrary && caps.SeasonCount == 12 && !macroRunning)
        warn(QStringLiteral("Счетчик не поддерживает произвольные тарифные сезоны!\n"
                            "Записано только основное тарифное расписание по сезонам-месяцам."));
    }
  });
}
