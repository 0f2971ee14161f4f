#pragma once
// What the in-place editor of the task table shows for a cell, what it stores back into the
// record, and the hint of each cell: the editor's rules without widgets.
#include "mon_task.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

enum class TMonEditorKind { None, List, Number, DateTime, Tariffs };

struct TMonEditor {
  TMonEditorKind Kind = TMonEditorKind::None;
  QStringList Items;  // List
  int Item = -1;      // List: the selected item, -1 none
  QString Text;       // Number: the edit's text
  QStringList Units;  // Number: the unit list
  int Unit = 0;       // Number: the selected unit
  int UnitWidth = 0;  // Number: width of the unit list in pixels
  QDate Date;         // DateTime: always a valid date and time
  QTime Time;
  uint8_t Mask = 0;  // Tariffs: boxes ticked, bit 0 "A"
};

// What the user left in the editor.
struct TMonEditorValue {
  int Item = -1;
  QString Text;
  int Unit = -1;
  QDate Date;
  QTime Time;
  uint8_t Mask = 0;
};

// The editor of column `col` for the record. It never changes the record: a record whose date,
// time or output cannot be shown opens on the nearest valid value, and only applying stores it.
TMonEditor MonOpenEditor(int col, const TMonTask& task);
// Stores the value into the record as the editor of column `col` does. A list item outside the
// list stores nothing. `now` is the PC's time, which a new date-and-time task starts with.
void MonApplyEditor(int col, TMonTask& task, const TMonEditorValue& value, const QDateTime& now);

// The hint of column `col`; `cells` are the row's texts as shown.
QString MonHint(int col, const TMonTask& task, const QStringList& cells);

// The editor value that leaves a record as it is when applied (what the editor opened with).
TMonEditorValue MonEditorValueOf(const TMonEditor& editor);
