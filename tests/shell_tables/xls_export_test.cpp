/*
 * Saves tables as workbooks and reads them back with openpyxl, so the writer is checked by an
 * independent reader. ReadBack hands a Python script the file and the wanted cells and turns its
 * JSON into an object. The tests that read back skip when Python or the module is absent. Two
 * further tests need neither: one saves to a missing directory, the other breaks a save off midway
 * and expects the earlier workbook unchanged.
 */
#include "xls_export.h"

#include "exception.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace {

const char* const kPython = "/usr/bin/python3";

// Reads the workbook back with openpyxl and answers what the test asks as JSON.
const char* const kReader = R"PY(
import json, sys
import openpyxl
with open(sys.argv[1], "rb") as f:  # by content: openpyxl refuses a ".xls" name
    wb = openpyxl.load_workbook(f)
ws = wb.worksheets[0]
def cell(ref):
    c = ws[ref]
    return {"value": c.value, "size": c.font.sz, "bold": bool(c.font.b), "italic": bool(c.font.i),
            "underline": c.font.u, "format": c.number_format, "align": c.alignment.horizontal}
out = {"sheets": wb.sheetnames, "freeze": ws.freeze_panes, "max_row": ws.max_row,
       "cells": {ref: cell(ref) for ref in sys.argv[2:]},
       "grid": [[ws.cell(row=r, column=c).value for c in range(1, 6)] for r in range(8, 18)],
       "width_a": ws.column_dimensions["A"].width}
print(json.dumps(out, ensure_ascii=False))
)PY";

