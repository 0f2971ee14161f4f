#pragma once
// Reading and writing one schedule of the tariff tab.
#include "tab_meter.h"
#include "tariff_core.h"

#include <functional>

using TTariffWarn = std::function<void(const QString& text)>;

// What the meter holds, from its version and kind.
TTariffCaps ReadTariffCaps(TTabMeter& meter);

// Reads schedule s (0 main, 1 reserve). A reserve schedule the meter does not hold fails with
// its notice and leaves the tab's reserve data as it was. `warn` shows the notice about a main
// schedule read by months, which a macro run skips.
void ReadTariffSchedule(TTabMeter& meter, TTariffData& d, int s, const TTariffCaps& caps, bool macroRunning,
                        const TTariffWarn& warn);

// Writes schedule s after the checks passed: access, the parameters, the commits of versions
// 500 to 599, the end of the session (also when the meter refuses a write). A reserve schedule the meter does not hold fails before
// access is opened.
void WriteTariffSchedule(TTabMeter& meter, const TTariffData& d, int s, const TTariffCaps& caps, bool macroRunning,
                         const TTariffWarn& warn);

extern const char* const TariffNoReserveText;
extern const char* const TariffReserveDateRangeText;
