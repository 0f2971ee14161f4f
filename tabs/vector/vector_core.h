#pragma once
// The vector diagram as a display list: the scale, the legend and the phase vectors as lines,
// arcs, rectangles and texts with their pens, so the same list paints the screen, a printer page
// or a picture, and the geometry is tested without a screen.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <vector>

struct TVectorState {
  int PhaseCount = 1;
  std::array<float, 3> U{}, I{}, P{}, Q{};
  float AngleAC = 240, AngleBC = 120, AngleAB = 120;
  bool CounterClockwise = false;
  int ZeroAngle = 90;  // screen angle of 0°, counter-clockwise from the right
  std::array<QRgb, 6> Colors = DefaultColors();

  // Ua, Ub, Uc, Ia, Ib, Ic: yellow, green, red twice. Stored in the settings as the Windows
  // colour value (red in the lowest byte).
  static std::array<QRgb, 6> DefaultColors();
};

QRgb ColorFromSetting(int value);
int ColorToSetting(QRgb color);

struct TDrawOp {
  enum Kind { Rect, Circle, Line, Arc, Text } Kind = Line;
  QPoint A, B;          // line ends
  QRect Box;            // rectangle, circle, arc bounds, text box
  double StartDeg = 0;  // arc: screen angle where it starts, counter-clockwise from the right
  double SpanDeg = 0;   // arc: counter-clockwise span
  QString Label;
  QColor Color = Qt::black;
  int PenWidth = 1;
  Qt::PenStyle Style = Qt::SolidLine;
};
using TDisplayList = std::vector<TDrawOp>;
// Size of a text in the diagram's font (bold, 10 points) on the target.
using TMeasure = std::function<QSize(const QString&)>;

// The screen point at scale angle `alpha` and radius `r` around the centre.
QPoint DiagramPoint(const TVectorState& s, QPoint centre, double alpha, double r);
// φ of a phase in degrees: atan2(Q, P), or 90 / 270 / 0 when P is 0.
double PhaseAngle(float p, float q);
// Scale angles of the voltages A, B, C.
std::array<double, 3> VoltageAngles(const TVectorState& s);

// The whole drawing for scale factor k around the centre (the radius is centre.x()).
// `legend`, when given, receives the hit areas of Ua, Ub, Uc, Ia, Ib, Ic (unset entries -1).
TDisplayList BuildVectorDiagram(const TVectorState& s, int k, QPoint centre, const TMeasure& measure,
                                std::array<QRect, 6>* legend = nullptr);
