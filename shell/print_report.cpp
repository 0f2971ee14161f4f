/*
 * Turns grids into a chain of bands for a reporter, and renders a chart onto one landscape page.
 * The chart job checks for data, borrows the chart and the shared printer, changes title, geometry
 * and orientation, renders, and puts them back. Only then is a failure thrown or the PDF saved.
 */
#include "print_report.h"

#include "hourglass.h"
#include "band.h"
#include "clock.h"
#include "environment.h"
#include "exception.h"
#include "print_target.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPrinter>
#include <QXYSeries>

#include <memory>

QStringList ReportPropertyLines(const TMeterIdentity& identity, const QDateTime& printed) {
  return {QStringLiteral("Тип прибора:=") + identity.Type, QStringLiteral("Зав. номер:=") + identity.Serial,
          QStringLiteral("Номер пользователя:=") + identity.UserNumber,
          QStringLiteral("Дата и время печати:=") + FormatFileDate(printed)};
}

TBand* BuildGridsReport(const QString& title, const QStringList* lines, const QTableWidget* grid,
                        const QTableWidget* grid2) {
  TBand* tail = nullptr;
  // Each band takes the one that follows it, so the chain is built from its end: header, property
  // list, first grid, second grid. Without grid2 the first grid ends the chain.
  if (grid2) tail = new TIndentBand(100, new TStringGridBand(grid2, nullptr));
  return new THeaderBand(
      title, new TIndentBand(100, new TPropertyListBand(lines, new TIndentBand(100, new TStringGridBand(grid, tail)))));
}

void PrintGridsReport(const QString& title, const TMeterIdentity& identity, const QTableWidget* grid,
                      const QTableWidget* grid2) {
  const QStringList lines = ReportPropertyLines(identity, platform::Now());
  // The bands refer to lines, which is declared first and so is destroyed after the reporter.
  TReporter reporter(BuildGridsReport(title, &lines, grid, grid2));
  reporter.Print();
}

namespace {

// The first series shown: a chart that shows only its total has an empty, hidden first series.
bool FirstSeriesHasValues(const QChart* chart) {
  QAbstractSeries* first = nullptr;
  for (QAbstractSeries* s : chart->series())
    if (s->isVisible()) {
      first = s;
      break;
    }
  if (!first) return false;
  // An area series has no points of its own; those of its upper line are counted.
  if (auto* area = qobject_cast<QAreaSeries*>(first)) return area->upperSeries() && area->upperSeries()->count() > 0;
  if (auto* xy = qobject_cast<QXYSeries*>(first)) return xy->count() > 0;
  if (auto* bars = qobject_cast<QAbstractBarSeries*>(first)) return bars->count() > 0;
  if (auto* pie = qobject_cast<QPieSeries*>(first)) return pie->count() > 0;
  return true;
}

// The chart laid out at the page's proportions, at the size it would have on a screen, and
// rendered into the page; a chart that was never shown has no useful size of its own.
void RenderChartPage(QChart* chart, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) throw Exception(QStringLiteral("Ошибка печати !"));
  const QRectF page(0, 0, printer.width(), printer.height());
  // Ten millimetres in device pixels; the bound of 1 avoids a division by zero when the printer
  // reports no width.
  const double margin = 10.0 * printer.width() / std::max(printer.widthMM(), 1);
  const QRectF target = page.adjusted(margin, margin, -margin, -margin);

  std::unique_ptr<QGraphicsScene> ownScene;
  if (!chart->scene()) {
    ownScene = std::make_unique<QGraphicsScene>();
    ownScene->addItem(chart);
  }
  const QRectF oldGeometry = chart->geometry();
  // Screen units at 96 to the inch: a page 297 mm wide gives about 1123. The height follows the
  // target's proportions, so the chart fills it undistorted.
  const double logicalWidth = 96.0 * printer.widthMM() / 25.4;
  const QSizeF size(logicalWidth, logicalWidth * target.height() / target.width());
  chart->setGeometry(QRectF(QPointF(0, 0), size));
  platform::ProcessMessages();
  chart->scene()->render(&painter, target, chart->sceneBoundingRect());
  chart->setGeometry(oldGeometry);
  // A scene deletes the items it still holds, so the caller's chart is taken out before ownScene
  // goes.
  if (ownScene) ownScene->removeItem(chart);
  if (!painter.end()) throw Exception(QStringLiteral("Ошибка печати !"));
}

}  // namespace

void PrintChartTitled(const QString& title, QChart* chart) {
  if (!chart || !FirstSeriesHasValues(chart))
    throw Exception(QStringLiteral("Данные для печати графика отсутствуют !"));
  THourglass hourglass;
  QPrinter& printer = Printer();
  const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
  const QString oldTitle = chart->title();

  // The first line of the title becomes the given one; the other lines stay.
  QStringList lines = oldTitle.split(QLatin1Char('\n'));
  // Splitting an empty title still gives one empty line, so index 0 exists.
  lines[0] = title;
  chart->setTitle(lines.join(QLatin1Char('\n')));

  bool failed = false;
  TPdfOutput pdf;
  try {
    printer.setPageOrientation(QPageLayout::Landscape);
    if (PreparePrintTarget(printer, pdf)) RenderChartPage(chart, printer);
  } catch (...) {
    // Only noted here, so that title and orientation are restored before the throw.
    failed = true;
  }
  chart->setTitle(oldTitle);
  printer.setPageOrientation(orientation);
  if (failed) throw Exception(QStringLiteral("Ошибка печати !"));
  // Outside the try, so a failed write keeps its own message. After a cancelled dialog no file was
  // opened and this does nothing.
  pdf.Save();
}
