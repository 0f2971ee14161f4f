/*
 * Reads a meter's load profile into a sink, slice by slice in time order. ReadSrezProfile fetches
 * the setup through ReadSrezSetup, checks the range against the meter's clock, and then one loop
 * moves the time t from start to stop, by blocks or through readSingle. Both ways advance t by one
 * step for each slice they add, so t is the next slice still to read.
 */
#include "srez_read.h"

#include "clock.h"
#include "device.h"
#include "exception.h"
#include "meter_clock.h"

#include <algorithm>

TSrezSetup ReadSrezSetup(TTabMeter& meter) {
  TSrezMode mode;
  try {
    mode = DecodeSrezMode(meter.ReadParam(SrezModeParam));
  } catch (const TDeviceException& e) {
    if (e.Code != 2) throw;
  }
  const uint16_t constant = DecodeEnergyConstant(meter.ReadParam(24));
  const int version = meter.GetVersion();
  return MakeSrezSetup(mode, constant, ReadMeterDisplayFormat(meter, version));
}

namespace {

TMeterAnswer RequestSlices(TTabMeter& meter, uint8_t param, const QDateTime& t, const TSrezSetup& s) {
  const auto index = SrezRequestIndex(t, s.Period, s.Compact);
  return meter.ReadParamEx(param, index[0], index[1], index[2]);
}

}  // namespace

TSrezOutcome ReadSrezProfile(TTabMeter& meter, int maxFrameSize, const QDateTime& startAsSet,
                             const QDateTime& stopAsSet, TSrezSetup& setup, TSrezSink& sink) {
  if (meter.GetDeviceType() == 3) return TSrezOutcome::NoArchive;
  setup = ReadSrezSetup(meter);

  // Every time from here on is on the meter's wall clock.
  const QDateTime start = SrezStart(startAsSet);
  const QDateTime stop = SrezStop(stopAsSet);
  if (start >= stop) throw Exception(QString::fromUtf8(SrezStartAfterStopText));
  const QDateTime m = RoundDownToHalfHour(DecodeMeterTime(meter.ReadParam(32), 32));
  // Both clocks are cut to the half-hour, so 10:05 and 10:25 agree as 10:00.
  if (m != RoundDownToHalfHour(MeterWallClock(platform::Now())))
    throw Exception(QString::fromUtf8(SrezClockMismatchText));
  if (stop > m) throw Exception(QString::fromUtf8(SrezStopBeyondClockText));
  if (start < SrezOldest(m, setup.Period)) throw Exception(QString::fromUtf8(SrezStartTooOldText));

  sink.Begin();
  const int step = setup.SliceSeconds();
  QDateTime t = start;
  auto readSingle = [&] {
    TSrezSlice slice;
    try {
      slice = DecodeSrezSlices(RequestSlices(meter, SrezSliceParam, t, setup), setup.Compact, 1, SrezSliceParam)[0];
    } catch (const TDeviceException& e) {
      // With status 5 the slice stays as constructed, yet it is added and t moves on, so later
      // slices keep their times.
      if (e.Code != 5) throw;
    }
    sink.AddSlice(t, slice);
    t = t.addSecs(step);
  };
  bool blocks = maxFrameSize > SrezBlockFrameMin;
  while (t < stop) {
    if (!blocks) {
      readSingle();
      continue;
    }
    // The last block can be partial, rounded up: 5400 s left at a step of 1800 s gives (5400 +
    // 1799) / 1800 = 3 slices.
    const int count = int(std::min<qint64>(SrezSlicesPerBlock(setup.Compact), (t.secsTo(stop) + step - 1) / step));
    TMeterAnswer answer;
    try {
      answer = RequestSlices(meter, SrezBlockParam, t, setup);
    } catch (const TDeviceException& e) {
      if (e.Code == 2 || e.Code == 3) {
        // t has not moved, so the next pass reads the same slice singly.
        blocks = false;
      } else if (e.Code == 5) {
        // A damaged block is read slice by slice, so only its damaged slices show zeros; the
        // next block is asked for again.
        for (int k = 0; k < count; ++k) readSingle();
      } else {
        throw;
      }
      continue;
    }
    for (const TSrezSlice& slice : DecodeSrezSlices(answer, setup.Compact, count, SrezBlockParam)) {
      sink.AddSlice(t, slice);
      t = t.addSecs(step);
    }
  }
  sink.Close(t);
  return TSrezOutcome::Done;
}
