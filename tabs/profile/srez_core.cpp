/*
 * Turns meter answers into a load profile and that profile into table text, without touching
 * widgets. The decoded mode, the meter constant and the display format are combined into a
 * TSrezSetup, from which SrezDisplay derives scale, pattern and captions. Slices are stored as raw
 * counts and scaled only when cells or summary rows are built, so another display choice can reuse
 * the same profile. Counts, captions, ticks and setting keys share one series order, so a change
 * to it must be made in all of them.
 */
#include "srez_core.h"

#include "ini_file.h"
#include "meter_clock.h"
#include "value_choices.h"

#include <algorithm>
#include <cmath>

const char* const SrezNoArchiveText = "Этот тип электросчетчика не имеет архива срезов !";
const char* const SrezStartAfterStopText = "Начало отсчета должно быть меньше конца отсчета";
const char* const SrezClockMismatchText = "Рассогласование времени на PC и электросчетчике слишком велико";
const char* const SrezStopBeyondClockText = "Конец отсчета превышает текущее время электросчетчика";
const char* const SrezStartTooOldText = "Начало отсчета меньше самой старой записи в архиве срезов";

TSrezMode DecodeSrezMode(const TMeterAnswer& answer) {
  RequireAnswerLength(answer, 4, SrezModeParam);
  const uint8_t* d = answer.Data;
  TSrezMode m;
  m.Period = (d[1] & 0x02) ? 15 : 30;
  // Compact form needs bit 11 of the little-endian word set, bit 10 clear, and a fourth byte of
  // exactly 1. For example, d[1] = 0x0A with d[3] = 1 gives compact slices of 15 minutes.
  m.Compact = ((d[0] | d[1] << 8) & 0x0C00) == 0x0800 && d[3] == 1;
  return m;
}

int SrezPattern(int meterFormat) {
  // Beyond the last number format the index would name a unit text.
  return std::clamp(meterFormat + 2, 0, dgVoltage - 1);
}

TSrezSetup MakeSrezSetup(const TSrezMode& mode, uint16_t constant, const TDisplayFormat& format) {
  TSrezSetup s;
  s.Period = mode.Period;
  s.Compact = mode.Compact;
  s.Constant = constant * 0.001;
  s.Format = format;
  s.EnergyPattern = SrezPattern(format.EnergyFormat);
  s.PowerPattern = SrezPattern(format.PowerFormat);
  const double ratios = s.Constant * double(format.KI) * double(format.KU);
  // A unit is a power of a thousand. With a constant of 500 (0.5), KI 20, KU 1 and unit 1, the
  // energy scale is 0.5 * 20 / 1000 = 0.01 per count.
  s.EnergyScale = ratios / std::pow(10.0, 3 * format.EnergyUnit);
  // Average power is the slice's energy times the slices per hour: 2 for 30 minutes, 4 for 15. The
  // division is on integers, so a period must divide 60 evenly.
  s.PowerScale = ratios / std::pow(10.0, 3 * format.PowerUnit) * (60 / s.Period);
  return s;
}

int SrezSliceSize(bool compact) { return compact ? 2 : 8; }
int SrezSlicesPerBlock(bool compact) { return compact ? 24 : 6; }

std::vector<TSrezSlice> DecodeSrezSlices(const TMeterAnswer& answer, bool compact, int count, int param) {
  const int size = SrezSliceSize(compact);
  // The length is checked before any byte is read, since the loop below indexes the raw data
  // without further checks.
  RequireAnswerLength(answer, size * count, param);
  std::vector<TSrezSlice> out(size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = answer.Data + i * size;
    // Counts arrive low byte first; k numbers the 16-bit words within one slice.
    auto u16 = [p](int k) { return uint16_t(p[2 * k] | p[2 * k + 1] << 8); };
    TSrezSlice& s = out[size_t(i)];
    // A compact slice is the A+ count alone, unsigned like every count.
    s.APlus = u16(0);
    // In compact form the other three counts keep their default 0, so the A± sum equals A+ and the
    // reactive series are 0.
    if (!compact) {
      s.AMinus = u16(1);
      s.RPlus = u16(2);
      s.RMinus = u16(3);
    }
  }
  return out;
}

// The last byte numbers the slice within its day from 0: 13:30 gives 27 with a period of 30 and 54
// with 15. Compact form is marked in the month's high bit, so March becomes 0x83. The year is not
// part of the index.
std::array<uint8_t, 3> SrezRequestIndex(const QDateTime& t, int period, bool compact) {
  const QTime time = t.time();
  const int month = t.date().month() | (compact ? 0x80 : 0);
  return {uint8_t(month), uint8_t(t.date().day()), uint8_t((time.hour() * 60 + time.minute()) / period)};
}

