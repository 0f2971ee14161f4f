/*
 * Pins down the text format that carries grids to a file and back, together with the helpers
 * around it. Writing is compared with exact bytes, while reading is checked through its quirks,
 * because a loaded grid is not identical to the saved one: padding stays on some cells and an
 * empty first cell shifts its row. Fill and Rows convert between grids and plain lists of rows, so
 * that expectations can be written as literals. The later tests cover line splitting, dialog
 * requests, copying controls to and from a two-column grid, lookup by name and decimal separators.
 */
#include "grid_text.h"

#include "clock.h"
#include "codepage.h"
#include "exception.h"
#include "scripted_prompter.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The first row sets the column count, so every later row needs at least as many cells or the
// indexing runs out of range. The grid takes ownership of the items.
void Fill(QTableWidget& grid, const std::vector<QStringList>& rows) {
  grid.setRowCount(static_cast<int>(rows.size()));
  // front() on an empty vector is undefined, hence the separate case that gives a grid of no
  // columns.
  grid.setColumnCount(rows.empty() ? 0 : static_cast<int>(rows.front().size()));
  for (int r = 0; r < grid.rowCount(); ++r)
    for (int c = 0; c < grid.columnCount(); ++c) grid.setItem(r, c, new QTableWidgetItem(rows[r][c]));
}

// The counterpart of Fill, except that it reads through GridCell, which takes the column first.
std::vector<QStringList> Rows(const QTableWidget& grid) {
  std::vector<QStringList> out;
  for (int r = 0; r < grid.rowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < grid.columnCount(); ++c) row << GridCell(&grid, c, r);
    out.push_back(row);
  }
  return out;
}

QByteArray ReadAll(const QString& path) {
  // Opened without QIODevice::Text, so that CR LF reaches the byte comparison unconverted.
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // A fatal assertion leaves just this helper; the calling test carries on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(GridTextTest, TwoGridFileIsWrittenByteForByte) {
  QTemporaryDir dir;
  const QString path = dir.filePath("ENR0012345678.txt");
  // The 41 seconds do not appear in the file: the expected time line ends in 09:05.
  platform::FakeClock clock(QDateTime(QDate(2026, 12, 7), QTime(9, 5, 41)));

  QTableWidget first, second;
  Fill(first, {{QStringLiteral("Параметр"), QStringLiteral("Значение")},
               {QStringLiteral("Ток"), QStringLiteral("12,5")},
               {QStringLiteral("  Напряжение "), QStringLiteral("230")}});
  // The empty heading shares its column with "x", whose length 1 plus 2 gives width 3. One of
  // those is the border, which leaves the two dashes seen below.
  Fill(second, {{"A", "Bcd", ""}, {"1", "22", "x"}});
  const TMeterIdentity identity{QStringLiteral("CE-3 ВМ 5-100A  "), "0012345678", "USER-007"};
  SaveGridsToTextFile(path, QStringLiteral("Тестовая таблица"), identity, &first, &second);

  // Windows-1251, CR LF; labels padded to 21 characters; the identity as held; column widths
  // from the longest raw text plus 2 (the padded "  Напряжение " counts 13), cells trimmed.
  const QByteArray expected =
      "\xD2\xE5\xF1\xF2\xEE\xE2\xE0\xFF \xF2\xE0\xE1\xEB\xE8\xF6\xE0\r\n"
      "\r\n"
      "\xD2\xE8\xEF \xEF\xF0\xE8\xE1\xEE\xF0\xE0:         CE-3 \xC2\xCC 5-100A  \r\n"
      "\xC7\xE0\xE2. \xED\xEE\xEC\xE5\xF0:          0012345678\r\n"
      "\xCD\xEE\xEC\xE5\xF0 \xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFF:  USER-007\r\n"
      "\xC4\xE0\xF2\xE0 \xE8 \xE2\xF0\xE5\xEC\xFF \xE7\xE0\xEF\xE8\xF1\xE8: 07-12-26 09:05\r\n"
      "\r\n"
      "+--------------+---------+\r\n"
      "|\xCF\xE0\xF0\xE0\xEC\xE5\xF2\xF0      |\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5 |\r\n"
      "+--------------+---------+\r\n"
      "|\xD2\xEE\xEA           |12,5     |\r\n"
      "+--------------+---------+\r\n"
      "|\xCD\xE0\xEF\xF0\xFF\xE6\xE5\xED\xE8\xE5    |230      |\r\n"
      "+--------------+---------+\r\n"
      "\r\n"
      "+--+----+--+\r\n"
      "|A |Bcd |  |\r\n"
      "+--+----+--+\r\n"
      "|1 |22  |x |\r\n"
      "+--+----+--+\r\n"
      "\r\n";
  EXPECT_EQ(ReadAll(path), expected);
}

