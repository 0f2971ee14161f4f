#pragma once
// The energy tab of the three-phase family: eight tariffs and the three-phase direction names.
#include "frame_energy_base.h"

class TFrameEnergy_3 : public TFrameEnergyBase {
  Q_OBJECT
 public:
  explicit TFrameEnergy_3(QWidget* owner);

  void FrameResize() override;
  void cbTarifsChange() override;
};
