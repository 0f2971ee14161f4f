#pragma once
// One Read of the current values tab: the answers, in the meter's order, each kept with a flag
// so a read broken off shows what it had.
#include "display_format.h"

#include <QDateTime>

#include <array>
#include <cstdint>

struct TMainAnswers {
  bool HasTime = false;
  QDateTime Time;  // the meter clock of this read (wall clock): the date box and the chart's x
  bool HasErrors = false;
  uint16_t ErrorWord = 0;
  QString Message;  // the wiring message
  int Version = 0;
  bool HasTemperature = false;
  float Temperature = 0;
  bool HasStatus = false;
  std::array<uint8_t, 4> Status{};  // quadrant, tariffs, season, battery
  bool KindMismatch = false;        // a meter of kind 3: nothing more is read
  bool HasFormat = false;
  TDisplayFormat Format;
  bool HasU = false, HasI = false, HasP = false, HasQ = false, HasPF = false, HasAngles = false, HasF = false;
  std::array<uint8_t, 12> U{}, I{}, PF{}, Angles{};
  std::array<uint8_t, 16> P{}, Q{};
  std::array<uint8_t, 4> F{};

  bool Version500() const { return Version >= 500; }
  bool AnglesVersion() const { return Version >= 400 && Version <= 499; }
};

// Reads through Device into `a` (which keeps what was read when a request fails and throws).
void ReadMainAnswers(TMainAnswers& a, bool temperatureMode, uint16_t showExt);
