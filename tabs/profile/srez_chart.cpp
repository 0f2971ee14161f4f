#include "srez_chart.h"

#include <QAreaSeries>
#include <QChart>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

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

TSrezStairsItem::TSrezStairsItem(QChart* chart, const QList<QAreaSeries*>& series, QValueAxis* x, QValueAxis* y)
    : QGraphicsObject(chart), FChart(chart), FSeries(series), FX(x), FY(y) {
  // Above the grid and the axes, below the legend, as the series' own items.
  constexpr qreal SeriesZ = 4;
  setZValue(SeriesZ);
  for (QAreaSeries* s : FSeries) {
    s->setOpacity(0);
    QLineSeries* upper = s->upperSeries();
    connect(upper, &QXYSeries::pointsReplaced, this, [this] { Invalidate(); });
    connect(upper, &QXYSeries::pointAdded, this, [this] { Invalidate(); });
    connect(upper, &QXYSeries::pointReplaced, this, [this] { Invalidate(); });
    connect(upper, &QXYSeries::pointRemoved, this, [this] { Invalidate(); });
    connect(upper, &QXYSeries::pointsRemoved, this, [this] { Invalidate(); });
    connect(s, &QAbstractSeries::visibleChanged, this, [this] { Invalidate(); });
    connect(s, &QAreaSeries::colorChanged, this, [this] { Invalidate(); });
    connect(s, &QAreaSeries::borderColorChanged, this, [this] { Invalidate(); });
  }
  for (QValueAxis* a : {FX, FY}) connect(a, &QValueAxis::rangeChanged, this, [this] { Invalidate(); });
  connect(FChart, &QChart::plotAreaChanged, this, [this] {
    prepareGeometryChange();
    Invalidate();
  });
}

QRectF TSrezStairsItem::boundingRect() const { return FChart->plotArea(); }

void TSrezStairsItem::Invalidate() {
  FStale = true;
  update();
}

void TSrezStairsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QRectF plot = FChart->plotArea();
  // The world transform leaves out a high-density screen's pixel ratio, which the image keeps.
  const bool screen = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster &&
                      painter->worldTransform().type() <= QTransform::TxTranslate;
  if (!screen) {
    // A printer scales the scene: drawn as paths at its resolution, as Qt Charts would.
    painter->save();
    painter->setClipRect(plot, Qt::IntersectClip);
    Draw(*painter, plot, false);
    painter->restore();
    return;
  }
  const QRect rect = plot.toAlignedRect();
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  if (FStale || rect != FImageRect || FImage.devicePixelRatio() != ratio) {
    FImage = QImage(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    FImage.setDevicePixelRatio(ratio);
    FImage.fill(Qt::transparent);
    QPainter image(&FImage);
    image.translate(-rect.topLeft());
    Draw(image, plot, true);
    FImageRect = rect;
    FStale = false;
    ++FRenders;
  }
  painter->drawImage(rect.topLeft(), FImage);
}

namespace {

// The closed outline of a stair area, one pen wide, on a one-to-one raster. The vertical edges
// that fall into one pixel column are drawn as one span: a jagged profile has several edges of
// half the plot's height in every column, and drawing each of them pixel by pixel is most of
// its paint.
void DrawBorder(QPainter& painter, const QPolygonF& line, const QPen& pen) {
  const QColor ink = pen.color();
  const double w = std::max(pen.widthF(), 1.0);
  bool pending = false;
  int column = 0;
  double top = 0, bottom = 0;
  auto flush = [&] {
    if (pending) painter.fillRect(QRectF(column + 0.5 - w / 2, top - w / 2, w, bottom - top + w), ink);
    pending = false;
  };
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QPointF a = line[i], b = line[(i + 1) % line.size()];
    if (a.x() != b.x()) {
      painter.fillRect(QRectF(QPointF(std::min(a.x(), b.x()) - w / 2, a.y() - w / 2),
                              QPointF(std::max(a.x(), b.x()) + w / 2, a.y() + w / 2)),
                       ink);
      continue;
    }
    const int c = int(std::floor(a.x()));
    if (pending && c == column) {
      top = std::min({top, a.y(), b.y()});
      bottom = std::max({bottom, a.y(), b.y()});
      continue;
    }
    flush();
    pending = true;
    column = c;
    top = std::min(a.y(), b.y());
    bottom = std::max(a.y(), b.y());
  }
  flush();
}

}  // namespace

void TSrezStairsItem::Draw(QPainter& painter, const QRectF& plot, bool raster) const {
  const double x0 = FX->min(), y0 = FY->min();
  if (FX->max() <= x0 || FY->max() <= y0 || plot.isEmpty()) return;
  const double sx = plot.width() / (FX->max() - x0), sy = plot.height() / (FY->max() - y0);
  // Qt Charts closes an area without a lower series at the bottom of the plot.
  const double base = plot.bottom();
  const double left = plot.left() - 1, right = plot.right() + 1;
  for (QAreaSeries* s : FSeries) {
    if (!s->isVisible()) continue;
    const QList<QPointF> points = s->upperSeries()->points();
    if (points.isEmpty()) continue;
    QPolygonF line;
    line.reserve(points.size() + 2);
    for (const QPointF& p : points) line.append(QPointF(plot.left() + (p.x() - x0) * sx, plot.bottom() - (p.y() - y0) * sy));
    const QBrush brush = s->brush();
    if (raster) {
      // Every step is a rectangle down to the base: no pixel row crosses thousands of edges.
      // The series' brushes and pens are solid colours, which the raster engine fills fastest.
      const QColor colour = brush.color();
      for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1], b = line[i];
        if (b.x() <= a.x() || b.x() < left || a.x() > right) continue;
        painter.fillRect(QRectF(QPointF(std::max(a.x(), left), a.y()), QPointF(std::min(b.x(), right), base)).normalized(),
                         colour);
      }
    }
    line.append(QPointF(line.last().x(), base));
    line.append(QPointF(line.first().x(), base));
    if (raster) {
      DrawBorder(painter, line, s->pen());
      continue;
    }
    QPainterPath area;
    area.addPolygon(line);
    area.closeSubpath();
    painter.fillPath(area, brush);
    painter.setPen(s->pen());
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(line);
  }
}
