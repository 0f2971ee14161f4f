/*
 * Prints grids and charts to PDF files and judges the output by the text pdftotext extracts from
 * them. A PdfTarget names the output file through the process environment, so it has to exist
 * before the print call and outlive it. Tests that read a PDF skip themselves when the tool is
 * absent; those on strips, fonts, refusals and failed writes run without it. The last test runs
 * both print paths against a missing directory and a full disk.
 */
#include "band.h"
#include "print_report.h"
#include "print_target.h"

#include "clock.h"
#include "exception.h"
#include "small_disk.h"

#include <QChart>
#include <QFile>
#include <QLineSeries>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// The destructor removes the variable instead of restoring an earlier value, so two targets must
// not overlap: the first one to end would take the path away from the other.
class PdfTarget {
 public:
  explicit PdfTarget(const QString& path) { qputenv("VELMAR_PRINT_PDF", path.toLocal8Bit()); }
  ~PdfTarget() { qunsetenv("VELMAR_PRINT_PDF"); }
};

// Looks at the same absolute path that PdfText starts, so a copy elsewhere on PATH does not count.
bool HavePdfToText() { return QFile::exists("/usr/bin/pdftotext"); }

// The text of one page (or all pages with page 0).
QString PdfText(const QString& pdf, int page = 0) {
  QStringList args;
  // The same number as first and last page selects one page. With page 0 neither option is passed
  // and the tool reads the whole document.
  if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
  // "-layout" keeps the cells of a table row on one text line, parted by spaces, which the \s+
  // patterns in the tests depend on. The final "-" sends the text to standard output.
  args << "-layout" << pdf << "-";
  QProcess p;
  p.start("/usr/bin/pdftotext", args);
  // A failed start or a timeout marks the test as failed but does not stop it; the caller then
  // gets whatever output there was, perhaps an empty string.
  EXPECT_TRUE(p.waitForFinished(60000));
  return QString::fromUtf8(p.readAllStandardOutput());
}

// pdftotext ends each page with a form feed, so the count of form feeds is the count of pages.
int PdfPages(const QString& pdf) { return static_cast<int>(PdfText(pdf).count(QLatin1Char('\f'))); }

}  // namespace

TEST(PrintTest, ReportOfALongTableGoesOnOverPages) {
  if (!HavePdfToText()) GTEST_SKIP() << "poppler-utils is not installed";
  QTemporaryDir dir;
  // With VELMAR_TEST_KEEP set the directory stays after the test, so the PDF can be looked at.
  dir.setAutoRemove(!qEnvironmentVariableIsSet("VELMAR_TEST_KEEP"));
  const QString pdf = dir.filePath("report.pdf");
  PdfTarget target(pdf);
  // PrintGridsReport takes no time argument, so the clock is pinned to get a known line: 7
  // December 2026, 9:05 must print as "07-12-26 09:05".
  platform::FakeClock clock(QDateTime(QDate(2026, 12, 7), QTime(9, 5)));

  const int rows = 150;
  QTableWidget grid(rows, 3);
  grid.resize(600, 300);
  for (int c = 0; c < 3; ++c) grid.setColumnWidth(c, 180);
  grid.setItem(0, 0, new QTableWidgetItem(QStringLiteral("Дата")));
  grid.setItem(0, 1, new QTableWidgetItem(QStringLiteral("Энергия")));
  grid.setItem(0, 2, new QTableWidgetItem(QStringLiteral("Заголовок колонки")));
  for (int r = 1; r < rows; ++r) {
    grid.setItem(r, 0, new QTableWidgetItem(QStringLiteral("строка%1").arg(r)));
    grid.setItem(r, 1, new QTableWidgetItem(QString::number(r * 1.5, 'f', 1)));
  }
  const TMeterIdentity identity{QStringLiteral("CE-3 ВМ 5-100A"), "0012345678", "00000001"};
  PrintGridsReport(QStringLiteral("Архив событий"), identity, &grid, nullptr);

  const QString all = PdfText(pdf);
  EXPECT_TRUE(all.contains(QStringLiteral("Архив событий")));
  EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("Тип прибора:\\s+CE-3 ВМ 5-100A"))));
  EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("Зав. номер:\\s+0012345678"))));
  EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("Номер пользователя:\\s+00000001"))));
  EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("Дата и время печати:\\s+07-12-26 09:05"))));
  // Exactly one hit per row shows that the page break neither drops nor doubles a row. Without the
  // lookahead, row 1 would also match 10 to 19 and 100 to 149 and count 61.
  for (int r = 1; r < rows; ++r)
    EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("строка%1(?!\\d)").arg(r))), 1) << r;

  // Stops the test here, since the checks below need the text of a second page.
  ASSERT_GE(PdfPages(pdf), 2);
  const QString page2 = PdfText(pdf, 2);
  EXPECT_FALSE(page2.contains(QStringLiteral("Энергия")));  // the header row is not repeated
  EXPECT_FALSE(page2.contains(QStringLiteral("Архив событий")));
  // Page 2 goes on with the row after the last one of page 1.
  const QRegularExpression rowName(QStringLiteral("строка(\\d+)"));
  // Each match overwrites the number, so the last row name on page 1 is what remains. If that is
  // 60, page 2 has to begin with 61.
  int last1 = 0;
  for (const auto& m : rowName.globalMatch(PdfText(pdf, 1))) last1 = m.captured(1).toInt();
  const auto first2 = rowName.match(page2);
  ASSERT_TRUE(first2.hasMatch());
  EXPECT_EQ(first2.captured(1).toInt(), last1 + 1);
}

