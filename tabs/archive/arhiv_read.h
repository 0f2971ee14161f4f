#pragma once
// The archive tabs' record loop without widgets.
#include "arhiv_core.h"
#include "tab_meter.h"

#include <functional>

// Reads the plan's records into the sets; a record refused with status 5 stays all zero, any
// other failure throws with the records read so far kept. `progress` gets the row being read
// (record + 1) before each record.
void ReadArhivRecords(TTabMeter& meter, int param, int version, TArhivRecordSet sets[2],
                      const std::function<void(int row)>& progress);