// Sums are formed in 64 bits, so two full counts give 131070 instead of wrapping at 16 bits.
std::array<int64_t, SrezSeriesCount> SrezSeriesCounts(const TSrezSlice& s) {
  return {int64_t(s.APlus) + s.AMinus, int64_t(s.RPlus) + s.RMinus, s.APlus, s.AMinus, s.RPlus, s.RMinus};
}

QDateTime SrezStart(const QDateTime& start) { return RoundDownToHalfHour(MeterWallClock(start)); }

QDateTime SrezStop(const QDateTime& stop) {
  const QDateTime wall = MeterWallClock(stop);
  // Five seconds carry 23:59:59 over to 00:00:04 of the next day, which rounds down to midnight,
  // so the day's last half hour stays inside the exclusive end.
  return RoundDownToHalfHour(wall.time().second() == 59 ? wall.addSecs(5) : wall);
}

QDateTime SrezOldest(const QDateTime& meterHalfHour, int period) {
  // Gives two months back for 30-minute slices and one for 15. Where the target month is shorter,
  // addMonths takes its last day.
  return meterHalfHour.addMonths(-(period / 15));
}

void TSrezProfile::Clear() {
  FTimes.clear();
  FMSecs.clear();
  FCounts.clear();
  FClosed = false;
  FStop = QDateTime();
}

// The three vectors grow together, so one index addresses the time, chart position and counts of
// the same slice.
void TSrezProfile::Add(const QDateTime& t, const TSrezSlice& slice) {
  FTimes.push_back(MeterWallClock(t));
  FMSecs.push_back(FTimes.back().toMSecsSinceEpoch());
  FCounts.push_back(SrezSeriesCounts(slice));
}

// Adds no slice: SliceCount stays the same and the stop is kept apart from the slice times.
void TSrezProfile::Close(const QDateTime& stop) {
  FClosed = true;
  FStop = MeterWallClock(stop);
}

TSrezDisplay SrezDisplay(const TSrezSetup& setup, const TSrezChoices& c) {
  TSrezDisplay d;
  // With Fect set, the units come from the meter's own format and Msur is ignored.
  const int eu = c.Fect ? setup.Format.EnergyUnit : c.Msur;
  const int pu = c.Fect ? setup.Format.PowerUnit : c.Msur;
  if (c.Kind == 0) {
    d.Header = QStringLiteral("Срезы энергии(%1,%2)")
                   .arg(DisplayUnitText(dgActiveEnergy, eu), DisplayUnitText(dgReactiveEnergy, eu));
    d.Hint = QStringLiteral("Считываются из счетчика");
    d.FileKey = QStringLiteral("S_E");
  } else {
    d.Header = QStringLiteral("'Срезы' мощности(%1,%2)")
                   .arg(DisplayUnitText(dgActivePower, pu), DisplayUnitText(dgReactivePower, pu));
    d.Hint = QStringLiteral("Вычисляются из срезов энергии");
    d.FileKey = QStringLiteral("S_P");
  }
  if (c.Fect) {
    d.Scale = c.Kind == 1 ? setup.PowerScale : setup.EnergyScale;
    d.Pattern = c.Kind == 1 ? setup.PowerPattern : setup.EnergyPattern;
  } else {
    // Built like the scales in MakeSrezSetup, but from the user's choices: without Koef the KI and
    // KU ratios are left out. A constant of 0.5, KI 20, KU 1, Msur 1 and power over 30 minutes
    // give 0.5 * 20 / 1000 * 2 = 0.02.
    d.Scale = setup.Constant;
    if (c.Koef) d.Scale *= double(setup.Format.KI) * double(setup.Format.KU);
    d.Scale /= std::pow(10.0, 3 * c.Msur);
    if (c.Kind == 1) d.Scale *= 60 / setup.Period;
    d.Pattern = c.Frmt;
  }
  return d;
}

QStringList SrezUnitItems(int kind) {
  return kind == 1 ? PowerUnitItems() : EnergyUnitItems();
}

QStringList SrezDirectionCaptions() {
  return {"Активная ±", "Реактивная ±", "Активная +", "Активная -", "Реактивная +", "Реактивная -"};
}

QStringList SrezSeriesTitles() {
  QStringList titles = SrezDirectionCaptions();
  titles[1] += QLatin1Char(' ');
  return titles;
}

QString SrezDateText(const QDateTime& t) { return t.date().toString(QStringLiteral("dd-MM-yy")); }

QString SrezSlotText(const QDateTime& t, int sliceSeconds) {
  // Wall-clock arithmetic on the time alone: the end of the day's last slot reads 00:00.
  const QTime start = t.time();
  return start.toString(QStringLiteral("hh:mm")) + QStringLiteral(" - ") +
         start.addSecs(sliceSeconds).toString(QStringLiteral("hh:mm"));
}

