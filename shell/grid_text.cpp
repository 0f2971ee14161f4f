/*
 * Turns grids into framed text and back. Saving copies the widget into a TStringTable, formats it
 * with GridText, converts it to the ANSI code page and collects header and tables in memory before
 * the file is written. Loading splits the file into lines and lets ParseGridText take one table at
 * a time off the front of that list, so tables must be read in the order they were saved. The
 * two-column helpers copy controls to and from a grid through a shared row counter, so both
 * directions must visit the controls in the same order.
 */
#include "grid_text.h"

#include "codepage.h"
#include "exception.h"
#include "file_read.h"
#include "file_write.h"
#include "prompter.h"

#include <QBuffer>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QTableWidget>

#include <algorithm>
#include <cerrno>

#include "clock.h"

// ---- TStringTable ----

TStringTable::TStringTable(int colCount, int rowCount) : FColCount(std::max(colCount, 0)) {
  // Each row is created FColCount wide; Cell and SetCell index without checks and rely on the
  // table staying rectangular.
  FRows.resize(std::max(rowCount, 0), std::vector<QString>(FColCount));
}

void TStringTable::SetColCount(int count) {
  FColCount = std::max(count, 0);
  for (auto& row : FRows) row.resize(FColCount);
}

void TStringTable::SetRowCount(int count) {
  FRows.resize(std::max(count, 0), std::vector<QString>(FColCount));
}

QStringList TStringTable::Row(int row) const {
  QStringList out;
  out.reserve(FColCount);
  for (const QString& s : FRows[row]) out << s;
  return out;
}

// ---- text ----

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool IsTrimmed(QChar c) { return c.unicode() <= 0x20; }

QString BorderLine(const std::vector<int>& widths) {
  QString line;
  line += QLatin1Char('+');
  for (int w : widths) {
    line += QString(w - 1, QLatin1Char('-'));
    line += QLatin1Char('+');
  }
  line += kCrLf;
  return line;
}

}  // namespace

QString TrimText(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && IsTrimmed(text[b])) ++b;
  while (e > b && IsTrimmed(text[e - 1])) --e;
  return b == 0 && e == text.size() ? text : text.mid(b, e - b);
}

QString GridText(const TStringTable& table, bool keepLeadingBlanks) {
  const int cols = table.ColCount(), rows = table.RowCount();
  std::vector<int> widths(cols, 0);
  // Sizes are taken before trimming, so the text written later is never longer than its column.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) widths[c] = std::max(widths[c], static_cast<int>(table.Cell(c, r).size()));
  // One place is for the bar and one for a blank after the longest text: "12.5" makes a width of
  // 6, which is the bar, four characters and one blank.
  for (int& w : widths) w += 2;

  const QString border = BorderLine(widths);
  const qsizetype lineLength = border.size();
  int widest = 0;
  for (int w : widths) widest = std::max(widest, w);
  const QString blanks(widest, QLatin1Char(' '));
  QString out;
  out.reserve(lineLength * (2 * rows + 2) + 2);
  out += border;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      out += QLatin1Char('|');
      QString text = TrimText(table.Cell(c, r));
      if (keepLeadingBlanks && !text.isEmpty()) {
        const QString& cell = table.Cell(c, r);
        // The count cannot run off the cell: the trimmed text is not empty, so a character above
        // the blank stops it. "  7 " becomes "  7".
        qsizetype b = 0;
        while (cell[b] == QLatin1Char(' ')) ++b;
        text = QString(b, QLatin1Char(' ')) + text;
      }
      out += text;
      out += QStringView(blanks).left(widths[c] - 1 - text.size());
    }
    out += QLatin1Char('|');
    out += kCrLf;
    // The border closing one row also opens the next; a table without rows is just the top border
    // and the empty line.
    out += border;
  }
  out += kCrLf;
  return out;
}

QString FormatFileDate(const QDateTime& when) { return when.toString(QStringLiteral("dd-MM-yy hh:mm")); }
QString FormatSheetDate(const QDateTime& when) { return when.toString(QStringLiteral("dd.MM.yy hh:mm")); }

