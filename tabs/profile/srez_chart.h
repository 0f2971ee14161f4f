#pragma once
// The profile chart's pieces: stairs from the profile, and a chart view that pans sideways.
#include "srez_core.h"

#include <QChartView>
#include <QList>
#include <QPointF>

// The points of one series drawn as stairs: each slice's value holds until the next slice
// starts; a closed profile steps down to 0 at its stop. x is milliseconds since the epoch.
// A profile of more than `maxSteps` slices is drawn in runs of neighbouring slices, each at its
// largest value: no screen or page shows more steps, and every point costs the chart memory.
constexpr int SrezChartMaxSteps = 2048;
QList<QPointF> SrezStairs(const TSrezProfile& profile, int series, double scale, int maxSteps = SrezChartMaxSteps);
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
