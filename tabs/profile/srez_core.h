#pragma once
// Load profile without widgets: the profile settings of the meter, slice requests and answers,
// the read range and its checks, the profile store, the table rows and summary rows, the
// scale and pattern of each display choice, and the choices kept in section [srez].
#include "display_format.h"
#include "meter_answer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class TIniFile;

extern const char* const SrezNoArchiveText;
extern const char* const SrezStartAfterStopText;
extern const char* const SrezClockMismatchText;
extern const char* const SrezStopBeyondClockText;
extern const char* const SrezStartTooOldText;

constexpr uint8_t SrezModeParam = 41;
constexpr uint8_t SrezSliceParam = 36;
constexpr uint8_t SrezBlockParam = 40;
// Blocks need frames above this size.
constexpr int SrezBlockFrameMin = 104;

// --- the meter's profile settings ---
struct TSrezMode {
  int Period = 30;  // minutes
  bool Compact = false;
};
// Parameter 41; a short answer throws.
TSrezMode DecodeSrezMode(const TMeterAnswer& answer);

struct TSrezSetup {
  int Period = 30;
  bool Compact = false;
  double Constant = 0;  // C
  TDisplayFormat Format;
  int EnergyPattern = 0, PowerPattern = 0;  // number-format index
  double EnergyScale = 0, PowerScale = 0;
  int SliceSeconds() const { return Period * 60; }
};
// Two decimals more than the meter shows, at most the last number format.
int SrezPattern(int meterFormat);
TSrezSetup MakeSrezSetup(const TSrezMode& mode, uint16_t constant, const TDisplayFormat& format);

// --- slices ---
constexpr int SrezSeriesCount = 6;  // A±, R±, A+, A-, R+, R- (the direction boxes' positions)
struct TSrezSlice {
  uint16_t APlus = 0, AMinus = 0, RPlus = 0, RMinus = 0;
};
int SrezSliceSize(bool compact);      // 8, or 2 bytes in compact form
int SrezSlicesPerBlock(bool compact);  // 6, or 24
// `count` slices from the answer; fewer bytes than they need throw the short-answer error.
std::vector<TSrezSlice> DecodeSrezSlices(const TMeterAnswer& answer, bool compact, int count, int param);
// The three index bytes of a slice or block request at `t`.
std::array<uint8_t, 3> SrezRequestIndex(const QDateTime& t, int period, bool compact);
// Counts in series order.
std::array<int64_t, SrezSeriesCount> SrezSeriesCounts(const TSrezSlice& s);

// --- range: date and time as the user set them, on the meter's wall clock (meter_clock.h) ---
QDateTime SrezStart(const QDateTime& start);
// The exclusive end: a time at 59 seconds includes its half hour.
QDateTime SrezStop(const QDateTime& stop);
// The oldest slice the meter keeps, from its rounded clock.
QDateTime SrezOldest(const QDateTime& meterHalfHour, int period);

// --- the profile as read ---
class TSrezProfile {
 public:
  void Clear();
  // Times are kept on the meter's wall clock (their date and time fields).
  void Add(const QDateTime& t, const TSrezSlice& slice);
  // The closing point at the stop: the profile is complete.
  void Close(const QDateTime& stop);
  int SliceCount() const { return int(FTimes.size()); }
  bool Closed() const { return FClosed; }
  const QDateTime& Time(int i) const { return FTimes[size_t(i)]; }
  // The slice start as chart x: milliseconds since the epoch of the wall-clock time read as UTC.
  qint64 MSecs(int i) const { return FMSecs[size_t(i)]; }
  const QDateTime& Stop() const { return FStop; }
  int64_t Count(int i, int series) const { return FCounts[size_t(i)][size_t(series)]; }

 private:
  std::vector<QDateTime> FTimes;
  std::vector<qint64> FMSecs;  // the chart's x, converted once
  std::vector<std::array<int64_t, SrezSeriesCount>> FCounts;
  bool FClosed = false;
  QDateTime FStop;
};

// --- display choices ---
struct TSrezChoices {
  int Kind = 0;  // 0 energy, 1 power
  bool Fect = true;
  bool Koef = true;
  int Msur = 0;
  int Frmt = 3;
};
struct TSrezDisplay {
  double Scale = 0;
  int Pattern = 4;
  QString Header;
  QString Hint;
  QString FileKey;
};
TSrezDisplay SrezDisplay(const TSrezSetup& setup, const TSrezChoices& choices);
QStringList SrezUnitItems(int kind);

// --- table ---
using TSrezDirections = std::array<bool, SrezSeriesCount>;
QStringList SrezDirectionCaptions();
QStringList SrezSeriesTitles();
QString SrezDateText(const QDateTime& t);  // "dd-mm-yy"
QString SrezSlotText(const QDateTime& t, int sliceSeconds);  // "hh:nn - hh:nn"
// The value cells of slice i for the ticked directions.
QStringList SrezValueCells(const TSrezProfile& p, int i, const TSrezDirections& ticked, double scale,
                           int pattern);
// The rows below the blank separator: "Сумма:" (energy) or maximum, its date and its slot (power).
std::vector<QStringList> SrezSummaryRows(const TSrezProfile& p, int kind, const TSrezDirections& ticked,
                                         double scale, int pattern, int sliceSeconds);

// --- settings of section [srez] ---
struct TSrezSettings {
  int Enpow = 0;
  bool Fect = true;
  int Msur = 0;
  int Frmt = 3;
  bool Koef = true;
  TSrezDirections Directions{true, true, true, true, true, true};
};
TSrezSettings LoadSrezSettings(const TIniFile& ini);
void SaveSrezSettings(TIniFile& ini, const TSrezSettings& s);