QString GridFileHeaderText(const QString& title, const TMeterIdentity& identity, const QDateTime& written) {
  QString out;
  out += title + kCrLf + kCrLf;
  out += QStringLiteral("Тип прибора:         ") + identity.Type + kCrLf;
  out += QStringLiteral("Зав. номер:          ") + identity.Serial + kCrLf;
  out += QStringLiteral("Номер пользователя:  ") + identity.UserNumber + kCrLf;
  out += QStringLiteral("Дата и время записи: ") + FormatFileDate(written) + kCrLf + kCrLf;
  return out;
}

void ParseGridText(QStringList& lines, TStringTable& table) {
  // One column stands for a width not yet known; the first line with two or more bars sets it.
  table.SetColCount(1);
  table.SetRowCount(1);
  int row = 0;
  while (!lines.isEmpty()) {
    const QString line = lines.takeFirst();
    if (line.contains(QLatin1String("+--"))) continue;
    // A row has one bar more than it has cells: "|1|2|3|" has four bars and gives 3. A line
    // without bars gives -1, which is how such header lines before the table are skipped.
    const int a = static_cast<int>(line.count(QLatin1Char('|'))) - 1;
    if (table.ColCount() == 1) {
      if (a <= 0) continue;
      table.SetColCount(a);
    } else if (a != table.ColCount()) {
      // The line that ends the table has already been taken off the list. After a saved table of
      // several columns this is the empty line, so the next call starts at the following table.
      break;
    }
    // The bars become line breaks, the ends are trimmed of blanks and breaks, and the rest is
    // split at the breaks: so empty cells at either end vanish and the others move left.
    auto trimmed = [](QChar ch) { return ch.unicode() <= 0x20 || ch == QLatin1Char('|'); };
    // Only the ends of the whole line are trimmed, so inner cells keep their padding: "|Name  |5
    // |" gives "Name  " and "5".
    qsizetype b = 0, e = line.size();
    while (b < e && trimmed(line[b])) ++b;
    while (e > b && trimmed(line[e - 1])) --e;
    if (row >= table.RowCount()) table.SetRowCount(row + 1);
    // Never more pieces than bars less one, so they always fit the row.
    int col = 0;
    qsizetype start = b;
    // Running to i == e stores the piece after the last bar; a row of blank cells stores one empty
    // piece and still counts as a row.
    for (qsizetype i = b; i <= e && col < table.ColCount(); ++i) {
      if (i < e && line[i] != QLatin1Char('|')) continue;
      table.SetCell(col++, row, line.mid(start, i - start));
      start = i + 1;
    }
    ++row;
  }
}

QStringList SplitFileLines(const QByteArray& bytes) {
  const QString text = platform::FromAnsi(bytes);
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines << text.mid(start, i - start);
    if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  // Text after the last break is still a line, but a break at the very end adds no empty one.
  if (start < n) lines << text.mid(start);
  return lines;
}

// ---- grids ----

QString GridCell(const QTableWidget* grid, int col, int row) {
  // The item is null for a cell that was never set or lies outside the grid, so reading past the
  // last row yields an empty string.
  const QTableWidgetItem* item = grid->item(row, col);
  return item ? item->text() : QString();
}

void SetGridCell(QTableWidget* grid, int col, int row, const QString& text) {
  // The grid would drop (and leak) an item outside its cells.
  if (row < 0 || row >= grid->rowCount() || col < 0 || col >= grid->columnCount()) return;
  if (QTableWidgetItem* item = grid->item(row, col))
    item->setText(text);
  else
    grid->setItem(row, col, new QTableWidgetItem(text));
}

TStringTable TableFromGrid(const QTableWidget* grid) {
  TStringTable table(grid->columnCount(), grid->rowCount());
  for (int r = 0; r < table.RowCount(); ++r)
    for (int c = 0; c < table.ColCount(); ++c)
      if (const QTableWidgetItem* item = grid->item(r, c)) table.SetCell(c, r, item->text());
  return table;
}

