#pragma once
// Tabs whose own code is not in the program yet: each has its class name, action table,
// capability set and file key, and does nothing. A tab that gets its real class removes its
// block here and in frame_placeholders.cpp, and family_configurator.cpp includes its header.
#include "frame_base.h"

class TFrameMain_3 : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameMain_3(QWidget* owner);
};

class TFrameLoss : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameLoss(QWidget* owner);
};

class TFramePower_3 : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFramePower_3(QWidget* owner);
};

class TFrameSrez_3 : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameSrez_3(QWidget* owner);
};

class TFrameMonBase : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameMonBase(QWidget* owner);
};

class TFrameConfig_3 : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameConfig_3(QWidget* owner);
};

