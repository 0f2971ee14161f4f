#include "srez_read.h"

#include "clock.h"
#include "device.h"
#include "energy_core.h"
#include "exception.h"
#include "grid_text.h"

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

  const QDateTime start = SrezStart(startAsSet);
  const QDateTime stop = SrezStop(stopAsSet);
  if (start >= stop) throw Exception(QString::fromUtf8(SrezStartAfterStopText));
  const QDateTime m = RoundDownToHalfHour(DecodeMeterTime(meter.ReadParam(32), 32));
  if (m != RoundDownToHalfHour(platform::Now())) throw Exception(QString::fromUtf8(SrezClockMismatchText));
  if (stop > m) throw Exception(QString::fromUtf8(SrezStopBeyondClockText));
  if (start < SrezOldest(m, setup.Period)) throw Exception(QString::fromUtf8(SrezStartTooOldText));

  sink.Begin();
  const int step = setup.SliceSeconds();
  QDateTime t = start;
  if (maxFrameSize > SrezBlockFrameMin) {
    while (t < stop) {
      TMeterAnswer answer;
      try {
        answer = RequestSlices(meter, SrezBlockParam, t, setup);
      } catch (const TDeviceException& e) {
        // A damaged block is read slice by slice too, so the damaged slice alone shows zeros.
        if (e.Code == 2 || e.Code == 3 || e.Code == 5) break;
        throw;
      }
      int count = 0;
      for (QDateTime u = t; count < SrezSlicesPerBlock(setup.Compact) && u < stop; u = u.addSecs(step)) ++count;
      for (const TSrezSlice& slice : DecodeSrezSlices(answer, setup.Compact, count, SrezBlockParam)) {
        sink.AddSlice(t, slice);
        t = t.addSecs(step);
      }
    }
  }
  for (; t < stop; t = t.addSecs(step)) {
    TSrezSlice slice;
    try {
      slice = DecodeSrezSlices(RequestSlices(meter, SrezSliceParam, t, setup), setup.Compact, 1, SrezSliceParam)[0];
    } catch (const TDeviceException& e) {
      if (e.Code != 5) throw;
    }
    sink.AddSlice(t, slice);
  }
  sink.Close(t);
  return TSrezOutcome::Done;
}