void TableToGrid(const TStringTable& table, QTableWidget* grid) {
  // The former setting is restored at the end, so a caller that has already stopped updates keeps
  // them stopped.
  const bool updates = grid->updatesEnabled();
  grid->setUpdatesEnabled(false);
  grid->setColumnCount(table.ColCount());
  grid->setRowCount(table.RowCount());
  for (int r = 0; r < table.RowCount(); ++r)
    for (int c = 0; c < table.ColCount(); ++c) {
      const QString& text = table.Cell(c, r);
      // An existing item must be set even to empty text, or its old text would stay; a cell
      // without an item needs none while it is empty.
      if (QTableWidgetItem* item = grid->item(r, c))
        item->setText(text);
      else if (!text.isEmpty())
        grid->setItem(r, c, new QTableWidgetItem(text));
    }
  grid->setUpdatesEnabled(updates);
}

namespace {

void WriteAnsi(QIODevice& stream, const QString& text) {
  const QByteArray bytes = platform::ToAnsi(text);
  if (stream.write(bytes) != bytes.size()) throw Exception(stream.errorString());
}

}  // namespace

void WriteGridText(QIODevice& stream, const QTableWidget* grid, bool keepLeadingBlanks) {
  WriteAnsi(stream, GridText(TableFromGrid(grid), keepLeadingBlanks));
}

void ReadGridText(QStringList& lines, QTableWidget* grid) {
  // The grid shrinks to one cell, which keeps its text until a row overwrites it.
  TStringTable table(1, 1);
  table.SetCell(0, 0, GridCell(grid, 0, 0));
  ParseGridText(lines, table);
  // Shrinking to one cell first deletes the other items, so their formatting and flags do not
  // carry over to the loaded rows.
  grid->setColumnCount(1);
  grid->setRowCount(1);
  TableToGrid(table, grid);
}

void WriteGridFileHeader(QIODevice& stream, const QString& title, const TMeterIdentity& identity,
                         const QDateTime& written) {
  WriteAnsi(stream, GridFileHeaderText(title, identity, written));
}

void WriteFileAtomically(const QString& fileName, const std::function<void(QIODevice&)>& write) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  write(buffer);
  platform::WriteFileWhole(fileName, data);
}

void SaveGridsToTextFile(const QString& fileName, const QString& title, const TMeterIdentity& identity,
                         const QTableWidget* grid, const QTableWidget* grid2) {
  WriteFileAtomically(fileName, [&](QIODevice& file) {
    WriteGridFileHeader(file, title, identity, platform::Now());
    WriteGridText(file, grid);
    if (grid2) WriteGridText(file, grid2);
  });
}

QStringList ReadTextFileLines(const QString& fileName) {
  const platform::TFileContent content = platform::ReadFileContent(fileName, platform::TableFileBound);
  // A missing file is tested separately, so that its message can be built from the system's ENOENT
  // text.
  if (content.Missing) throw Exception(CannotReadFileText(fileName, platform::SystemReason(ENOENT)));
  if (!content.Read()) throw Exception(content.Error);
  return SplitFileLines(content.Data);
}

void LoadGridsFromTextFile(const QString& fileName, QTableWidget* grid, QTableWidget* grid2) {
  QStringList lines = ReadTextFileLines(fileName);
  ReadGridText(lines, grid);
  if (grid2) ReadGridText(lines, grid2);
}

// ---- dialogs ----

platform::FileDialogRequest SaveTextDialogRequest(const QString& key, const QString& serial) {
  platform::FileDialogRequest r;
  r.save = true;
  r.title = QStringLiteral("Сохранение таблицы");
  r.fileName = key + serial;
  r.filter = QStringLiteral("Таблица электросчетчика (") + key + QStringLiteral("*.txt)|") + key + QStringLiteral("*.TXT");
  r.defaultExt = QStringLiteral("txt");
  return r;
}

platform::FileDialogRequest LoadTextDialogRequest(const QString& key) {
  platform::FileDialogRequest r;
  r.save = false;
  r.title = QStringLiteral("Загрузка таблицы");
  r.filter = QStringLiteral("Таблица электросчетчика|") + key + QStringLiteral("*.TXT;") + key + QStringLiteral("*.VLZ");
  return r;
}