TEST(GridTextTest, TableTextOfTheDocumentedExamples) {
  // Arguments are columns, then rows, and SetCell takes them in the same order: "Bcd" goes to
  // column 1 of row 0. Its length 3 plus 2 gives width 5, drawn as four dashes and a "+".
  TStringTable example(2, 2);
  example.SetCell(0, 0, "A");
  example.SetCell(1, 0, "Bcd");
  example.SetCell(0, 1, "1");
  example.SetCell(1, 1, "22");
  EXPECT_EQ(GridText(example), "+--+----+\r\n|A |Bcd |\r\n+--+----+\r\n|1 |22  |\r\n+--+----+\r\n\r\n");

  // All cells empty: width 2, one "-" per column, one blank per cell.
  EXPECT_EQ(GridText(TStringTable(3, 2)), "+-+-+-+\r\n| | | |\r\n+-+-+-+\r\n| | | |\r\n+-+-+-+\r\n\r\n");
}

TEST(GridTextTest, TwoTablesLoadIntoTwoGridsAndHeaderLinesAreSkipped) {
  QTemporaryDir dir;
  const QString path = dir.filePath("t.txt");
  WriteAll(path, platform::ToAnsi(QStringLiteral(
                     "Заголовок\r\n\r\nТип прибора:         X\r\nЗав. номер:          1\r\n\r\n"
                     "+--+----+\r\n|A |Bcd |\r\n+--+----+\r\n|1 |22  |\r\n+--+----+\r\n\r\n"
                     "+---+--+--+\r\n|ab |c |d |\r\n+---+--+--+\r\n|x  |y |z |\r\n+---+--+--+\r\n\r\n")));
  // Both grids start without rows or columns, so the loader has to size them from the text.
  QTableWidget first, second;
  LoadGridsFromTextFile(path, &first, &second);
  // "A" comes back as "A " because the blank that filled its column is kept, while the last cell
  // of the row is trimmed.
  EXPECT_EQ(Rows(first), (std::vector<QStringList>{{"A ", "Bcd"}, {"1 ", "22"}}));
  EXPECT_EQ(Rows(second), (std::vector<QStringList>{{"ab ", "c ", "d"}, {"x  ", "y ", "z"}}));
}

// One input text with the rows expected in each of two grids read from it in turn.
struct LoaderCase {
  const char* name;
  const char* text;  // lines joined by \n
  std::vector<QStringList> first, second;
};

class LoaderQuirks : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(LoaderQuirks, LoadsAsTheFormatSays) {
  const LoaderCase& c = GetParam();
  QStringList lines = QString::fromUtf8(c.text).split('\n');
  QTableWidget first, second;
  // The call removes the lines it has read from the list, so the second call continues where the
  // first stopped. Swapping the two calls would swap the tables.
  ReadGridText(lines, &first);
  ReadGridText(lines, &second);
  EXPECT_EQ(Rows(first), c.first);
  EXPECT_EQ(Rows(second), c.second);
}

