#include "clock_check.h"

#include "arhiv_core.h"
#include "clock.h"
#include "device.h"
#include "meter_clock.h"

bool CheckMeterClock(TTabMeter& meter, bool compare, QDateTime& pcNow) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) platform::Sleep(5000);
    const QDateTime meterTime = DecodeMeterTime(meter.ReadParam(32), 32);
    // Row dates step back from it and meet the meter's release date: on the same wall clock.
    pcNow = MeterWallClock(platform::Now());
    const TArhivRecord errors = DecodeArhivRecord(meter.ReadParam(ArhivStateParam), ArhivStateParam);
    if (!compare) return true;
    if ((errors.Events & ClockFailureMask) == 0 && meterTime.date() == pcNow.date()) return true;
  }
  return false;
}