// Python may be installed without the module, so the import is really tried. A crash, a non-zero
// exit code or a timeout counts as not available.
bool HaveOpenpyxl() {
  if (!QFile::exists(kPython)) return false;
  QProcess p;
  p.start(kPython, {"-c", "import openpyxl"});
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QJsonObject ReadBack(const QString& path, const QStringList& refs) {
  QProcess p;
  // The path arrives as sys.argv[1] and the cell references from sys.argv[2] on.
  p.start(kPython, QStringList{"-c", kReader, path} + refs);
  EXPECT_TRUE(p.waitForFinished(60000));
  const QByteArray out = p.readAllStandardOutput();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // Output that is not JSON gives an empty object, so value checks fail instead of the test
  // crashing.
  return QJsonDocument::fromJson(out).object();
}

// Column comes before row here and in SetCell. Titles count from 1, the other cells from 0: in a
// table of 5 columns and 10 rows the last cell is "9,4".
TStringTable Table(int cols, int rows) {
  TStringTable t(cols, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      t.SetCell(c, r, r == 0 ? QStringLiteral("Колонка %1").arg(c + 1) : QStringLiteral("%1,%2").arg(r).arg(c));
  return t;
}

}  // namespace

TEST(XlsExportTest, WorkbookLayoutReadsBack) {
  if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  QTemporaryDir dir;
  // The type ends in two spaces, and B3 is compared with the untrimmed string, so the export must
  // keep them.
  const TMeterIdentity identity{QStringLiteral("CE-3 ВМ 5-100A  "), "0012345678", "00000001"};
  // Under the name given: the one the dialog asked about and a macro names.
  const QString written = dir.filePath("ENR0012345678.xls");
  SaveTableToXlsFile(written, QStringLiteral("Энергия"), identity, Table(5, 10),
                     QDateTime(QDate(2026, 12, 7), QTime(9, 5)));
  // Listing the directory shows both that the given ".xls" name was kept and that no second file
  // was left.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"ENR0012345678.xls"});

  // Cells checked through c() below must be named here: one left out reads as an empty object, and
  // the check that C9 is not bold would then pass without testing anything.
  const QJsonObject o = ReadBack(written, {"A1", "B2", "B3", "B4", "B5", "B6", "B7", "A3", "A4", "A5", "A6", "A2",
                                           "A8", "E8", "E17", "F17", "A18", "C9"});
  EXPECT_EQ(o["sheets"].toArray(), QJsonArray{QStringLiteral("Отчет")});
  // Freezing at A9 keeps rows 1 to 8, the heading and the grid's titles, in view while the rest
  // scrolls.
  EXPECT_EQ(o["freeze"].toString(), "A9");
  const QJsonObject cells = o["cells"].toObject();
  auto c = [&](const char* ref) { return cells[ref].toObject(); };

  EXPECT_EQ(c("A1")["value"].toString(), QStringLiteral("Энергия"));
  EXPECT_EQ(c("A1")["size"].toDouble(), 12);
  EXPECT_TRUE(c("A1")["bold"].toBool());
  EXPECT_EQ(c("A1")["underline"].toString(), "single");
  // "@" is the text format, under which a number such as 0012345678 keeps its leading zeros.
  for (const char* ref : {"B2", "B3", "B4", "B5", "B6", "B7"}) EXPECT_EQ(c(ref)["format"].toString(), "@") << ref;

  EXPECT_EQ(c("A3")["value"].toString(), QStringLiteral("Тип прибора: "));
  EXPECT_EQ(c("B3")["value"].toString(), identity.Type);
  EXPECT_EQ(c("A4")["value"].toString(), QStringLiteral("Зав. номер:"));
  EXPECT_EQ(c("B4")["value"].toString(), "0012345678");
  EXPECT_EQ(c("A5")["value"].toString(), QStringLiteral("Номер пользователя:"));
  EXPECT_EQ(c("B5")["value"].toString(), "00000001");
  EXPECT_EQ(c("A6")["value"].toString(), QStringLiteral("Дата и время:"));
  EXPECT_EQ(c("B6")["value"].toString(), "07.12.26 09:05");

  // Row 8 is the grid's first row, bold italic; A2 to E17 are left-aligned, F17 and A18 are not.
  for (const char* ref : {"A8", "E8"}) {
    EXPECT_TRUE(c(ref)["bold"].toBool()) << ref;
    EXPECT_TRUE(c(ref)["italic"].toBool()) << ref;
  }
  EXPECT_FALSE(c("C9")["bold"].toBool());
  for (const char* ref : {"A2", "B2", "A6", "A8", "C9", "E17"}) EXPECT_EQ(c(ref)["align"].toString(), "left") << ref;
  // Ten table rows from row 8 end at row 17 and five columns end at E, so F17 and A18 are the
  // nearest cells outside the block.
  EXPECT_TRUE(c("F17")["align"].isNull());
  EXPECT_TRUE(c("A18")["align"].isNull());
  EXPECT_TRUE(c("A1")["align"].isNull());
  EXPECT_GT(o["width_a"].toDouble(), 15);  // fitted to "Номер пользователя:"

  // The script returns rows 8 to 17 of columns A to E, so grid[0][0] is A8 and grid[9][4] is E17.
  const QJsonArray grid = o["grid"].toArray();
  ASSERT_EQ(grid.size(), 10);
  EXPECT_EQ(grid[0].toArray()[0].toString(), QStringLiteral("Колонка 1"));
  EXPECT_EQ(grid[0].toArray()[4].toString(), QStringLiteral("Колонка 5"));
  EXPECT_EQ(grid[9].toArray()[4].toString(), "9,4");  // text as in the grid, not a number
  EXPECT_EQ(o["max_row"].toInt(), 17);
}

TEST(XlsExportTest, GridWidgetIsExported) {
  if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  // Two of the four cells have no item, so the export also has to cope with null items.
  QTableWidget grid(2, 2);
  grid.setItem(0, 0, new QTableWidgetItem("h1"));
  grid.setItem(1, 1, new QTableWidgetItem("v"));
  QTemporaryDir dir;
  const QString written = dir.filePath("x.xlsx");
  SaveGridToXlsFile(written, "T", {}, &grid);
  const QJsonObject o = ReadBack(written, {"A8", "B9"});
  EXPECT_EQ(o["cells"].toObject()["A8"].toObject()["value"].toString(), "h1");
  EXPECT_EQ(o["cells"].toObject()["B9"].toObject()["value"].toString(), "v");
}

TEST(XlsExportTest, UnwritableWorkbookNamesTheFile) {
  try {
    SaveTableToXlsFile("/nonexistent/dir/x.xlsx", "T", {}, Table(2, 2), QDateTime::currentDateTime());
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Не удается создать файл \"/nonexistent/dir/x.xlsx\".")))
        << e.Message().toStdString();
  }
  EXPECT_FALSE(QFile::exists("/nonexistent/dir/x.xlsx"));
}

namespace {

// Writes beyond `bytes` fail as on a full disk, while the object lives.
class TFileSizeLimit {
 public:
  // The signal is ignored before the limit is set: a write past the limit raises SIGXFSZ, which
  // ends the process by default, but once ignored the write just returns an error.
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FOld;
    // Lowers the soft limit alone; an unprivileged process could not raise a lowered hard limit
    // again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    // The limit goes back first, so the default signal action never meets the small limit.
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

 private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

TEST(XlsExport, FailedWriteKeepsTheEarlierWorkbook) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("report.xlsx"));
  const TMeterIdentity identity{QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("U")};
  // This save must succeed before the limit is on, as its bytes are the reference for the
  // comparison at the end.
  SaveTableToXlsFile(path, QStringLiteral("Первый"), identity, Table(3, 4), QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  QFile before(path);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray saved = before.readAll();
  before.close();
  {
    // The limit holds for the whole process, so its scope covers just this call. A workbook of 400
    // rows is larger than 512 bytes, which makes the write fail partway.
    TFileSizeLimit limit(512);
    EXPECT_THROW(SaveTableToXlsFile(path, QStringLiteral("Второй"), identity, Table(5, 400),
                                    QDateTime(QDate(2026, 1, 2), QTime(0, 0))),
                 Exception);
  }
  QFile after(path);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), saved);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.xlsx")});
}

}  // namespace
