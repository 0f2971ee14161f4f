#pragma once
#include "win.h"

namespace horlane {

// The private heap every Buffer and WString of the program lives on.
class PrivateHeap {
public:
  ~PrivateHeap() { Destroy(); }
  bool Create();
  bool Destroy();
  HANDLE Handle() const { return heap_; }

private:
  HANDLE heap_ = nullptr;
};

// CompareStringW and MultiByteToWideChar for the core's string operations.
void InstallWindowsText();

}  // namespace horlane
