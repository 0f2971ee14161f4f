#pragma once
// The load-profile read: the meter kind, the profile settings, the range checks against the
// meter clock, then blocks while the link and the meter allow them and single slices after.
#include "srez_core.h"
#include "tab_meter.h"

// Where the slices go as they arrive (the tab's series and table).
class TSrezSink {
 public:
  virtual ~TSrezSink() = default;
  // The checks passed: the previous profile goes.
  virtual void Begin() = 0;
  virtual void AddSlice(const QDateTime& t, const TSrezSlice& slice) = 0;
  // Every slice up to the stop was read.
  virtual void Close(const QDateTime& stop) = 0;
};

enum class TSrezOutcome { Done, NoArchive };

// Parameters 41, 24, the version and the display-format record; a refusal of 41 with status 2
// keeps the default mode.
TSrezSetup ReadSrezSetup(TTabMeter& meter);

// `start` and `stop` as the user set them (their date and time fields, on the meter's wall
// clock); blocks only when the link's frames exceed SrezBlockFrameMin bytes, single slices
// from a block refused with status 2 or 3 on, and for a damaged block (status 5) its slices
// singly before the next block. The setup is replaced once it is read; range and
// clock failures throw Exception before the sink is touched; a failure during the slices
// throws with the slices so far in the sink and no Close.
TSrezOutcome ReadSrezProfile(TTabMeter& meter, int maxFrameSize, const QDateTime& start,
                             const QDateTime& stop, TSrezSetup& setup, TSrezSink& sink);
