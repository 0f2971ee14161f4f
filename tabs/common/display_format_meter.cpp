// The display-format record's meter exchange.
#include "display_format.h"
#include "tab_meter.h"

TDisplayFormat ReadMeterDisplayFormat(int version) { return ReadMeterDisplayFormat(TabMeter(), version); }

TDisplayFormat ReadMeterDisplayFormat(TTabMeter& meter, int version) {
  // The version selects the parameter here and the ratio layout in the decoder, so both calls must
  // get the same one.
  const TMeterAnswer answer = meter.ReadParam(uint8_t(DisplayFormatParam(version)));
  return DecodeDisplayFormat(answer.Data, answer.Length, version);
}

void WriteMeterDisplayFormat(int version, const TDisplayFormat& format) {
  const QByteArray bytes = EncodeDisplayFormat(format, version);
  // The encoder returns 18 bytes, so the size fits the one-byte length.
  TabMeter().WriteParam(uint8_t(DisplayFormatParam(version)), bytes.constData(), uint8_t(bytes.size()),
                        DisplayFormatWriteTimeout(version));
}
