#pragma once
// The three-phase current values tab: the phase rows, the tariff letters and the whole Read.
#include "frame_main_base.h"

class TFrameMain_3 : public TFrameMainBase {
  Q_OBJECT
 public:
  explicit TFrameMain_3(QWidget* owner);

  void Read() override;
  QString GetTariffName(int tariff) override;

  QLineSeries* SeriesB;
  QLineSeries* SeriesC;
  QLineSeries* SeriesSum;

  bool FShowTemperature = false;
  uint16_t FShowExt = 7;

  void leDateTimeMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  // Puts a read's answers on the screen: status, banner, grid, diagram and chart.
  void Present(const TMainAnswers& answers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
