/*
 * Turns a text table into an Office Open XML workbook with a title row, four meter identity lines
 * and the table below them. Both savers end in WriteWorkbookFile, which creates a libxlsxwriter
 * book under a temporary name, lets a callback fill it, closes it and only then commits the
 * replacement. Error codes of the checked library calls become exceptions, so a failure part way
 * unwinds through the book's guard and never reaches the commit.
 */
#include "xls_export.h"

#include "hourglass.h"
#include "clock.h"
#include "exception.h"
#include "file_write.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QTableWidget>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int kGridFirstRow = 7;  // row 8, zero-based
constexpr double kTitleRowHeight = 15.75;

[[noreturn]] void Fail(lxw_error error) { throw Exception(QString::fromUtf8(lxw_strerror(error))); }

void Check(lxw_error error) {
  if (error != LXW_NO_ERROR) Fail(error);
}

// Frees the workbook unless it was closed, so a failed export leaves no file behind.
struct TWorkbookGuard {
  lxw_workbook* Book;
  ~TWorkbookGuard() {
    if (Book) lxw_workbook_free(Book);
  }
};

// Column widths as Excel's AutoFit gives them for the default font, roughly.
struct TColumnFit {
  std::vector<double> Widths;
  explicit TColumnFit(int cols) : Widths(cols, 0) {}
  // Widens a column to its longest text: one unit per character, ten percent more for bold, plus
  // one. Twenty bold characters give 20 * 1.1 + 1 = 23, and 255, Excel's widest column, is the
  // cap. Columns outside the grid are skipped, as happens to the identity values when the grid has
  // a single column.
  void Add(int col, const QString& text, bool bold) {
    if (col >= static_cast<int>(Widths.size()) || text.isEmpty()) return;
    const double w = text.size() * (bold ? 1.1 : 1.0) + 1.0;
    Widths[col] = std::max(Widths[col], std::min(w, 255.0));
  }
};

}  // namespace

void WriteWorkbookFile(const QString& fileName, const std::function<void(lxw_workbook*)>& build) {
  // The library writes the whole file when the book is closed, and a failure there leaves a
  // broken file: it writes a new file that replaces the old one only once complete.
  platform::TFileReplacement file(fileName);
  const QByteArray nativeName = QFile::encodeName(file.TempName());
  TWorkbookGuard guard{workbook_new(nativeName.constData())};
  if (!guard.Book) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
  build(guard.Book);
  // Cleared because errno keeps the value of an earlier failure, which would otherwise be reported
  // as the reason for this one.
  errno = 0;
  const lxw_error closed = workbook_close(guard.Book);
  guard.Book = nullptr;  // closed frees it, also on failure
  if (closed != LXW_NO_ERROR) {
    // The system's reason when a write failed, else the library's.
    const QString reason = errno ? QString::fromLocal8Bit(std::strerror(errno)) : QString::fromUtf8(lxw_strerror(closed));
    throw Exception(CannotWriteFileText(fileName, reason));
  }
  file.Commit();
}

namespace {

// Rows are zero-based here: 0 is the title, 2 to 5 the identity pairs, 1 and 6 spacers, and the
// table starts at 7. The sheet and the formats belong to the book and are released with it.
void FillReport(lxw_workbook* book, const QString& title, const TMeterIdentity& identity, const TStringTable& table,
                const QDateTime& exported) {
  lxw_worksheet* sheet = workbook_add_worksheet(book, QStringLiteral("Отчет").toUtf8().constData());
  if (!sheet) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED);

  lxw_format* titleFormat = workbook_add_format(book);
  format_set_font_size(titleFormat, 12);
  format_set_bold(titleFormat);
  format_set_underline(titleFormat, LXW_UNDERLINE_SINGLE);
  lxw_format* textFormat = workbook_add_format(book);  // B2:B7 inside the left-aligned range
  format_set_num_format(textFormat, "@");
  format_set_align(textFormat, LXW_ALIGN_LEFT);
  lxw_format* textOnlyFormat = workbook_add_format(book);  // B2:B7 of a one-column grid
  format_set_num_format(textOnlyFormat, "@");
  lxw_format* leftFormat = workbook_add_format(book);
  format_set_align(leftFormat, LXW_ALIGN_LEFT);
  lxw_format* headRowFormat = workbook_add_format(book);
  format_set_bold(headRowFormat);
  format_set_italic(headRowFormat);
  lxw_format* headFormat = workbook_add_format(book);
  format_set_bold(headFormat);
  format_set_italic(headFormat);
  format_set_align(headFormat, LXW_ALIGN_LEFT);

