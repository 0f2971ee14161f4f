#pragma once
// The load profile tab of the three-phase family; the base does everything.
#include "frame_srez_base.h"

class TFrameSrez_3 : public TFrameSrezBase {
  Q_OBJECT
 public:
  explicit TFrameSrez_3(QWidget* owner);
};
