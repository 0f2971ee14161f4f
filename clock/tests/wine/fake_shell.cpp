// A stand-in for shell32's notification-area call in tests: it fails until
// the test says the shell is there, and keeps the last call.
// The header's imported declaration would clash with the export below.
#define Shell_NotifyIconW SystemShell_NotifyIconW
#include <windows.h>
#include <shellapi.h>
#undef Shell_NotifyIconW

namespace {
bool g_present = false;
DWORD g_lastMessage = ~0u;
NOTIFYICONDATAW g_last{};
}  // namespace

extern "C" {

__declspec(dllexport) void FakeShellPresent(BOOL present) { g_present = present != FALSE; }

__declspec(dllexport) DWORD FakeShellLast(NOTIFYICONDATAW* data) {
  *data = g_last;
  return g_lastMessage;
}

__declspec(dllexport) BOOL WINAPI Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  if (!g_present) return FALSE;
  g_lastMessage = message;
  g_last = NOTIFYICONDATAW{};
  CopyMemory(&g_last, data, data->cbSize < sizeof g_last ? data->cbSize : sizeof g_last);
  return TRUE;
}
}
