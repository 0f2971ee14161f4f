/*
 * Turns the readings and display settings of a TVectorState into a flat list of drawing operations
 * without touching a painter. BuildVectorDiagram emits the scale, the legend, the vectors and then
 * the φ arcs, so later items paint over earlier ones. Points are given as scale angles, which
 * DiagramPoint maps to pixels through the zero angle and direction, while arcs carry screen
 * angles. Nothing is kept between calls, so a changed state needs a new list.
 */
#include "vector_core.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Deg = M_PI / 180.0;

TDrawOp Line(QPoint a, QPoint b, QColor c, int width, Qt::PenStyle style = Qt::SolidLine) {
  TDrawOp op;
  op.Kind = TDrawOp::Line;
  op.A = a, op.B = b, op.Color = c, op.PenWidth = width, op.Style = style;
  return op;
}

// The head strokes run from the tip to points at radius `back`, turned by delta so that they lie
// about 6k to either side of the shaft: length 100 with k = 1 gives back = 94 and delta ≈ 3.7°. A
// vector no longer than 6k gets only its shaft, which also keeps the divisor above zero.
void Arrow(TDisplayList& out, const TVectorState& s, QPoint origin, double alpha, double length, int k, QColor c,
           int width) {
  const QPoint tip = DiagramPoint(s, origin, alpha, length);
  out.push_back(Line(origin, tip, c, width));
  const double back = length - 6 * k;
  if (back > 0) {
    const double delta = std::atan(6.0 * k / back) / Deg;
    out.push_back(Line(tip, DiagramPoint(s, origin, alpha + delta, back), c, width));
    out.push_back(Line(tip, DiagramPoint(s, origin, alpha - delta, back), c, width));
  }
}

// Screen angle of a scale angle.
double ScreenAngle(const TVectorState& s, double alpha) {
  return s.CounterClockwise ? s.ZeroAngle + alpha : s.ZeroAngle - alpha;
}

// fmod keeps the sign of its argument, so -30 needs the added turn to become 330.
double Wrap360(double a) {
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360.0 : a;
}

}  // namespace

std::array<QRgb, 6> TVectorState::DefaultColors() {
  return {qRgb(255, 255, 0), qRgb(0, 128, 0), qRgb(255, 0, 0), qRgb(255, 255, 0), qRgb(0, 128, 0), qRgb(255, 0, 0)};
}