TEST(PrintTest, StripsAndPages) {
  TReporter reporter(nullptr);
  // Rectangles are left, top, right, bottom. The page spans 20 to 220 and its free part starts at
  // 150, so 70 units are left.
  reporter.PageRect = TRect{10, 20, 110, 220};
  reporter.FreeRect = TRect{10, 150, 110, 220};
  EXPECT_EQ(reporter.TakeStrip(50), (TRect{10, 150, 110, 200}));
  // The strip of 50 left 200 to 220 free. A strip of height 0 takes nothing, so the next request
  // still finds 20 units, too few for 30.
  EXPECT_EQ(reporter.TakeStrip(0), (TRect{10, 200, 110, 200}));
  // Does not fit: a new page, strip from its top.
  EXPECT_EQ(reporter.TakeStrip(30), (TRect{10, 20, 110, 50}));
  // Higher than a page: empty, no loop over pages.
  EXPECT_EQ(reporter.TakeStrip(500), TRect{});
  // The strip before had used 20 to 50, yet after the refused request the whole page is free
  // again.
  EXPECT_EQ(reporter.FreeRect, reporter.PageRect);
}

TEST(PrintTest, GridTagCentresAndDoublesTheHeader) {
  QTableWidget grid(1, 1);
  EXPECT_EQ(TStringGridBand(&grid, nullptr).Format, DT_LEFT);
  SetGridTag(&grid, 3);
  EXPECT_EQ(GridTag(&grid), 3);
  // The band is built after the tag is set; the one above, built from the untagged grid, had left
  // alignment.
  TStringGridBand band(&grid, nullptr);
  EXPECT_EQ(band.Format, DT_CENTER);
  EXPECT_EQ(band.Font->pointSize(), 7);
  THeaderBand header("x", nullptr);
  EXPECT_TRUE(header.Font->bold());
  EXPECT_TRUE(header.Font->underline());
  EXPECT_EQ(header.Font->pointSize(), 12);
}

