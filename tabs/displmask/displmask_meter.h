#pragma once
// The display mask's exchange with the meter through Device.
#include "displmask_core.h"

#include <functional>

using TDisplWarn = std::function<void(const QString&)>;
extern const char* const DisplNoAutoReadText;
extern const char* const DisplNoAutoWriteText;

void ReadDisplMask(TDisplMaskState& s, int version, const TDisplWarn& warn);
// The times are checked before anything is written; each record is written under its own
// write access, which is always ended.
void WriteDisplMask(TDisplMaskState& s, int version, const TDisplWarn& warn);