QStringList SrezValueCells(const TSrezProfile& p, int i, const TSrezDirections& ticked, double scale,
                           int pattern) {
  QStringList cells;
  // Unticked directions are skipped, not left blank, so a cell's column depends on how many
  // directions before it are ticked.
  for (int s = 0; s < SrezSeriesCount; ++s)
    if (ticked[size_t(s)]) cells << FormatFixed(double(p.Count(i, s)) * scale, pattern);
  return cells;
}

std::vector<QStringList> SrezSummaryRows(const TSrezProfile& p, int kind, const TSrezDirections& ticked,
                                         double scale, int pattern, int sliceSeconds) {
  const int n = p.SliceCount();
  if (kind == 0) {
    // The empty second cell keeps the values aligned below two leading columns, as in the power
    // rows.
    QStringList sum{QStringLiteral("Сумма:"), QString()};
    for (int s = 0; s < SrezSeriesCount; ++s) {
      if (!ticked[size_t(s)]) continue;
      double total = 0;
      // Adds unrounded values, so the total can differ from the sum of the displayed cells. An
      // empty profile gives 0.
      for (int i = 0; i < n; ++i) total += double(p.Count(i, s)) * scale;
      sum << FormatFixed(total, pattern);
    }
    return {sum};
  }
  QStringList max{QStringLiteral("Максимум"), QString()}, date{QStringLiteral("Дата макс."), QString()},
      slot{QStringLiteral("Время макс."), QString()};
  for (int s = 0; s < SrezSeriesCount; ++s) {
    if (!ticked[size_t(s)]) continue;
    // The closing point counts 0, so an all-zero profile is dated at its first slice.
    int best = 0;
    double top = n > 0 ? double(p.Count(0, s)) * scale : 0;
    for (int i = 1; i < n; ++i) {
      const double v = double(p.Count(i, s)) * scale;
      // The strict comparison keeps the earliest of equal maxima: for 5, 9, 9 the second slice is
      // dated.
      if (v > top) {
        top = v;
        best = i;
      }
    }
    max << FormatFixed(std::max(top, 0.0), pattern);
    date << (n > 0 ? SrezDateText(p.Time(best)) : QString());
    slot << (n > 0 ? SrezSlotText(p.Time(best), sliceSeconds) : QString());
  }
  return {max, date, slot};
}

namespace {
// Indexed by series position; reordering these would attach saved ticks to other directions.
const char* const DirectionKeys[SrezSeriesCount] = {"apm", "rpm", "ap", "am", "rp", "rm"};

// An index outside 0..validMax falls back to the default instead of the nearest limit: a stored
// frmt of 9 becomes 3, not 6.
int SettingIndex(int value, int validMax, int def) { return value >= 0 && value <= validMax ? value : def; }
}  // namespace

TSrezSettings LoadSrezSettings(const TIniFile& ini) {
  const QString s = QStringLiteral("srez");
  TSrezSettings r;
  r.Enpow = SettingIndex(ini.ReadInteger(s, QStringLiteral("enpow"), 0), 1, 0);
  r.Fect = ini.ReadBool(s, QStringLiteral("fect"), true);
  r.Msur = SettingIndex(ini.ReadInteger(s, QStringLiteral("msur"), 0), 2, 0);
  r.Frmt = SettingIndex(ini.ReadInteger(s, QStringLiteral("frmt"), 3), 6, 3);
  r.Koef = ini.ReadBool(s, QStringLiteral("koef"), true);
  for (int i = 0; i < SrezSeriesCount; ++i)
    r.Directions[size_t(i)] = ini.ReadBool(s, QString::fromLatin1(DirectionKeys[i]), true);
  return r;
}

void SaveSrezSettings(TIniFile& ini, const TSrezSettings& r) {
  const QString s = QStringLiteral("srez");
  ini.WriteInteger(s, QStringLiteral("enpow"), r.Enpow);
  ini.WriteBool(s, QStringLiteral("fect"), r.Fect);
  ini.WriteInteger(s, QStringLiteral("msur"), r.Msur);
  ini.WriteInteger(s, QStringLiteral("frmt"), r.Frmt);
  ini.WriteBool(s, QStringLiteral("koef"), r.Koef);
  // Only the order of writing differs from the series order; each tick still goes under its own
  // key, so loading is unaffected.
  for (int i : {2, 3, 4, 5, 0, 1})
    ini.WriteBool(s, QString::fromLatin1(DirectionKeys[i]), r.Directions[size_t(i)]);
}
