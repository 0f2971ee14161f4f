#include "srez_chart.h"

#include <QMouseEvent>

#include <algorithm>

QList<QPointF> SrezStairs(const TSrezProfile& p, int series, double scale, int maxSteps) {
  const int n = p.SliceCount();
  const int run = maxSteps > 0 && n > maxSteps ? (n + maxSteps - 1) / maxSteps : 1;
  QList<QPointF> points;
  points.reserve(2 * (n / run + 1) + 2);
  double previous = 0;
  for (int i = 0; i < n; i += run) {
    const double x = double(p.MSecs(i));
    double y = double(p.Count(i, series)) * scale;
    for (int k = i + 1; k < i + run && k < n; ++k) y = std::max(y, double(p.Count(k, series)) * scale);
    if (i > 0) points.append(QPointF(x, previous));
    points.append(QPointF(x, y));
    previous = y;
  }
  if (p.Closed() && n > 0) {
    const double x = double(p.Stop().toMSecsSinceEpoch());
    points.append(QPointF(x, previous));
    points.append(QPointF(x, 0));
  }
  return points;
}

double SrezChartTop(const TSrezProfile& p, const TSrezDirections& active, double scale) {
  double top = 0;
  for (int s = 0; s < SrezSeriesCount; ++s) {
    if (!active[size_t(s)]) continue;
    for (int i = 0; i < p.SliceCount(); ++i) top = std::max(top, double(p.Count(i, s)) * scale);
  }
  return top;
}

QString SrezAxisFormat(int pattern) { return QStringLiteral("%.%1f").arg(std::clamp(pattern, 0, 7)); }

void TPanningChartView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    FPanning = true;
    FLast = event->position();
    event->accept();
    return;
  }
  QChartView::mousePressEvent(event);
}

void TPanningChartView::mouseMoveEvent(QMouseEvent* event) {
  if (FPanning && chart()) {
    const qreal dx = event->position().x() - FLast.x();
    FLast = event->position();
    chart()->scroll(-dx, 0);
    event->accept();
    return;
  }
  QChartView::mouseMoveEvent(event);
}

void TPanningChartView::mouseReleaseEvent(QMouseEvent* event) {
  if (FPanning && event->button() == Qt::LeftButton) {
    FPanning = false;
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
}
