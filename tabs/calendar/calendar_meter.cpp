/*
 * Moves the calendar between a TCalendarData and the meter, one parameter request at a time
 * through Device. Reading fills the twelve months first and the two season dates last; writing
 * runs its checks, opens write access, sends the months and then acts on the seasons by the write
 * mode. The version picks the path: 500..599 use another holiday parameter, get all months
 * rewritten and use the longer timeout.
 */
#include "calendar_meter.h"

#include "access_session.h"
#include "clock.h"
#include "device.h"
#include "meter_commands.h"

#include <cstring>

namespace {

constexpr int LongTimeout = 8000;

bool Version500(int v) { return v >= 500 && v <= 599; }

QDateTime ReadSeason(uint8_t param) {
  const uint8_t* p = Device.ReadParam(param);
  // The length is checked before the copy, which takes sizeof t bytes whatever arrived.
  Device.RequireAnswerLength(6, param);
  TMeterDateTime t;
  std::memcpy(&t, p, sizeof t);
  return BytesToMeterTime(t);
}

void WriteSeason(uint8_t param, const TMeterDateTime& t, int timeout) {
  Device.WriteParam(param, &t, sizeof t, timeout);
}

TMeterDateTime Bytes6(uint8_t s, uint8_t m, uint8_t h, uint8_t day, uint8_t month, uint8_t year) {
  TMeterDateTime t;
  t.Sec = s, t.Min = m, t.Hour = h, t.Day = day, t.Month = month, t.Year = year;
  return t;
}

}  // namespace

bool CalendarUses70(int version) { return Version500(version); }

QString CalendarTitle(int version) {
  return Version500(version) ? QStringLiteral("Календарь праздничных дней")
                             : QStringLiteral("Календарь выходных и праздничных дней");
}

void ReadCalendar(TCalendarData& data, int version, const QDate& pcToday, const std::function<void()>& progress) {
  // Old values go first, so a failure halfway leaves blank months after the ones read, not a mix
  // with an earlier calendar.
  data.Months = TCalMonths{};
  data.FromMeter = {};
  data.Summer = data.Winter = MeterWallClock(QDate(2000, 1, 1), QTime(0, 0));
  if (progress) progress();
  const uint8_t param = CalendarUses70(version) ? meter::PrmHolidays500 : meter::PrmHolidays;
  for (int m = 1; m <= 12; ++m) {
    // With the PC in March, months 1 and 2 are asked for with index 1 and months 3 to 12 with
    // index 0.
    const uint8_t* p = Device.ReadParamEx(param, CalReadYearIndex(m, pcToday.month()), 0, uint8_t(m));
    Device.RequireAnswerLength(6, param);
    std::memcpy(data.Months[m - 1].data(), p, 6);
    data.FromMeter[m - 1] = true;
    if (progress) progress();
  }
  data.Summer = ReadSeason(meter::PrmSummerDate);
  data.Winter = ReadSeason(meter::PrmWinterDate);
  data.WriteMode = 0;
}

void WriteCalendar(const TCalendarData& data, int version, const QDate& pcToday) {
  const bool v500 = Version500(version);
  // Versions 500..599 take the months without a year index: the holiday count is their check.
  if (v500 && CalHolidayCount(data.Months) > 32)
    throw Exception(QStringLiteral("Для данного счетчика количество праздников не может превышать 32 !"));
  if (!v500)
    if (const QString problem = CalWriteProblem(data.Months, pcToday.year(), data.FromMeter); !problem.isEmpty())
      throw Exception(problem);

  WithWriteAccess(5, [&] {
    if (v500) {
      for (int m = 1; m <= 12; ++m)
        Device.WriteParamEx(meter::PrmHolidays500, uint8_t(m), data.Months[m - 1].data(), 5);
      Device.WriteParamEx(meter::PrmHolidays500, 255, nullptr, 0, LongTimeout);
    } else {
      for (int m = 1; m <= 12; ++m) {
        const TCalMonth& record = data.Months[m - 1];
        // The month is read back first and written only when its four mask bytes or its year byte
        // differ; the sixth byte takes no part.
        const uint8_t* p = Device.ReadParamEx(meter::PrmHolidays, CalWriteYearIndex(record, pcToday.year()), 0, uint8_t(m));
        Device.RequireAnswerLength(5, meter::PrmHolidays);
        if (std::memcmp(p, record.data(), 5) != 0)
          Device.WriteParamEx(meter::PrmHolidays, uint8_t(m), record.data(), 5);
      }
    }

    const int timeout = v500 ? LongTimeout : 0;
    if (data.WriteMode >= 1 && data.WriteMode <= 3 && v500) platform::Sleep(3000);
    switch (data.WriteMode) {
      case 1:
        // One command covers both seasons here, while the other versions clear the two parameters
        // one by one.
        if (v500) {
          Device.Clear(meter::PrmSummerDate, QStringLiteral("Восстанавливаем автоматический расчет сезонов 'лето'/'зима'"),
                       LongTimeout, 0);
        } else {
          Device.Clear(meter::PrmSummerDate, QStringLiteral("Обнуление даты и времени для сезона 'лето'"), 0, 0);
          Device.Clear(meter::PrmWinterDate, QStringLiteral("Обнуление даты и времени для сезона 'зима'"), 0, 0);
        }
        break;
      case 2:
        // Fixed dates are sent in place of the pickers' dates: 25 March 2000 at 02:00:00 and 30
        // October 2100 at 03:00:00.
        WriteSeason(meter::PrmSummerDate, Bytes6(0, 0, 2, 25, 3, 0), timeout);
        WriteSeason(meter::PrmWinterDate, Bytes6(0, 0, 3, 30, 10, 100), timeout);
        break;
      case 3:
        WriteSeason(meter::PrmSummerDate, MeterTimeToBytes(data.Summer), timeout);
        WriteSeason(meter::PrmWinterDate, MeterTimeToBytes(data.Winter), timeout);
        break;
      default:
        break;
    }
  });
}
