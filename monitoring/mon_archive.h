#pragma once
// The monitoring archive: the 24-byte record of meter parameter 0x42 and its row texts.
#include "mon_task.h"

#pragma pack(push, 1)
struct TMonArchiveRecord {
  uint8_t Task = 0;   // the task's number, 0 none
  uint8_t Spare = 0;  // not used here
  uint8_t Time[6] = {0, 0, 0, 0, 0, 0};  // second, minute, hour, day, month, year - 2000
  TMonTask Copy;      // Func bit 7 is the state mark; bits 0-6 the function, 126 or 127
  bool Marked() const { return Copy.Func & 0x80; }
  bool operator==(const TMonArchiveRecord&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TMonArchiveRecord) == 24);

constexpr int MonArchiveCount = 63;
constexpr int MonArchiveCols = 6;
constexpr int MonManualSwitching = 126;
constexpr int MonConfigurationChange = 127;
extern const std::array<TMonGridColumn, MonArchiveCols> MonArchiveColumns;

// The record every row holds before it is read: zero, dated 1 January 2001.
TMonArchiveRecord MonArchiveDefault();
// The index byte of record k (0..62): 255, 254, ... 193.
uint8_t MonArchiveIndex(int k);
QString MonArchiveDescription(const TMonArchiveRecord& record);
QStringList MonArchiveTexts(const TMonArchiveRecord& record);
// The texts of a row that was not read: the default date and empty cells.
QStringList MonArchiveDefaultTexts();
