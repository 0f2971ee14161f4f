// The display-format record's meter exchange.
#include "display_format.h"
#include "tab_meter.h"

// The version picks both the parameter number and the decoding, so it must be the connected
// meter's.
TDisplayFormat ReadMeterDisplayFormat(int version) {
  const int param = DisplayFormatParam(version);
  const TMeterAnswer answer = TabMeter().ReadParam(uint8_t(param));
  return DecodeDisplayFormat(answer.Data, answer.Length, version);
}

// The size travels as one byte, so an encoded record must stay within 255 bytes.
void WriteMeterDisplayFormat(int version, const TDisplayFormat& format) {
  const QByteArray bytes = EncodeDisplayFormat(format, version);
  TabMeter().WriteParam(uint8_t(DisplayFormatParam(version)), bytes.constData(), uint8_t(bytes.size()),
                        DisplayFormatWriteTimeout(version));
}