platform::FileDialogRequest SaveXlsDialogRequest(const QString& key, const QString& serial) {
  platform::FileDialogRequest r;
  r.save = true;
  r.title = QStringLiteral("Сохранение таблицы в формате XLS");
  r.fileName = key + serial;
  // Captions and patterns alternate between the bars: the first filter takes names beginning with
  // the key, the second takes every XLS file.
  r.filter = QStringLiteral("Таблица в формате Excel (") + key + QStringLiteral("*.xls)|") + key +
             QStringLiteral("*.XLS") + QStringLiteral("|Таблица в формате Excel (*.xls)|*.XLS");
  r.defaultExt = QStringLiteral("xls");
  return r;
}

bool AskFileName(QWidget* owner, const platform::FileDialogRequest& request, QString& fileName) {
  QString path;
  if (!platform::CurrentPrompter().FileDialog(owner, request, path)) return false;
  fileName = path;
  return true;
}

// ---- two-column helpers ----

QString EditLabelCaption(const QLineEdit* edit) {
  // The property wins: a buddied label is searched for only when the edit has no such property.
  const QVariant own = edit->property("EditLabel");
  if (own.isValid()) return own.toString();
  if (QWidget* parent = edit->parentWidget()) {
    const auto labels = parent->findChildren<QLabel*>();
    for (const QLabel* label : labels)
      if (label->buddy() == edit) return label->text();
  }
  return QString();
}

void CheckListToGrid(const QListWidget* list, QTableWidget* grid, int& row, const QString* suffix) {
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    // SetGridCell ignores a row beyond the grid although row still advances, so the grid must be
    // large enough beforehand.
    SetGridCell(grid, 0, row, suffix ? item->text() + *suffix : item->text());
    SetGridCell(grid, 1, row, item->checkState() == Qt::Checked ? QStringLiteral("+") : QStringLiteral(" "));
    ++row;
  }
}

void LabeledEditToGrid(const QLineEdit* edit, QTableWidget* grid, int& row) {
  SetGridCell(grid, 0, row, EditLabelCaption(edit));
  SetGridCell(grid, 1, row, edit->text());
  ++row;
}

void GridToCheckList(QListWidget* list, const QTableWidget* grid, int& row) {
  for (int i = 0; i < list->count(); ++i) {
    // Anything but a bare plus, including a cell past the end, clears the tick.
    list->item(i)->setCheckState(GridCell(grid, 1, row) == QLatin1String("+") ? Qt::Checked : Qt::Unchecked);
    ++row;
  }
}

void GridToLabeledEdit(QLineEdit* edit, const QTableWidget* grid, int& row) {
  edit->setText(GridCell(grid, 1, row));
  ++row;
}

QString GridValueByName(const QString& name, const TStringTable& table) {
  // Cell does not check its indexes, so column 1 must exist before the loop reads it; the overload
  // for grids relies on GridCell instead.
  if (table.ColCount() < 2) return QString();
  for (int r = 1; r < table.RowCount(); ++r)
    if (TrimText(table.Cell(0, r)) == name) return table.Cell(1, r);
  return QString();
}

QString GridValueByName(const QString& name, const QTableWidget* grid) {
  for (int r = 1; r < grid->rowCount(); ++r)
    if (TrimText(GridCell(grid, 0, r)) == name) return GridCell(grid, 1, r);
  return QString();
}

// ---- dates and numbers ----

QChar GetLocaleDecimalSeparator() {
  const QString sep = QLocale::system().decimalPoint();
  if (!sep.isEmpty()) return sep.at(0);
  // Formatting 1.5 puts the separator at index 1, as in "1,5".
  return QLocale::system().toString(1.5).at(1);
}

QString LocalizeDecimal(const QString& text) {
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i)
    if (out[i] == QLatin1Char('.') || out[i] == QLatin1Char(',')) {
      out[i] = GetLocaleDecimalSeparator();
      // Only the first separator is replaced: with a comma locale "1.2.3" becomes "1,2.3".
      break;
    }
  return out;
}
