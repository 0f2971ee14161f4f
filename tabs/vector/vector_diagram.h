#pragma once
// The phase vector diagram: draws its display list on the screen, a printer page or a picture.
#include "vector_core.h"

#include <QWidget>

class QColorDialog;
class QPainter;

class TVectorDiagram : public QWidget {
  Q_OBJECT
 public:
  explicit TVectorDiagram(QWidget* owner);

  void SetPhaseCount(int n);
  void SetPhaseValues(int phase, float u, float i, float p, float q);
  void SetPhaseAngles(float ac, float bc, float ab);
  void SetAngleDirection(bool counterClockwise);
  void SetZeroAngle(int degrees);
  void Redraw();
  void Print();
  // Asks for a file; saves a BMP picture or a workbook with the picture, by the chosen filter.
  void SaveToFile();
  // Saves the picture: a workbook when `workbook`, else BMP. Throws Exception on failure.
  void SavePicture(const QString& fileName, bool workbook);

  const TVectorState& State() const { return FState; }
  TVectorState& State() { return FState; }
  const std::array<QRect, 6>& LegendRects() const { return FLegend; }

  void ImageDblClick(bool ctrl);
  void ImageMouseMove(const QPoint& pos) { FMouse = pos; }
  // The picture saved: W × H from the printer's resolution.
  QImage Picture();

  QColorDialog* ColorDialog = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  TVectorState FState;
  std::array<QRect, 6> FLegend;
  QPoint FMouse;
};

// Paints a display list.
void PaintDisplayList(QPainter& painter, const TDisplayList& list);
// The diagram's font: bold, 10 points.
QFont DiagramFont();
