// Times on the meter's wall clock: half-hour rounding and meter date-times that the PC's
// summer-time change does not move.
#include "berlin_time.h"
#include "meter_clock.h"
#include "tab_meter.h"

#include <gtest/gtest.h>

namespace {

// On the days a PC in Berlin skips and repeats 02:00-03:00 the meter's half hours are all there.
TEST(MeterClock, RoundDownToHalfHourKeepsDateAndTimespec) {
  const TBerlinTime berlin;
  const struct {
    QDate date;
    QTime in, out;
  } cases[] = {{QDate(2026, 3, 1), QTime(0, 0), QTime(0, 0)},
               {QDate(2026, 3, 1), QTime(10, 29, 59, 999), QTime(10, 0)},
               {QDate(2026, 3, 1), QTime(23, 59, 59, 999), QTime(23, 30)},
               {QDate(2026, 3, 29), QTime(2, 0), QTime(2, 0)},
               {QDate(2026, 3, 29), QTime(2, 59, 59), QTime(2, 30)},
               {QDate(2026, 10, 25), QTime(2, 45), QTime(2, 30)}};
  for (const auto& c : cases) {
    const QDateTime rounded = RoundDownToHalfHour(MeterWallClock(c.date, c.in));
    EXPECT_EQ(rounded.timeSpec(), Qt::UTC) << c.date.toString().toStdString();
    EXPECT_EQ(rounded.date(), c.date);
    EXPECT_EQ(rounded.time(), c.out) << c.in.toString().toStdString();
    EXPECT_EQ(rounded.addSecs(1800).time(), c.out.addSecs(1800));
  }
}

// In Berlin's time zone 02:00-03:00 does not exist on 29 March 2026 and happens twice on
// 25 October 2026; the meter's clock reads every minute of both days once.
TEST(MeterClock, MeterTimesOnClockChangeDaysKeepTheirFields) {
  const TBerlinTime berlin;
  const struct {
    uint8_t Bytes[6];  // seconds, minutes, hours, day, month, year - 2000
    QDate Date;
    QTime Time;
  } cases[] = {
      {{0, 0, 2, 29, 3, 26}, QDate(2026, 3, 29), QTime(2, 0)},
      {{5, 45, 2, 29, 3, 26}, QDate(2026, 3, 29), QTime(2, 45, 5)},
      {{0, 30, 2, 25, 10, 26}, QDate(2026, 10, 25), QTime(2, 30)},
      {{0, 0, 0, 0, 0, 26}, QDate(2026, 1, 1), QTime(0, 0)},
  };
  for (const auto& c : cases) {
    const QDateTime t = DecodeMeterTime({c.Bytes, 6}, 32);
    EXPECT_EQ(t.date(), c.Date);
    EXPECT_EQ(t.time(), c.Time);
    // Half an hour on the wall clock is half an hour of the meter's day.
    EXPECT_EQ(t.addSecs(1800).time(), c.Time.addSecs(1800));
  }
  EXPECT_THROW(DecodeMeterTime({cases[0].Bytes, 5}, 32), std::exception);
}

}  // namespace
