// The clock check the energy and power tabs run before reading history by date.
#include "clock.h"
#include "clock_check.h"
#include "fake_meter.h"
#include "meter_clock.h"

#include <gtest/gtest.h>

namespace {

// A meter whose clock runs `offset` seconds off the PC's (fake) clock.
class TRunningClockMeter : public TFakeMeter {
 public:
  qint64 offset = 0;
  TMeterAnswer ReadParamEx(uint8_t p, uint8_t a, uint8_t b, uint8_t c, int timeout) override {
    if (p == 32) SetAny(32, MeterTime(platform::Now().addSecs(offset)));
    return TFakeMeter::ReadParamEx(p, a, b, c, timeout);
  }
};

TEST(ClockCheck, TwoTriesFiveSecondsApartAcrossMidnight) {
  const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0, 0));
  const QDateTime beforeMidnight(QDate(2026, 3, 10), QTime(23, 59, 58));
  const QDateTime afterMidnight(QDate(2026, 3, 11), QTime(0, 0, 2));
  const struct {
    const char* Case;
    QDateTime Pc;
    qint64 Offset;
    uint16_t Events;
    bool Compare;
    bool Result;
    qint64 Slept;
  } cases[] = {
      {"same day", noon, 30, 0, true, true, 0},
      {"meter a day behind", noon, -86400, 0, true, false, 5000},
      {"clock failure recorded", noon, 0, ClockFailureMask, true, false, 5000},
      {"total since reset: no comparison", noon, -86400, ClockFailureMask, false, true, 0},
      // The meter is already past midnight; five seconds later the PC is too.
      {"second try after midnight", beforeMidnight, 4, 0, true, true, 5000},
      // The meter is still before midnight: it passes it within the five seconds, or not.
      {"meter passes midnight on the second try", afterMidnight, -4, 0, true, true, 5000},
      {"meter still before midnight", afterMidnight, -10, 0, true, false, 5000},
  };
  for (const auto& c : cases) {
    platform::FakeClock clock(c.Pc);
    TRunningClockMeter meter;
    meter.offset = c.Offset;
    meter.SetAny(15, ArhivBytes(c.Pc, c.Events, 0));
    QDateTime pcNow;
    EXPECT_EQ(CheckMeterClock(meter, c.Compare, pcNow), c.Result) << c.Case;
    EXPECT_EQ(clock.FSlept, c.Slept) << c.Case;
    EXPECT_EQ(pcNow, MeterWallClock(c.Pc.addMSecs(c.Slept))) << c.Case;
    // Each try reads the clock, then the newest error record.
    const int tries = c.Slept ? 2 : 1;
    EXPECT_EQ(meter.Count(32), tries) << c.Case;
    EXPECT_EQ(meter.Count(15), tries) << c.Case;
  }
}

}  // namespace
