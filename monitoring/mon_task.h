#pragma once
// The monitoring task record as the meter exchanges it, the fixed name tables, and the two
// conversions between a record and its 14 texts in the task table. The texts are also what
// saved tables and workbooks hold, so they are a file format. No widgets here.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

#pragma pack(push, 1)
struct TMonTask {
  uint8_t Func = 0;     // bit 7 enabled, bits 0-6 function code
  uint8_t Tariffs = 0;  // bit 0 tariff A ... bit 7 tariff H; 0 regardless of tariff
  uint8_t Value[4] = {0, 0, 0, 0};
  uint8_t Duration[2] = {0, 0};
  uint8_t Param1 = 0;
  uint8_t Param2 = 0;
  uint8_t Param3 = 0;
  uint8_t Link = 0;
  uint8_t Flags[2] = {0, 0};
  uint8_t Output = 0;
  uint8_t Status = 0;

  int Function() const { return Func & 0x7F; }
  bool Enabled() const { return Func & 0x80; }
  uint32_t ValueBits() const;
  void SetValueBits(uint32_t v);
  float ValueFloat() const;
  void SetValueFloat(float v);
  int32_t ValueInt() const { return int32_t(ValueBits()); }
  uint16_t DurationSeconds() const { return uint16_t(Duration[0] | Duration[1] << 8); }
  void SetDuration(uint16_t v) { Duration[0] = uint8_t(v), Duration[1] = uint8_t(v >> 8); }
  uint16_t FlagBits() const { return uint16_t(Flags[0] | Flags[1] << 8); }
  void SetFlagBits(uint16_t v) { Flags[0] = uint8_t(v), Flags[1] = uint8_t(v >> 8); }
  bool Flag(int bit) const { return (FlagBits() >> bit) & 1; }
  void SetFlag(int bit, bool on);
  int UnitScale() const { return (FlagBits() >> 3) & 3; }  // 3 reads as the base unit
  // Function 2: bytes 2..7 are second, minute, hour, day, month, year - 2000.
  uint8_t* DateBytes() { return Value; }
  const uint8_t* DateBytes() const { return Value; }
  bool operator==(const TMonTask&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TMonTask) == 16);

constexpr int MonTaskCount = 63;   // tasks 1..63; entry 0 stays empty
constexpr int MonGridRows = 64;
constexpr int MonGridCols = 14;
using TMonTasks = std::array<TMonTask, MonGridRows>;

enum TMonFunction {
  mfNone = 0, mfTask, mfDateTime, mfState, mfFrequency, mfTemperature, mfVoltage, mfCurrent,
  mfPower, mfEnergy, mfLosses, mfRelay
};

// The fixed texts (UTF-8 in the source; Windows-1251 in files).
extern const std::array<QString, 12> MonFunctionNames;
extern const std::array<QString, 8> MonPhaseNames;
extern const std::array<QString, 7> MonMeterStateNames;
extern const std::array<QString, 25> MonEventNames;  // codes 100..124
extern const std::array<QString, 9> MonOutputNames;
extern const std::array<QString, 6> MonPeriodNames;
extern const std::array<QString, 6> MonPowerTypeNames;
extern const std::array<QString, 3> MonAveragingNames;
extern const std::array<QString, 8> MonEnergyTypeNames;
extern const std::array<QString, 5> MonAccumulationNames;  // Param3 2..6
extern const std::array<QString, 2> MonLossTypeNames;

struct TMonGridColumn {
  const char* Title;  // UTF-8
  int Width;
};
extern const std::array<TMonGridColumn, MonGridCols> MonGridColumns;

QString MonTariffLetters(uint8_t mask);
QString MonOutputName(uint8_t code);
// The state name (0..6), event name (100..124), or an empty text.
QString MonStateOrEventName(int32_t code);
bool MonReactivePower(int type);
bool MonReactiveEnergy(int type);
// The three units of the column "Значение" of a threshold function (one for frequency and
// temperature), chosen by the record's type parameters; empty for other functions and for a
// loss type above 1.
QStringList MonValueUnits(const TMonTask& task);

// A threshold as the general format with at most 7 significant digits, locale separator.
QString MonFloatText(double value);
// A number typed or read from a file: the first "." or "," is the decimal point on any locale;
// anything that is not a finite number gives 0.
double MonTextToNumber(const QString& text);
// Whether a loaded table's number is one: empty (0), a plain decimal number, or the text the
// table shows for a threshold that is no finite number ("NAN", "INF", "-INF"; loaded as 0).
bool MonIsNumberText(const QString& text);
// A threshold typed or read: MonTextToNumber as a 32-bit float; beyond its range gives 0.
float MonTextToThreshold(const QString& text);
// A duration typed or read: the number cut to a whole number and held in 0..65535.
uint16_t MonTextToDuration(const QString& text);

// "dd-mm-yyyy  hh:nn:ss" with the fields that the period repeats shown as "X".
QString MonDateTimeText(const TMonTask& task);

// The 14 texts of row `row`. With `powerRule` a power task without an averaging time that holds
// "P±" or "Q±" is corrected to "P+" or "Q+" in the record itself.
QStringList MonTaskTexts(int row, TMonTask& task, bool powerRule = true);
void MonApplyPowerRule(TMonTask& task);

// The text of column 11 ("Архив").
QString MonArchiveFlagText(const TMonTask& task);

// The one text of every refused table.
QString MonBadTableText();

// Fills `tasks` from a 64 x 14 table of texts (`cell(col, row)`), column by column, rows 1..63
// (row 0 holds the titles). Clears `tasks` first; after each cell `shown(row, false)` is called so
// the row can be shown again (without the power rule); once every cell is read the power rule is
// applied to every row and `shown(row, true)` called. The first cell that breaks the rules
// throws Exception with MonBadTableText(), leaving what was read so far.
void MonParseTaskTable(const std::function<QString(int col, int row)>& cell, TMonTasks& tasks,
                       const std::function<void(int row, bool powerRule)>& shown = {});
