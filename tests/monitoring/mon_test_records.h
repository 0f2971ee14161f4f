#pragma once
// A voltage task that uses every field: tariffs A and B, 250 kV for 10 s on A/B/C, archive, ">",
// OR with output 5 switched off, output RL3 at '1'.
#include "mon_task.h"

inline TMonTask VoltageTask() {
  TMonTask t;
  t.Func = 0x86;
  t.Tariffs = 0x03;
  t.SetValueFloat(250);
  t.SetDuration(10);
  t.Param1 = 7;
  t.Link = 0x85;
  t.SetFlagBits(0x01 | 0x02 | 0x04 | 0x08 | 0x20);  // archive, >, OR, kilo, to an output
  t.Output = 0x88;
  return t;
}