  const int cols = std::max(table.ColCount(), 1);
  // A table of 34 rows ends at 7 + 34 - 1 = 40. An empty one gives 6, which still keeps the
  // identity rows in range.
  const int lastRow = kGridFirstRow + table.RowCount() - 1;  // zero-based, last grid row
  // The order of the tests matters: column B of rows 1 to 6 must get its "@" text format before
  // the general left-aligned one can claim it. A null result leaves the cell in its default
  // format.
  auto cellFormat = [&](int row, int col) -> lxw_format* {
    const bool inRange = row >= 1 && row <= std::max(lastRow, 1) && col < cols;
    if (col == 1 && row >= 1 && row <= 6) return inRange ? textFormat : textOnlyFormat;
    if (row == kGridFirstRow) return inRange ? headFormat : headRowFormat;
    return inRange ? leftFormat : nullptr;
  };
  // An empty text is written only to carry a format, since libxlsxwriter ignores a blank cell
  // without one.
  auto write = [&](int row, int col, const QString& text) {
    lxw_format* format = cellFormat(row, col);
    if (text.isEmpty()) {
      if (format) Check(worksheet_write_blank(sheet, row, col, format));
      return;
    }
    Check(worksheet_write_string(sheet, row, col, text.toUtf8().constData(), format));
  };

  TColumnFit fit(cols);
  Check(worksheet_set_row(sheet, 0, kTitleRowHeight, titleFormat));
  Check(worksheet_write_string(sheet, 0, 0, title.toUtf8().constData(), titleFormat));

  const QString labels[4] = {QStringLiteral("Тип прибора: "), QStringLiteral("Зав. номер:"),
                             QStringLiteral("Номер пользователя:"), QStringLiteral("Дата и время:")};
  const QString values[4] = {identity.Type, identity.Serial, identity.UserNumber, FormatSheetDate(exported)};
  for (int row = 1; row <= 6; ++row) {
    const bool pair = row >= 2 && row <= 5;
    // Column B is visited even for a one-column grid, because the identity values go there.
    for (int col = 0; col < std::max(cols, 2); ++col) {
      QString text;
      if (pair && col == 0) text = labels[row - 2];
      if (pair && col == 1) text = values[row - 2];
      write(row, col, text);
      fit.Add(col, text, false);
    }
  }

  Check(worksheet_set_row(sheet, kGridFirstRow, LXW_DEF_ROW_HEIGHT, headRowFormat));
  for (int r = 0; r < table.RowCount(); ++r) {
    const int row = kGridFirstRow + r;
    for (int c = 0; c < table.ColCount(); ++c) {
      const QString& text = table.Cell(c, r);
      write(row, c, text);
      fit.Add(c, text, r == 0);
    }
  }

  // Widths are final only after every text was added. A column without text keeps the default
  // width, and the title was left out so that it does not stretch column A.
  for (int c = 0; c < cols; ++c)
    if (fit.Widths[c] > 0) Check(worksheet_set_column(sheet, c, c, fit.Widths[c], nullptr));

  // Rows 0 to 7 stay in view while the data scrolls, the column titles among them.
  worksheet_freeze_panes(sheet, kGridFirstRow + 1, 0);
  worksheet_set_selection(sheet, 0, 0, 0, LXW_COL_MAX - 1);
}

}  // namespace

void SaveTableToXlsFile(const QString& fileName, const QString& title, const TMeterIdentity& identity,
                        const TStringTable& table, const QDateTime& exported) {
  // Capturing by reference works because the callback runs before WriteWorkbookFile returns.
  WriteWorkbookFile(fileName, [&](lxw_workbook* book) { FillReport(book, title, identity, table, exported); });
}

void SaveGridToXlsFile(const QString& fileName, const QString& title, const TMeterIdentity& identity,
                       const QTableWidget* grid) {
  THourglass hourglass;
  SaveTableToXlsFile(fileName, title, identity, TableFromGrid(grid), platform::Now());
}
