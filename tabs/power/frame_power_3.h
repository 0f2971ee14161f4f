#pragma once
// The power tab of the three-phase family: eight tariffs.
#include "frame_power_base.h"

class TFramePower_3 : public TFramePowerBase {
  Q_OBJECT
 public:
  explicit TFramePower_3(QWidget* owner);
};
