#pragma once
// A meter of version 4.10 with its identity, display format and current values, as the
// command-line tests of the current-values tab read them; the caller adds its address.
#include <string>

inline std::string CurrentValuesMeter() {
  return "version 4.10\nread 0 = 01 01\nread 17 = \"TEST-3PH 5(10)A \"\n"
         "read 18 = \"20014455  \"\nread 22 = \"00000042\"\n"
         "read 15 = dt:2026-01-02T03:04:05 00 00\nread 14 = dt:2026-01-02T03:04:05 07 00\n"
         "read 33 = 00 05 01 03\nanswer 4 33 = 00 00 00 00 00\n"
         "read 52 = f32:1 f32:1 01 02 00 01 03 00 00 01 00 03\n"
         "read 10 = f32:230 f32:231 f32:229\nread 11 = f32:5 f32:4.5 f32:5.25\n"
         "read 8 = f32:3000 f32:1000 f32:900 f32:1100\nread 9 = f32:600 f32:200 f32:150 f32:250\n"
         "read 12 = f32:0.98 f32:-0.5 f32:0.97\nread 56 = f32:240.4 f32:119.6 f32:120.2\nread 13 = f32:50.02\n";
}
