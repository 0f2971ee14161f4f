#pragma once
// The profile chart's pieces: stairs from the profile, and a chart view that pans sideways.
#include "srez_core.h"

#include <QChartView>
#include <QGraphicsObject>
#include <QImage>
#include <QList>
#include <QPointF>

class QAreaSeries;
class QValueAxis;

// The points of one series drawn as stairs: each slice's value holds until the next slice
// starts; a closed profile steps down to 0 at its stop. x is the slice start on the meter's
// wall clock in milliseconds (TSrezProfile::MSecs).
// Every slice of up to `maxSlices` is drawn: the meter's archive holds at most two months of
// half hours (one of quarters), 2,976 slices. A longer profile (a benchmark's year) is drawn in
// runs of neighbouring slices, each as its lowest and its highest value in the order they came,
// so neither a peak nor an outage vanishes, in at most `runSteps` steps: Qt Charts keeps and
// lays out every point of its series (memory, and time on every resize).
constexpr int SrezChartMaxSlices = 62 * 48;
constexpr int SrezChartRunSteps = 1024;
QList<QPointF> SrezStairs(const TSrezProfile& profile, int series, double scale, int maxSlices = SrezChartMaxSlices,
                          int runSteps = SrezChartRunSteps);
// Where the time axis is labelled, and its texts ("dd-MM<br>hh:mm" on the meter's wall clock):
// at whole multiples of a step of half hours, hours or days, at most `maxLabels` from `from`
// to `to` (chart x, as TSrezProfile::MSecs).
struct TSrezTimeLabel {
  qint64 X;
  QString Text;
};
QList<TSrezTimeLabel> SrezTimeLabels(qint64 from, qint64 to, int maxLabels = 7);
// The largest shown value of the active series (0 when there is none).
double SrezChartTop(const TSrezProfile& profile, const TSrezDirections& active, double scale);
// The value axis label format of a number pattern.
QString SrezAxisFormat(int pattern);

// Dragging with the left mouse button pans the chart sideways.
class TPanningChartView : public QChartView {
 public:
  using QChartView::QChartView;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool FPanning = false;
  QPointF FLast;
};

// Paints the chart's area series, whose points are stairs (SrezStairs), over its plot area in
// their order, with each series' brush and border pen. Qt Charts' own fill of a jagged area
// (thousands of edges across every pixel row) takes seconds; here each step is a rectangle.
// The picture is kept until the points, the shown series, the axes or the plot area change.
// The series stay in the chart, fully transparent, for the legend, the axes and printing.
class TSrezStairsItem : public QGraphicsObject {
 public:
  TSrezStairsItem(QChart* chart, const QList<QAreaSeries*>& series, QValueAxis* x, QValueAxis* y);
  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  // How often the picture was drawn for the screen.
  int RenderCount() const { return FRenders; }

 private:
  void Invalidate();
  // Draws the stairs inside `plot`; rectangles on a raster device, paths on a printer.
  void Draw(QPainter& painter, const QRectF& plot, bool raster) const;

  QChart* FChart;
  QList<QAreaSeries*> FSeries;
  QValueAxis* FX;
  QValueAxis* FY;
  QImage FImage;
  QRect FImageRect;
  bool FStale = true;
  int FRenders = 0;
};
