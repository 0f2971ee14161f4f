// Test entry under Wine: the program's private heap and Windows text
// operations, asserts to stderr instead of a message box.
#include <gtest/gtest.h>

#include <cstdlib>

#include "heap.h"

int wmain(int argc, wchar_t** argv) {
  _set_error_mode(_OUT_TO_STDERR);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  horlane::PrivateHeap heap;
  if (!heap.Create()) return 2;
  horlane::InstallWindowsText();
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  return rc;
}
