/*
 * Moves the display mask between a TDisplMaskState and the meter, one sub-index at a time: manual
 * record, module flag, automatic record. The version decides how far the exchange goes; below 350
 * it ends after the manual record with a warning. A meter that refuses the automatic record counts
 * as lacking that mode, not as a failure.
 */
#include "displmask_meter.h"

#include "access_session.h"
#include "device.h"
#include "meter_commands.h"

namespace {

bool Version500(int v) { return v >= 500 && v <= 599; }

const uint8_t* ReadRecord(uint8_t sub, int length) {
  const uint8_t* p = Device.ReadParamEx(meter::PrmDisplayMask, sub, 0, 0);
  Device.RequireAnswerLength(length, meter::PrmDisplayMask);
  return p;
}

void WriteRecord(uint8_t sub, const uint8_t* data, uint8_t length, int timeout) {
  WithWriteAccess(15, [&] { Device.WriteParamEx(meter::PrmDisplayMask, sub, data, length, timeout); });
}

bool NoAutoMode(const TDeviceException& e) { return e.Code == 2 || e.Code == 3; }

}  // namespace

const char* const DisplNoAutoReadText =
    "Счетчик не поддерживает автоматический режим индикации!\nПрочитаны только параметры ручного режима.";
const char* const DisplNoAutoWriteText =
    "Счетчик не поддерживает автоматический режим индикации!\nЗаписаны только параметры ручного режима.";

void ReadDisplMask(TDisplMaskState& s, int version, const TDisplWarn& warn) {
  const uint8_t* manual = ReadRecord(0, 6);
  // The fixed items are set here because the decoder leaves item 0 untouched.
  ApplyDisplFixedItems(s);
  DecodeDisplManual(manual, s);
  if (version < 350) {
    warn(QString::fromUtf8(DisplNoAutoReadText));
    return;
  }
  // Versions 350..362 are not asked for sub-index 2; the module item simply counts as ticked.
  s.Manual[DisplModuleItem] = version > 362 ? (ReadRecord(2, 1)[0] & 1) != 0 : true;
  try {
    DecodeDisplAuto(ReadRecord(1, 12), s);
  } catch (const TDeviceException& e) {
    if (!NoAutoMode(e)) throw;
    ClearDisplAuto(s);
    warn(QString::fromUtf8(DisplNoAutoReadText));
  }
}

void WriteDisplMask(TDisplMaskState& s, int version, const TDisplWarn& warn) {
  uint8_t view = 0, timeout = 0;
  // Below 350 the times are not sent, so bad ones do not block the write.
  if (version >= 350)
    if (const QString problem = DisplMaskTimes(s.ViewTime, s.AutoTimeout, view, timeout); !problem.isEmpty())
      throw Exception(problem);
  const int longTimeout = Version500(version) ? 8000 : 0;

  const TDisplManualRecord manual = EncodeDisplManual(s);
  WriteRecord(0, manual.data(), uint8_t(manual.size()), longTimeout);
  if (version < 350) {
    warn(QString::fromUtf8(DisplNoAutoWriteText));
    return;
  }
  if (version > 362) {
    const uint8_t module[4] = {uint8_t(s.Manual[DisplModuleItem] ? 1 : 0), 0, 0, 0};
    WriteRecord(2, module, 4, 0);
  } else {
    s.Manual[DisplModuleItem] = true;
  }
  const TDisplAutoRecord automatic = EncodeDisplAuto(s, view, timeout);
  // The state takes the values as encoded: an empty view time comes back as 3.
  s.ViewTime = QString::number(view);
  s.AutoTimeout = QString::number(timeout);
  try {
    WriteRecord(1, automatic.data(), uint8_t(automatic.size()), longTimeout);
  } catch (const TDeviceException& e) {
    // Codes 2 and 3 only warn; by then the manual record is already written.
    if (!NoAutoMode(e)) throw;
    warn(QString::fromUtf8(DisplNoAutoWriteText));
  }
}
