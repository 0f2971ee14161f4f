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

// A UDP socket bound to a free port on 127.0.0.1 (Winsock started).
class LoopbackUdp {
public:
  LoopbackUdp() {
    WSADATA d;
    WSAStartup(0x0202, &d);
    s_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(s_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackUdp() {
    closesocket(s_);
    WSACleanup();
  }
  LoopbackUdp(const LoopbackUdp&) = delete;
  LoopbackUdp& operator=(const LoopbackUdp&) = delete;
  SOCKET Socket() const { return s_; }
  uint16_t Port() const { return port_; }

private:
  SOCKET s_;
  uint16_t port_ = 0;
};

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
