#pragma once
// Helpers of the Windows test programs.
#include <string>

#include "win.h"

namespace horlane::test {

inline std::u16string S(const WString& w) { return std::u16string(w.Text(), w.Length()); }

// The value of an environment variable, empty when unset.
inline std::wstring Env(const wchar_t* name) {
  wchar_t buf[1024];
  const DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

// A message-only window that collects one posted message.
class MessageSink {
public:
  MessageSink() {
    hwnd_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~MessageSink() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  HWND Handle() const { return hwnd_; }
  // Waits up to timeoutMs for message; true when it came.
  bool Wait(UINT message, DWORD timeoutMs, WPARAM& wParam) {
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      while (PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) {
        if (msg.message == message) {
          wParam = msg.wParam;
          return true;
        }
      }
      const DWORD used = GetTickCount() - start;
      if (used >= timeoutMs) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - used, QS_ALLINPUT);
    }
  }

private:
  HWND hwnd_ = nullptr;
};

}  // namespace horlane::test
