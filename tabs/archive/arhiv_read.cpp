/*
 * Runs the request plan against the meter one record at a time, storing each answer where its
 * request says.
 */
#include "arhiv_read.h"

#include "device.h"

void ReadArhivRecords(TTabMeter& meter, int param, int version, TArhivRecordSet sets[2],
                      const std::function<void(int row)>& progress) {
  for (const TArhivRequest& r : ArhivRequestPlan(param, version)) {
    // Set 1 repeats the row just announced.
    if (r.Set == 0 && progress) progress(r.Record + 1);
    try {
      sets[r.Set][r.Record] = DecodeArhivRecord(meter.ReadParamEx(r.Param, r.A, r.B, r.C), r.Param);
    } catch (const TDeviceException& e) {
      if (e.Code != 5) throw;
      sets[r.Set][r.Record] = TArhivRecord{};
    }
  }
}
