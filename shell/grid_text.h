#pragma once
// Saved table text: the framed text files the tabs save their grids to and load them from, the
// header block with the meter identity, and the helpers that copy controls into two-column grids.
// The text itself is built and parsed on plain string tables; the grid functions are adapters.
#include "prompter.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QWidget;


// The cells of a string grid, addressed (column, row) as the grid does.
class TStringTable {
 public:
  explicit TStringTable(int colCount = 1, int rowCount = 1);
  int ColCount() const { return FColCount; }
  int RowCount() const { return static_cast<int>(FRows.size()); }
  // Cells inside the new size keep their text; new cells are empty.
  void SetColCount(int count);
  void SetRowCount(int count);
  const QString& Cell(int col, int row) const { return FRows[row][col]; }
  void SetCell(int col, int row, const QString& text) { FRows[row][col] = text; }
  QStringList Row(int row) const;

 private:
  int FColCount;
  std::vector<std::vector<QString>> FRows;
};

// What the headers of saved, exported and printed tables say about the meter, as held.
struct TMeterIdentity {
  QString Type;        // MeterType
  QString Serial;      // MeterSerial
  QString UserNumber;  // MeterUserNumber
};

// ---- widget-free core ----

// One table as text, lines ending in CR LF, followed by the empty line. Cells are trimmed, or
// only of their trailing blanks when the leading ones are a value's own.
QString GridText(const TStringTable& table, bool keepLeadingBlanks = false);
// The header block of a saved file: title, empty line, the four identity lines, empty line.
QString GridFileHeaderText(const QString& title, const TMeterIdentity& identity, const QDateTime& written);
// Consumes one table from the front of `lines` into `table` (which keeps only its cell (0, 0)).
void ParseGridText(QStringList& lines, TStringTable& table);
// The lines of a Windows-1251 file, as a text list splits them (CR LF, LF or CR).
QStringList SplitFileLines(const QByteArray& bytes);
// Delphi's Trim: blanks and control characters off both ends.
QString TrimText(const QString& text);

// "dd-mm-yy hh:nn" and "dd.mm.yy hh:nn", as the Russian locale writes them.
QString FormatFileDate(const QDateTime& when);
QString FormatSheetDate(const QDateTime& when);

// ---- grids and controls ----

TStringTable TableFromGrid(const QTableWidget* grid);
// Resizes the grid to the table and sets every cell.
void TableToGrid(const TStringTable& table, QTableWidget* grid);
QString GridCell(const QTableWidget* grid, int col, int row);
void SetGridCell(QTableWidget* grid, int col, int row, const QString& text);

// Appends one table text (Windows-1251) to the stream; throws Exception when it cannot be written.
void WriteGridText(QIODevice& stream, const QTableWidget* grid, bool keepLeadingBlanks = false);
// Consumes one table from the front of the lines into the grid.
void ReadGridText(QStringList& lines, QTableWidget* grid);

// Writes the header block (Windows-1251).
void WriteGridFileHeader(QIODevice& stream, const QString& title, const TMeterIdentity& identity,
                         const QDateTime& written);
// Collects what `write` writes and saves it by platform::WriteFileWhole, so a failed save leaves
// an earlier file whole; throws Exception when it cannot be created or written.
void WriteFileAtomically(const QString& fileName, const std::function<void(QIODevice&)>& write);
// A whole saved file: the header block, the grid and, when given, the second grid. Overwrites.
void SaveGridsToTextFile(const QString& fileName, const QString& title, const TMeterIdentity& identity,
                         const QTableWidget* grid, const QTableWidget* grid2);
// The lines of a saved file; a missing or unreadable file throws Exception.
QStringList ReadTextFileLines(const QString& fileName);
// Reads the first table into the grid and the next one into the second grid when given.
void LoadGridsFromTextFile(const QString& fileName, QTableWidget* grid, QTableWidget* grid2);

// The file dialogs of the table services; `key` is the tab's file prefix.
platform::FileDialogRequest SaveTextDialogRequest(const QString& key, const QString& serial);
platform::FileDialogRequest LoadTextDialogRequest(const QString& key);
platform::FileDialogRequest SaveXlsDialogRequest(const QString& key, const QString& serial);
// Asks with the request through the prompter; false when cancelled.
bool AskFileName(QWidget* owner, const platform::FileDialogRequest& request, QString& fileName);

// Two-column grid helpers; the row index is advanced.
void CheckListToGrid(const QListWidget* list, QTableWidget* grid, int& row, const QString* suffix = nullptr);
void LabeledEditToGrid(const QLineEdit* edit, QTableWidget* grid, int& row);
void GridToCheckList(QListWidget* list, const QTableWidget* grid, int& row);
void GridToLabeledEdit(QLineEdit* edit, const QTableWidget* grid, int& row);
// Column 1 of the first row from row 1 on whose column 0, trimmed, equals the name; empty when none.
QString GridValueByName(const QString& name, const QTableWidget* grid);
QString GridValueByName(const QString& name, const TStringTable& table);

// The caption of a labelled edit: the text of the QLabel buddied to it, or its "EditLabel"
// property when it has no such label.
QString EditLabelCaption(const QLineEdit* edit);

QChar GetLocaleDecimalSeparator();
// The text with its first "." or "," replaced by the locale's decimal separator.
QString LocalizeDecimal(const QString& text);