// An expected {{""}} is a grid for which no table was left: one row with one empty cell. In the
// last case the three-cell row ends the two-column table and is used up, so the second grid starts
// at "f" and not at "c".
INSTANTIATE_TEST_SUITE_P(
    GridTextTest, LoaderQuirks,
    ::testing::Values(
        // A one-column grid skips the empty line instead of ending there, so the first table runs
        // on into the rows of the second; the second grid then finds nothing.
        LoaderCase{"OneColumnRunsOn",
                   "+---+\n|a  |\n+---+\n|b  |\n+---+\n\n+--+--+\n|c |d |\n+--+--+\n\n",
                   {{"a", ""}, {"b", ""}, {"c ", "d"}},
                   {{""}}},
        // An empty first cell vanishes and the row's other cells move left.
        LoaderCase{"EmptyFirstCellShifts",
                   "+--+--+--+\n|h |i |j |\n+--+--+--+\n|  |5 |6 |\n+--+--+--+\n\n",
                   {{"h ", "i ", "j"}, {"5 ", "6", ""}},
                   {{""}}},
        // Padding stays on a cell, except on the last cell of its row.
        LoaderCase{"PaddingKeptExceptLastCell",
                   "+------+------+\n|12,5  |ab    |\n+------+------+\n|x     |12,5  |\n+------+------+\n",
                   {{"12,5  ", "ab"}, {"x     ", "12,5"}},
                   {{""}}},
        // A row of another width ends the table and is consumed.
        LoaderCase{"OtherWidthEndsTable",
                   "|a |b |\n|c |d |e |\n|f |g |\n",
                   {{"a ", "b"}},
                   {{"f ", "g"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridTextTest, WriteThenReadGivesTheTrimmedCells) {
  QTableWidget grid;
  Fill(grid, {{"No", QStringLiteral("Дата"), QStringLiteral("Значение")},
              {"1", "01.02.26", "7,25"},
              {"2", "03.02.26", "-1"}});
  QTemporaryDir dir;
  const QString path = dir.filePath("rt.txt");
  // An empty identity is accepted, and a null second grid writes a single table.
  SaveGridsToTextFile(path, "T", {}, &grid, nullptr);
  QTableWidget back;
  LoadGridsFromTextFile(path, &back, nullptr);
  ASSERT_EQ(back.columnCount(), 3);
  // The ruled lines between the rows are not loaded as rows: three went in and three come back.
  ASSERT_EQ(back.rowCount(), 3);
  // Cells shorter than their column keep the padding, except the last one of a row.
  EXPECT_EQ(GridCell(&back, 1, 0), QStringLiteral("Дата     "));
  EXPECT_EQ(GridCell(&back, 2, 1), "7,25");
  // Column 0 is not the last of its row, so its padding has to be trimmed before comparing.
  EXPECT_EQ(TrimText(GridCell(&back, 0, 2)), "2");
}

TEST(GridTextTest, MissingFileIsAnException) {
  QTableWidget grid;
  // The directory itself is missing, so the same path fails for reading here and for writing
  // below.
  EXPECT_THROW(LoadGridsFromTextFile("/nonexistent/dir/x.txt", &grid, nullptr), Exception);
  EXPECT_THROW(SaveGridsToTextFile("/nonexistent/dir/x.txt", "T", {}, &grid, nullptr), Exception);
}

TEST(GridTextTest, FileLinesSplitAtAnyLineEnd) {
  // CR LF counts as one line end, and a line end closes a line without opening another: after "d"
  // the last pair gives one empty line, not two.
  EXPECT_EQ(SplitFileLines("a\r\nb\nc\rd\r\n\r\n"), (QStringList{"a", "b", "c", "d", ""}));
  // The bytes are decoded as Windows-1251, and a last line without a line end is kept.
  EXPECT_EQ(SplitFileLines("\xC0\xE1"), QStringList{QStringLiteral("Аб")});
}

TEST(GridTextTest, DialogsAsTheTabsAskThem) {
  const auto save = SaveTextDialogRequest("ENR", "0012345678");
  EXPECT_TRUE(save.save);
  EXPECT_EQ(save.title, QStringLiteral("Сохранение таблицы"));
  EXPECT_EQ(save.fileName, "ENR0012345678");
  EXPECT_EQ(save.filter, QStringLiteral("Таблица электросчетчика (ENR*.txt)|ENR*.TXT"));
  EXPECT_EQ(save.defaultExt, "txt");

  const auto load = LoadTextDialogRequest("CFG");
  EXPECT_FALSE(load.save);
  EXPECT_EQ(load.title, QStringLiteral("Загрузка таблицы"));
  EXPECT_EQ(load.filter, QStringLiteral("Таблица электросчетчика|CFG*.TXT;CFG*.VLZ"));

  const auto xls = SaveXlsDialogRequest("PWR", "77");
  EXPECT_EQ(xls.title, QStringLiteral("Сохранение таблицы в формате XLS"));
  EXPECT_EQ(xls.fileName, "PWR77");
  // The filter is a list of caption and mask pairs separated by "|"; here there are two pairs, the
  // second matching any .xls name.
  EXPECT_EQ(xls.filter,
            QStringLiteral("Таблица в формате Excel (PWR*.xls)|PWR*.XLS|Таблица в формате Excel (*.xls)|*.XLS"));
  EXPECT_EQ(xls.defaultExt, "xls");

  platform::ScriptedPrompter prompter;
  prompter.fileAnswers.push_back(std::nullopt);
  // Preset to show that Cancel leaves the caller's name untouched.
  QString name = "unchanged";
  EXPECT_FALSE(AskFileName(nullptr, save, name));
  EXPECT_EQ(name, "unchanged");
  ASSERT_EQ(prompter.fileRequests.size(), 1u);
  EXPECT_EQ(prompter.fileRequests[0].title, save.title);
}

TEST(GridTextTest, ControlsToTwoColumnGridAndBack) {
  QWidget form;
  QListWidget list(&form);
  for (const char* text : {"Tariff 1", "Tariff 2"}) {
    auto* item = new QListWidgetItem(text, &list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  list.item(1)->setCheckState(Qt::Checked);
  QLineEdit edit(&form);
  edit.setText("42");
  QLabel label(QStringLiteral("Период опроса"), &form);
  // The edit holds no caption of its own; the buddy link ties it to the label whose text lands in
  // the first column.
  label.setBuddy(&edit);

  QTableWidget grid(4, 2);
  // Passed by reference and moved on by each call, so several controls can fill one grid in
  // sequence: two list items and one edit take it from 0 to 3.
  int row = 0;
  const QString suffix = ":";
  CheckListToGrid(&list, &grid, row, &suffix);
  LabeledEditToGrid(&edit, &grid, row);
  EXPECT_EQ(row, 3);
  // The suffix goes on the list captions, and an unticked item is written as one blank, not as an
  // empty text. The edit's caption gets no suffix.
  EXPECT_EQ(Rows(grid)[0], (QStringList{"Tariff 1:", " "}));
  EXPECT_EQ(Rows(grid)[1], (QStringList{"Tariff 2:", "+"}));
  EXPECT_EQ(Rows(grid)[2], (QStringList{QStringLiteral("Период опроса"), "42"}));

  SetGridCell(&grid, 1, 0, "+");
  SetGridCell(&grid, 1, 1, "+ ");  // only exactly "+" ticks
  SetGridCell(&grid, 1, 2, "7");
  // The earlier calls left row at 3. Reading has to start at 0 and visit the controls in the order
  // they were written, since rows are matched by position and not by caption.
  row = 0;
  GridToCheckList(&list, &grid, row);
  GridToLabeledEdit(&edit, &grid, row);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(list.item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(edit.text(), "7");
}

TEST(GridTextTest, GridValueByNameIgnoresRowZeroAndBlanksAround) {
  QTableWidget grid;
  // Row 0 would match "Name" but counts as the heading. Of the two matches below it the upper one
  // wins, and "Other name" shows that the whole name is compared, not a part of it.
  Fill(grid, {{"Name", "header"}, {"  Name ", "first"}, {"Name", "second"}, {"Other name", "x"}});
  EXPECT_EQ(GridValueByName("Name", &grid), "first");
  EXPECT_EQ(GridValueByName("Other name", &grid), "x");
  // A name that is not found gives an empty text, which looks the same as a found row with an
  // empty value.
  EXPECT_EQ(GridValueByName("Missing", &grid), "");
}

TEST(GridTextTest, LocalizeDecimalReplacesOnlyTheFirstSeparator) {
  // Taken from the running locale, so the expectations hold whether it uses a point or a comma.
  const QChar sep = GetLocaleDecimalSeparator();
  EXPECT_EQ(LocalizeDecimal("12.5 kW"), QString("12") + sep + "5 kW");
  // Both "," and "." count as separators. With a comma locale the first is replaced by itself and
  // the text stays "1,2.3"; with a point it becomes "1.2.3".
  EXPECT_EQ(LocalizeDecimal("1,2.3"), QString("1") + sep + "2.3");
  EXPECT_EQ(LocalizeDecimal("100"), "100");
}