TEST(PrintTest, GridNeverShownPrintsEveryColumn) {
  // The grid of a tab never shown was never laid out; its default 100 px are no width.
  if (!HavePdfToText()) GTEST_SKIP() << "poppler-utils is not installed";
  QTemporaryDir dir;
  const QString pdf = dir.filePath("hidden.pdf");
  PdfTarget target(pdf);
  QWidget sheet;
  // Declared after its parent, the grid is destroyed first and detaches itself. In the other order
  // the parent would delete an object on the stack. Four columns of 150 px need 600 px, far more
  // than the default width.
  QTableWidget grid(2, 4, &sheet);
  const char* const titles[] = {"Первая", "Вторая", "Третья", "Четвертая"};
  for (int c = 0; c < 4; ++c) {
    grid.setColumnWidth(c, 150);
    grid.setItem(0, c, new QTableWidgetItem(QString::fromUtf8(titles[c])));
    grid.setItem(1, c, new QTableWidgetItem(QString::number(c + 1)));
  }
  PrintGridsReport("T", {}, &grid, nullptr);
  const QString text = PdfText(pdf);
  for (const char* title : titles) EXPECT_TRUE(text.contains(QString::fromUtf8(title))) << title;
  // All four values on one text line show that the body row kept its columns together and in
  // order.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("1\\s+2\\s+3\\s+4"))));
}

TEST(PrintTest, TaggedGridDoublesItsHeaderRowAndCentres) {
  if (!HavePdfToText()) GTEST_SKIP() << "poppler-utils is not installed";
  QTemporaryDir dir;
  dir.setAutoRemove(!qEnvironmentVariableIsSet("VELMAR_TEST_KEEP"));
  const QString pdf = dir.filePath("tagged.pdf");
  PdfTarget target(pdf);
  QTableWidget grid(2, 2);
  grid.resize(600, 100);
  grid.setColumnWidth(0, 60);  // too narrow for the title on one line
  grid.setColumnWidth(1, 300);
  grid.setItem(0, 0, new QTableWidgetItem(QStringLiteral("Число импульсов")));
  grid.setItem(0, 1, new QTableWidgetItem("B"));
  grid.setItem(1, 0, new QTableWidgetItem("1"));
  grid.setItem(1, 1, new QTableWidgetItem("2"));
  // 3 sets the two lowest bits, so this one tag gives both the double header row and the centring
  // checked below.
  SetGridTag(&grid, 3);
  PrintGridsReport("T", {}, &grid, nullptr);
  // The header row holds the title on two lines; bit 1 centres the body cells.
  const QStringList lines = PdfText(pdf).split('\n');
  // Index of the first line holding the text, or -1 if there is none.
  const auto at = [&](const QString& text) {
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].contains(text)) return i;
    return -1;
  };
  const int head = at(QStringLiteral("Число"));
  ASSERT_GE(head, 0);
  EXPECT_EQ(at(QStringLiteral("импульсов")), head + 1);
  // Anchored to the whole line, so digits inside a longer line cannot be taken for the body row.
  const QRegularExpression bodyRow(QStringLiteral("^\\s*1\\s+2\\s*$"));
  int body = -1;
  for (int i = head + 1; i < lines.size() && body < 0; ++i)
    if (bodyRow.match(lines[i]).hasMatch()) body = i;
  ASSERT_GT(body, head + 1);
  // A single-height header would put the body row right under the clipped second title line.
  EXPECT_GE(body, head + 3);
  // Centred under the wider title, not at the cell's left edge.
  EXPECT_GT(lines[body].indexOf('1'), lines[head].indexOf(QStringLiteral("Число")));
}

TEST(PrintTest, ChartWithoutDataIsRefused) {
  QChart chart;
  try {
    PrintChartTitled("T", &chart);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Данные для печати графика отсутствуют !"));
  }
  // A series without points is refused just like a chart without series. The chart owns the series
  // after addSeries, so the test does not delete it.
  auto* series = new QLineSeries;
  chart.addSeries(series);
  EXPECT_THROW(PrintChartTitled("T", &chart), Exception);
}

