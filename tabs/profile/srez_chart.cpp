#include "srez_chart.h"

#include <QMouseEvent>

#include <algorithm>

QList<QPointF> SrezStairs(const TSrezProfile& p, int series, double scale, int maxSlices, int runSteps) {
  const int n = p.SliceCount();
  // Two steps per run.
  const int runs = std::max(runSteps / 2, 1);
  const int run = maxSlices > 0 && n > maxSlices ? (n + runs - 1) / runs : 1;
  QList<QPointF> points;
  points.reserve(4 * (n / run + 1) + 2);
  double previous = 0;
  auto value = [&](int i) { return double(p.Count(i, series)) * scale; };
  // A step at slice i's start to y.
  auto step = [&](int i, double y) {
    const double x = double(p.MSecs(i));
    if (!points.isEmpty()) points.append(QPointF(x, previous));
    points.append(QPointF(x, y));
    previous = y;
  };
  for (int i = 0; i < n; i += run) {
    if (run == 1) {
      step(i, value(i));
      continue;
    }
    int low = i, high = i;
    for (int k = i + 1; k < i + run && k < n; ++k) {
      if (p.Count(k, series) < p.Count(low, series)) low = k;
      if (p.Count(k, series) > p.Count(high, series)) high = k;
    }
    // The run starts with the extreme that came first; the other one starts where it came.
    const int first = std::min(low, high), second = std::max(low, high);
    step(i, value(first));
    if (second != first) step(second, value(second));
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

QList<TSrezTimeLabel> SrezTimeLabels(qint64 from, qint64 to, int maxLabels) {
  constexpr qint64 Minute = 60 * 1000, Hour = 60 * Minute, Day = 24 * Hour;
  static const qint64 Steps[] = {30 * Minute, Hour,    2 * Hour, 3 * Hour, 4 * Hour, 6 * Hour,  12 * Hour,
                                 Day,         2 * Day, 3 * Day,  7 * Day,  14 * Day, 28 * Day, 56 * Day};
  QList<TSrezTimeLabel> labels;
  if (to < from || maxLabels < 1) return labels;
  qint64 step = Steps[std::size(Steps) - 1];
  for (qint64 s : Steps)
    if ((to - from) / s + 1 <= maxLabels) {
      step = s;
      break;
    }
  // Multiples of the step from the epoch's midnight fall on whole hours and days of the wall clock.
  for (qint64 x = (from + step - 1) / step * step; x <= to; x += step)
    labels.append({x, QDateTime::fromMSecsSinceEpoch(x, Qt::UTC).toString(QStringLiteral("dd-MM<br>hh:mm"))});
  return labels;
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
