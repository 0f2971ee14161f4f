/*
 * Converts between meter bytes, table text and settings for the loss sums, with no widget or
 * request of its own. Answers become TLossRecord and TLossScale after a length check. LossFactors
 * combines ratios, unit and multipliers, and the caller still has to apply the TLossScale values.
 * Group and unit indices are positions in the item lists, so lists, table and switch must keep the
 * same order.
 */
#include "loss_core.h"

#include "display_format.h"
#include "ini_file.h"
#include "value_choices.h"

#include <cmath>
#include <cstring>

namespace {

const TLossGroup Groups[LossGroupCount] = {
    {0x3F, "за yyyy", THistoryStep::Year},
    {0x3E, "за mm-yyyy", THistoryStep::Month},
    {0x3D, "за dd-mm-yyyy", THistoryStep::Day},
};

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies the bit pattern with memcpy, since reading the integer through a float pointer would
// break the C++ aliasing rules.
float LoadF32(const uint8_t* p) {
  const uint32_t bits = LoadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

const char* const LossClockMismatchText =
    "Для правильной интерпретации потерь, дата PC и электросчетчика должны совпадать";
const char* const LossNotCountedText = "Этот счетчик потери I2,U2 не учитывает !!!";

// An index outside 0..2 falls back to the year group, so the returned reference is valid for any
// int.
const TLossGroup& LossGroup(int index) {
  if (index < 0 || index >= LossGroupCount) index = 0;
  return Groups[index];
}

QStringList LossGroupItems() { return {"приращение за год", "приращение за месяц", "приращение за сутки"}; }

QString LossRowLabel(int group, const QDateTime& date) {
  return FormatDatePattern(QString::fromUtf8(LossGroup(group).LabelPattern), date.date());
}

QStringList LossUnitItems() { return {"А·А·с, В·В·с", "А·А·ч, В·В·ч", "кА·кА·с, кВ·кВ·с", "кА·кА·ч, кВ·кВ·ч"}; }

// Hours divide by 3600 and kilo-units by 1000², as the quantity is squared: 1800000000 А·А·с is
// 0.5 кА·кА·ч with unit 3.
double LossUnitFactor(int unit) {
  switch (unit) {
    case 1: return 1.0 / 3600;
    case 2: return 1.0 / 1000000;
    case 3: return 1.0 / 3600000000.0;
  }
  return 1;
}

QString LossHeader(const QString& unitText) { return QStringLiteral("Потери I2,U2 (") + unitText + QLatin1Char(')'); }

QStringList LossColumnTitles() { return {"", "Ia2", "Ib2", "Ic2", "Ua2", "Ub2", "Uc2"}; }

// Six little-endian 32-bit sums: I2 of the three phases at bytes 0, 4 and 8, then U2 at 12, 16 and
// 20.
TLossRecord DecodeLossRecord(const TMeterAnswer& answer, int param) {
  RequireAnswerLength(answer, LossRecordSize, param);
  TLossRecord r;
  for (int i = 0; i < 3; ++i) {
    r.I2[i] = LoadU32(answer.Data + 4 * i);
    r.U2[i] = LoadU32(answer.Data + 12 + 4 * i);
  }
  return r;
}

TLossScale DecodeLossScale(const TMeterAnswer& answer) {
  RequireAnswerLength(answer, LossScaleSize, LossScaleParam);
  return {LoadF32(answer.Data), LoadF32(answer.Data + 4)};
}

bool ParseMultiplier(const QString& text, double& value) {
  QString t = text.trimmed();
  t.replace(DisplayDecimalSeparator(), QLatin1Char('.'));
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

double MultiplierOf(const QString& text) {
  double v = 1;
  return ParseMultiplier(text, v) ? v : 1;
}

QString MultiplierText(double value) {
  return QString::number(value, 'g', 15).replace(QLatin1Char('.'), DisplayDecimalSeparator());
}

// The ratios are squared because the sums are of squares. With ki 20, unit 2 and a ticked mulI2 of
// 2, FI is 400 / 1000000 · 2 = 0.0008.
TLossFactors LossFactors(float ki, float ku, int unit, bool useMultipliers, double mulI2, double mulU2) {
  TLossFactors f{double(ki) * double(ki), double(ku) * double(ku)};
  f.FI *= LossUnitFactor(unit);
  f.FU *= LossUnitFactor(unit);
  if (useMultipliers) {
    f.FI *= mulI2;
    f.FU *= mulU2;
  }
  return f;
}

TLossSettings LoadLossSettings(const TIniFile& ini) {
  const QString s = QStringLiteral("loss");
  TLossSettings l;
  l.Msur = SettingIndex(ini.ReadInteger(s, QStringLiteral("msur"), 0), 3, LossUnitCount, 0);
  l.Frmt = SettingIndex(ini.ReadInteger(s, QStringLiteral("frmt"), 0), 6, 7, 0);
  l.Group = SettingIndex(ini.ReadInteger(s, QStringLiteral("group"), 0), 2, LossGroupCount, 0);
  l.KiKu = ini.ReadBool(s, QStringLiteral("kiku"), false);
  l.Koef = ini.ReadBool(s, QStringLiteral("koef"), false);
  l.MulI2 = ini.ReadFloat(s, QStringLiteral("muli2"), 1.0);
  l.MulU2 = ini.ReadFloat(s, QStringLiteral("mulu2"), 1.0);
  return l;
}

void SaveLossSettings(TIniFile& ini, const TLossSettings& l) {
  const QString s = QStringLiteral("loss");
  ini.WriteInteger(s, QStringLiteral("msur"), l.Msur);
  ini.WriteInteger(s, QStringLiteral("frmt"), l.Frmt);
  ini.WriteInteger(s, QStringLiteral("group"), l.Group);
  ini.WriteBool(s, QStringLiteral("kiku"), l.KiKu);
  ini.WriteBool(s, QStringLiteral("koef"), l.Koef);
  ini.WriteFloat(s, QStringLiteral("muli2"), l.MulI2);
  ini.WriteFloat(s, QStringLiteral("mulu2"), l.MulU2);
}