QRgb ColorFromSetting(int v) { return qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
int ColorToSetting(QRgb c) { return qRed(c) | qGreen(c) << 8 | qBlue(c) << 16; }

QPoint DiagramPoint(const TVectorState& s, QPoint c, double alpha, double r) {
  const double theta = ScreenAngle(s, alpha) * Deg;
  // y is subtracted because screen y grows downwards. With zero at 90 and the clockwise direction,
  // alpha 90 gives theta 0, right of the centre.
  return {c.x() + int(std::lround(r * std::cos(theta))), c.y() - int(std::lround(r * std::sin(theta)))};
}

double PhaseAngle(float p, float q) {
  if (p != 0) return std::atan2(double(q), double(p)) / Deg;
  if (q > 0) return 90;
  if (q < 0) return 270;
  return 0;
}

std::array<double, 3> VoltageAngles(const TVectorState& s) {
  std::array<double, 3> a{0, s.AngleAB, s.AngleAC};
  if (s.PhaseCount == 3 && s.U[0] == 0) {
    // Without phase A the measured angles have no reference.
    a[1] = 120;
    // B now stands at 120 and C is placed from it: AngleBC = 118 puts C at 238.
    a[2] = s.U[1] != 0 ? s.AngleBC + 120 : 240;
  }
  return a;
}

TDisplayList BuildVectorDiagram(const TVectorState& s, int k, QPoint c, const TMeasure& measure,
                                std::array<QRect, 6>* legend) {
  TDisplayList out;
  const int cx = c.x(), cy = c.y();
  // Scale: frame, dotted circle, degree labels.
  TDrawOp frame;
  frame.Kind = TDrawOp::Rect;
  frame.Box = QRect(QPoint(5 * k, 5 * k), QPoint(2 * cx - 5 * k, 2 * cy - 5 * k));
  out.push_back(frame);
  TDrawOp circle;
  circle.Kind = TDrawOp::Circle;
  circle.Box = QRect(QPoint(25 * k, 25 * k), QPoint(2 * cx - 25 * k, 2 * cy - 25 * k));
  circle.Style = Qt::DotLine;
  out.push_back(circle);
  for (int phi = 0; phi < 360; phi += 30) {
    TDrawOp t;
    t.Kind = TDrawOp::Text;
    t.Label = QString::number(phi) + QStringLiteral("°");
    const QSize size = measure(t.Label);
    const QPoint p = DiagramPoint(s, c, phi, cx - 25 * k);
    t.Box = QRect(p.x() - size.width() / 2, p.y() - size.height() / 2, size.width(), size.height());
    out.push_back(t);
  }

  // Legend, arrows to the right whatever the settings.
  TVectorState flat = s;
  flat.ZeroAngle = 0;
  flat.CounterClockwise = false;
  if (legend) legend->fill(QRect(QPoint(-1, -1), QPoint(-1, -1)));
  const int x0 = 2 * cx - 5 * k, y0 = 5 * k;
  struct TEntry {
    int Index;
    const char* Text;
    int Row, Pen, Length;
  };
  // Index selects both the colour and the hit area, so a single-phase legend uses slots 0 and 3.
  const std::vector<TEntry> entries =
      s.PhaseCount == 3 ? std::vector<TEntry>{{0, "Ua", 20, 5, 100}, {1, "Ub", 45, 5, 100}, {2, "Uc", 70, 5, 100},
                                              {3, "Ia", 105, 3, 80}, {4, "Ib", 130, 3, 80}, {5, "Ic", 155, 3, 80}}
                        : std::vector<TEntry>{{0, "U", 20, 5, 100}, {3, "I", 105, 3, 90}};
  for (const TEntry& e : entries) {
    const QColor color = QColor::fromRgb(s.Colors[e.Index]);
    const QPoint origin(x0 + 40 * k, y0 + k * e.Row);
    Arrow(out, flat, origin, 0, e.Length * k, k, color, e.Pen * k);
    TDrawOp t;
    t.Kind = TDrawOp::Text;
    t.Label = QString::fromLatin1(e.Text);
    const QSize size = measure(t.Label);
    t.Box = QRect(x0 + 15 * k, origin.y() - size.height() / 2, size.width(), size.height());
    out.push_back(t);
    if (legend)
      (*legend)[e.Index] = QRect(QPoint(t.Box.left() - 5, t.Box.top() - 3),
                                 QPoint(origin.x() + e.Length * k + 5, t.Box.bottom()));
  }

  // Vectors.
  const int phases = s.PhaseCount == 3 ? 3 : 1;
  const std::array<double, 3> uAngle = VoltageAngles(s);
  // Only the shown phases count, so values left in B and C cannot shrink a single-phase diagram.
  // With cx = 120 and k = 1 the largest voltage becomes 80 pixels long and the largest current 64.
  const float maxU = *std::max_element(s.U.begin(), s.U.begin() + phases);
  const float maxI = *std::max_element(s.I.begin(), s.I.begin() + phases);
  const double sU = maxU > 0 ? (cx - 40.0 * k) / maxU : 0;
  const double sI = maxI > 0 ? 0.8 * (cx - 40.0 * k) / maxI : 0;
  for (int p = 0; p < phases; ++p)
    Arrow(out, s, c, uAngle[p], s.U[p] * sU, k, QColor::fromRgb(s.Colors[p]), 5 * k);
  for (int p = 0; p < phases; ++p) {
    const double phi = PhaseAngle(s.P[p], s.Q[p]);
    Arrow(out, s, c, uAngle[p] + phi, s.I[p] * sI, k, QColor::fromRgb(s.Colors[3 + p]), 3 * k);
  }
  for (int p = 0; p < phases; ++p) {
    const double phi = PhaseAngle(s.P[p], s.Q[p]);
    if (phi == 0) continue;
    // The 5 pixels per phase keep the arcs of equal currents apart.
    const int r = int(s.I[p] * sI * 0.5 + 5 * p);
    const double voltage = ScreenAngle(s, uAngle[p]), current = ScreenAngle(s, uAngle[p] + phi);
    // Arcs run counter-clockwise, so the start is the vector from which the span equals |φ|. On a
    // clockwise scale with the voltage at 90, φ = 30 puts the current at 60 and the arc starts
    // there; φ = -30 puts it at 120 and the arc starts at the voltage. Both span 30.
    const bool fromCurrent = (!s.CounterClockwise && phi >= 0) || (s.CounterClockwise && phi < 0);
    const double start = fromCurrent ? current : voltage, end = fromCurrent ? voltage : current;
    TDrawOp arc;
    arc.Kind = TDrawOp::Arc;
    arc.Box = QRect(cx - r, cy - r, 2 * r, 2 * r);
    arc.StartDeg = Wrap360(start);
    arc.SpanDeg = Wrap360(end - start);
    arc.Color = QColor::fromRgb(s.Colors[3 + p]);
    arc.Style = Qt::DashLine;
    out.push_back(arc);
  }
  return out;
}
