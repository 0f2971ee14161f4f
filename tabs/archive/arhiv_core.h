#pragma once
// Event archives without widgets: column tables, layouts by version, request plan, records,
// detail texts and the text copy that is saved and printed.
#include "meter_answer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

constexpr int ArhivRecordCount = 33;
constexpr int ArhivRecordSize = 9;  // of the meter's 10 bytes, the ones kept
constexpr uint8_t ArhivPhasesParam = 14;
constexpr uint8_t ArhivStateParam = 15;
constexpr uint8_t ArhivCorrectParam = 16;

#pragma pack(push, 1)
struct TArhivRecord {
  uint8_t Time[6] = {};  // TMeterDateTime: sec, min, hour, day, month, year - 2000
  uint16_t Events = 0;   // little-endian on the wire
  uint8_t Detail = 0;
};
#pragma pack(pop)
static_assert(sizeof(TArhivRecord) == ArhivRecordSize);

using TArhivRecordSet = std::array<TArhivRecord, ArhivRecordCount>;

struct TArhivColumn {
  QString Title;
  uint16_t Mask = 0;
  QStringList Details;  // empty, or eight texts for bits 0..7 of the detail byte
};

const std::vector<TArhivColumn>& ArhivColumns(int param);

// Network state archive layouts; the other archives do not depend on the version.
bool ArhivTwoSetVersion(int version);
bool ArhivShortLayout(int param, int version);
// Grid columns including the date column.
int ArhivGridColumns(int param, int version);
// Column entry shown by event column c (1 ..).
int ArhivEntryIndex(int param, int version, int column, int setView);
// The record set shown for the set view.
int ArhivViewedSet(int param, int version, int setView);

// Backward history index of record i: 0, 255, 254, ... 224.
uint8_t ArhivIndexByte(int record);

struct TArhivRequest {
  uint8_t Param, A, B, C;
  int Set, Record;
};
std::vector<TArhivRequest> ArhivRequestPlan(int param, int version);

// First nine answer bytes; a shorter answer throws Exception.
TArhivRecord DecodeArhivRecord(const TMeterAnswer& answer, int param);
// A record of the empty frame: 1 January 2001, 00:00:00, no events.
TArhivRecord InitialArhivRecord();
// The record's date-time as the meter conversion gives it (day/month 0 taken as 1).
QDateTime ArhivRecordTime(const TArhivRecord& record);
QString ArhivTimeText(const TArhivRecord& record);  // "dd-mm-yy hh:nn:ss"

bool ArhivEventPresent(const TArhivRecord& record, const TArhivColumn& column);
// Texts of the record's detail bits, bit 0 first; empty when nothing applies.
QString ArhivDetailTexts(const TArhivRecord& record, const TArhivColumn& column);

// What a mouse press on cell (column, row) does.
enum class TArhivClick { None, ToggleSet, Detail };
TArhivClick ArhivClickAction(int param, int version, bool rightButton, int column, int row);

struct TArhivDetailBox {
  QString Caption, Text;
};
// The information box of a right click on event cell (column, row) of set 0, if any.
bool ArhivDetailBox(int param, int version, const TArhivRecordSet& set0, int column, int row,
                    TArhivDetailBox& box);

// Column titles of row 0 as displayed.
QStringList ArhivTitles(int param, int version, int setView);
// Rows 0..33 of the text copy: titles, then date-time and "+" or " " per event column.
std::vector<QStringList> ArhivTextRows(int param, int version, int setView, const TArhivRecordSet& set);

// `total` split among `count` columns: each the quotient, the first (remainder) one more.
std::vector<int> SplitWidths(int total, int count);