TEST(PrintTest, ChartPrintsLandscapeAndKeepsItsTitle) {
  if (!HavePdfToText()) GTEST_SKIP() << "poppler-utils is not installed";
  QTemporaryDir dir;
  dir.setAutoRemove(!qEnvironmentVariableIsSet("VELMAR_TEST_KEEP"));
  const QString pdf = dir.filePath("chart.pdf");
  PdfTarget target(pdf);
  QChart chart;
  auto* series = new QLineSeries;
  for (int i = 0; i < 48; ++i) series->append(i, (i * 7) % 13);
  chart.addSeries(series);
  chart.createDefaultAxes();
  chart.setTitle(QStringLiteral("Свой заголовок\nвторая строка"));
  // The printer object is shared between calls. Starting from portrait lets the check below show
  // that landscape held for the job alone.
  Printer().setPageOrientation(QPageLayout::Portrait);

  PrintChartTitled(QStringLiteral("Срезы мощности"), &chart);

  EXPECT_EQ(chart.title(), QStringLiteral("Свой заголовок\nвторая строка"));
  EXPECT_EQ(Printer().pageLayout().orientation(), QPageLayout::Portrait);
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Срезы мощности")));
  EXPECT_TRUE(text.contains(QStringLiteral("вторая строка")));
  EXPECT_EQ(PdfPages(pdf), 1);
  QProcess info;
  info.start("/usr/bin/pdfinfo", {pdf});
  ASSERT_TRUE(info.waitForFinished(30000));
  // Captures width and height; an A4 sheet on its side gives about 842 x 595, so the first number
  // is the larger.
  const auto size = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+)").match(QString::fromUtf8(info.readAllStandardOutput()));
  ASSERT_TRUE(size.hasMatch());
  EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "not landscape";
}

// The document is complete before it goes to its file: a file that cannot be written is an
// error naming it, and an earlier file stays as it was.
TEST(PrintTest, PdfThatCannotBeWrittenIsToldAndKeepsTheEarlierFile) {
  QTableWidget grid(40, 3);
  for (int r = 0; r < 40; ++r) grid.setItem(r, 0, new QTableWidgetItem(QStringLiteral("строка%1").arg(r)));
  QChart chart;
  auto* series = new QLineSeries;
  for (int i = 0; i < 48; ++i) series->append(i, (i * 7) % 13);
  chart.addSeries(series);
  // Both print paths go through the same failures. The lambdas hold references, so the grid and
  // the chart must outlive the loop.
  const std::function<void()> jobs[] = {[&] { PrintGridsReport("T", {}, &grid, nullptr); },
                                        [&] { PrintChartTitled("T", &chart); }};
  for (const auto& job : jobs) {
    {
      // The inner scope ends this target before the next one is made; otherwise its destructor
      // would clear the second path.
      PdfTarget target("/nonexistent/dir/report.pdf");
      try {
        job();
        // Unlike FAIL, this does not leave the test, so the full-disk part and the second job
        // still run.
        ADD_FAILURE() << "no exception";
      } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Не удается создать файл \"/nonexistent/dir/report.pdf\".")))
            << e.Message().toStdString();
      }
    }
    TSmallDisk disk;
    REQUIRE_SMALL_DISK(disk);
    const QString pdf = disk.FilePath(QStringLiteral("report.pdf"));
    const QByteArray earlier = "%PDF-1.4 earlier\n";
    {
      QFile f(pdf);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(earlier);
    }
    // Filling comes after the earlier file is written, because that write needs room itself.
    disk.Fill();
    PdfTarget target(pdf);
    try {
      job();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      // The whole text is compared, so the system's reason for the failure has to reach the
      // message.
      EXPECT_EQ(e.Message(), CannotWriteFileText(pdf, QString::fromLocal8Bit(std::strerror(ENOSPC))));
    }
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
    // The listing also shows that no partly written file is left beside the earlier one.
    EXPECT_EQ(disk.Files(), QStringList{QStringLiteral("report.pdf")});
  }
}
