#pragma once
// Helpers of the Windows test programs.
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sntp_codec.h"
#include "time_utils.h"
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

using Datagram = std::string;
// Given the request, the datagrams to answer with.
using Script = std::function<std::vector<Datagram>(const uint8_t* request)>;

// A UDP server on 127.0.0.1 that answers as its script says.
class Responder {
public:
  explicit Responder(Script script) : script_(std::move(script)) {
    DWORD timeout = 50;
    setsockopt(udp_.Socket(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    thread_ = std::thread([this] { Loop(); });
  }
  ~Responder() {
    stop_ = true;
    thread_.join();
  }
  uint16_t Port() const { return udp_.Port(); }
  int Requests() const { return requests_; }
  uint16_t LastClientPort() const { return clientPort_; }

private:
  void Loop() {
    while (!stop_) {
      uint8_t buf[512];
      sockaddr_in from{};
      int fromLen = sizeof from;
      const int n = recvfrom(udp_.Socket(), reinterpret_cast<char*>(buf), sizeof buf, 0,
                             reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n != 48) continue;
      ++requests_;
      clientPort_ = ntohs(from.sin_port);
      for (const Datagram& d : script_(buf))
        sendto(udp_.Socket(), d.data(), int(d.size()), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
  }
  Script script_;
  LoopbackUdp udp_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<uint16_t> clientPort_{0};
  std::thread thread_;
};

// A server's reply to request: its clock aheadSeconds from ours, poll 6,
// precision 2^-20, reference time 64 s back, our transmit echoed.
struct ReplyShape {
  uint8_t head = 0x24;  // leap 0, version 4, server
  uint8_t stratum = 2;
  uint32_t referenceId = 0x7F000001;  // 127.0.0.1
  int64_t aheadSeconds = 1;
  bool zeroReceive = false;
  bool zeroTransmit = false;
};

inline Datagram ServerReply(const uint8_t* request, const ReplyShape& shape) {
  uint32_t w[kSntpWords] = {};
  const uint64_t now = FileTimeToNtp(UtcNow100ns() + uint64_t(shape.aheadSeconds * 10000000));
  w[0] = (uint32_t(shape.head) << 24) | (uint32_t(shape.stratum) << 16) | (6u << 8) | uint8_t(-20);
  w[3] = shape.referenceId;
  w[4] = uint32_t(now >> 32) - 64;
  w[8] = w[10] = uint32_t(now >> 32);
  w[9] = w[11] = uint32_t(now);
  if (shape.zeroReceive) w[8] = w[9] = 0;
  if (shape.zeroTransmit) w[10] = w[11] = 0;
  uint8_t b[48];
  WordsToNetwork(w, b);
  std::memcpy(b + 24, request + 40, 8);  // originate = our transmit
  return Datagram(reinterpret_cast<char*>(b), 48);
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
