/*
 * Converts the meter's 18-byte display record to and from TDisplayFormat, and turns raw values
 * into text with a unit. The version picks the parameter number and whether the two ratios travel
 * as floats or as 32-bit integers, so reading, decoding, encoding and writing must all be given
 * the same version. For a value, FormatScaledValue checks the unit byte against its group, scales,
 * rounds to text and appends the unit.
 */
#include "display_format.h"

#include "grid_text.h"
#include "meter_answer.h"


#include <cmath>
#include <cstring>

// The position is the meaning: a format byte 0..7 is its own index, and each unit group starts at
// its TDisplayGroup value. For example dgReactivePower (21) plus unit byte 1 gives entry 22,
// "квар". Inserting an entry shifts every group after it.
const QString DisplayTexts[DisplayTextCount] = {
    QStringLiteral("0"),        QStringLiteral("0.0"),      QStringLiteral("0.00"),
    QStringLiteral("0.000"),    QStringLiteral("0.0000"),   QStringLiteral("0.00000"),
    QStringLiteral("0.000000"), QStringLiteral("0.0000000"),
    QStringLiteral("В"),        QStringLiteral("кВ"),
    QStringLiteral("А"),        QStringLiteral("кА"),
    QStringLiteral("Вт·ч"),     QStringLiteral("кВт·ч"),    QStringLiteral("МВт·ч"),
    QStringLiteral("вар·ч"),    QStringLiteral("квар·ч"),   QStringLiteral("Мвар·ч"),
    QStringLiteral("Вт"),       QStringLiteral("кВт"),      QStringLiteral("МВт"),
    QStringLiteral("вар"),      QStringLiteral("квар"),     QStringLiteral("Мвар"),
};

int DisplayGroupSize(int groupStart) {
  return groupStart == dgVoltage || groupStart == dgCurrent ? 2 : 3;
}

QString DisplayFormatText(int formatByte) {
  if (formatByte < 0) formatByte = 0;
  if (formatByte > 7) formatByte = 7;
  return DisplayTexts[formatByte];
}

QString DisplayUnitText(int groupStart, int unitByte) {
  // Starts below 8 would return number formats as units.
  if (groupStart < 8 || groupStart >= DisplayTextCount) return QString();
  if (unitByte < 0 || unitByte >= DisplayGroupSize(groupStart)) return QString();
  return DisplayTexts[groupStart + unitByte];
}

bool DisplayFormatHasFloatRatios(int version) { return version >= 324 && version <= 499; }

int DisplayFormatParam(int version) { return DisplayFormatHasFloatRatios(version) ? 52 : 34; }

int DisplayFormatWriteTimeout(int version) {
  return !DisplayFormatHasFloatRatios(version) && version >= 500 && version <= 599 ? 8000 : 0;
}

// Built byte by byte, low byte first, so neither the host's byte order nor the alignment of `p`
// matters.
static uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

static float LoadFloat(const uint8_t* p) {
  const uint32_t bits = LoadU32(p);
  float f;
  // Copying the bits avoids reading a float through an integer pointer, which the language does
  // not allow.
  std::memcpy(&f, &bits, 4);
  return f;
}

static void StoreFloat(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  StoreU32(p, bits);
}

TDisplayFormat DecodeDisplayFormat(const uint8_t* data, int length, int version) {
  // Must come before the loads below, which read 18 bytes without checking.
  RequireAnswerLength({data, length}, int(sizeof(TDisplayFormat)), DisplayFormatParam(version));
  TDisplayFormat f;
  if (DisplayFormatHasFloatRatios(version)) {
    f.KI = LoadFloat(data);
    f.KU = LoadFloat(data + 4);
  } else {
    // A float holds whole numbers exactly up to 16777216; a larger ratio becomes the nearest value
    // it can hold.
    f.KI = float(LoadU32(data));
    f.KU = float(LoadU32(data + 4));
  }
  // One copy fills the ten byte fields from EnergyUnit to CurrentFormat. It relies on the struct
  // being packed and on the fields keeping the record's order.
  std::memcpy(&f.EnergyUnit, data + 8, 10);
  return f;
}

static uint32_t CutRatio(float r) {
  if (!(r > 0)) return 0;  // also NaN
  // The float literal is really 2^32, so every value that would not fit is caught before the cast,
  // whose result would be undefined.
  if (r >= 4294967295.0f) return 0xFFFFFFFFu;
  return uint32_t(r);
}

QByteArray EncodeDisplayFormat(const TDisplayFormat& format, int version) {
  QByteArray out(int(sizeof(TDisplayFormat)), '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  if (DisplayFormatHasFloatRatios(version)) {
    StoreFloat(p, format.KI);
    StoreFloat(p + 4, format.KU);
  } else {
    StoreU32(p, CutRatio(format.KI));
    StoreU32(p + 4, CutRatio(format.KU));
  }
  std::memcpy(p + 8, &format.EnergyUnit, 10);
  return out;
}

QChar DisplayDecimalSeparator() { return GetLocaleDecimalSeparator(); }

QString FormatFixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 7) decimals = 7;
  // NaN and infinity are shown as zero.
  if (!std::isfinite(value)) value = 0;
  QString s = QString::number(value, 'f', decimals);
  // Rounding can leave a sign on nothing: -0.004 with 2 places gives "-0.00" and loses it, while
  // -0.006 gives "-0.01" and keeps it.
  if (s.startsWith(QLatin1Char('-'))) {
    bool allZero = true;
    for (QChar c : s)
      if (c.isDigit() && c != QLatin1Char('0')) allZero = false;
    if (allZero) s.remove(0, 1);
  }
  // QString::number writes a point whatever the locale, so the separator is swapped afterwards.
  const int dot = s.indexOf(QLatin1Char('.'));
  if (dot >= 0) s[dot] = DisplayDecimalSeparator();
  return s;
}

int DisplayScaleUnit(int groupStart, int unitByte) {
  return unitByte >= 0 && unitByte < DisplayGroupSize(groupStart) ? unitByte : 0;
}

double ScaleValue(double raw, double ratio, int unitByte) {
  // With raw 1500, ratio 20 and unit byte 1 the result is 1500 × 20 ÷ 1000 = 30.
  return raw * ratio / std::pow(10.0, 3 * unitByte);
}

QString FormatScaledValue(double raw, double ratio, int unitByte, int formatByte, int groupStart) {
  const int decimals = formatByte < 0 ? 0 : formatByte > 7 ? 7 : formatByte;
  return FormatFixed(ScaleValue(raw, ratio, DisplayScaleUnit(groupStart, unitByte)), decimals) + QLatin1Char(' ') +
         DisplayUnitText(groupStart, unitByte);
}
