// Runs N consecutive syncs against a server and prints each one's offset,
// delay, exchange wall time (request posted to reply checked) and whole-sync
// wall time (thread start to its message); exits 1 when any misses
// |offset| <= 1 ms, delay <= 2 ms or exchange wall time < 5 ms.
// It holds one Winsock reference throughout, as consecutive syncs would
// otherwise load and start Winsock anew each time.
//   sntp_bench.exe HOST PORT [COUNT]
#include <cstdio>
#include <cstdlib>

#include "heap.h"
#include "sntp_client.h"
#include "winsock.h"

using namespace horlane;

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sntp_bench HOST PORT [COUNT]\n");
    return 2;
  }
  PrivateHeap heap;
  if (!heap.Create()) return 2;
  InstallWindowsText();
  const int count = argc > 3 ? _wtoi(argv[3]) : 20;
  if (!WinsockLibrary::Acquire()) return 2;
  SyncResultSlot slot;
  slot.Init();
  HWND sink = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  double worstOffset = 0, worstDelay = 0, worstWall = 0, worstSync = 0;
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    SyncRequest req;
    req.slot = &slot;
    req.host.AssignText(reinterpret_cast<const WChar*>(argv[1]));
    req.serverPort = static_cast<uint16_t>(_wtoi(argv[2]));
    req.notify = sink;
    slot.Clear();
    SyncThread* t = SyncThread::Create();
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    bool ok = t && t->Start(req);
    MSG msg{};
    while (ok) {
      const DWORD w = MsgWaitForMultipleObjects(0, nullptr, FALSE, 12000, QS_ALLPOSTMESSAGE);
      if (w == WAIT_TIMEOUT) {
        ok = false;
        break;
      }
      if (PeekMessageW(&msg, sink, kMsgSyncEnded, kMsgSyncEnded, PM_REMOVE)) {
        ok = msg.wParam == 1;
        break;
      }
    }
    QueryPerformanceCounter(&b);
    if (t) t->Stop();
    const double wall = t ? t->ExchangeMilliseconds() : 0;
    SyncThread::Release(t);
    SyncResult r{};
    if (ok) ok = slot.Get(r) == 1;
    const double sync = double(b.QuadPart - a.QuadPart) * 1000.0 / double(freq.QuadPart);
    const double off = double(r.offset) / 10000.0, del = double(r.delay) / 10000.0;
    std::printf("exchange %2d: %s offset %+7.3f ms  delay %6.3f ms  exchange %6.3f ms  sync %6.3f ms\n", i + 1,
                ok ? "ok  " : "FAIL", off, del, wall, sync);
    if (!ok) ++failures;
    if (std::abs(off) > worstOffset) worstOffset = std::abs(off);
    if (del > worstDelay) worstDelay = del;
    if (wall > worstWall) worstWall = wall;
    if (sync > worstSync) worstSync = sync;
  }
  const bool met = failures == 0 && worstOffset <= 1.0 && worstDelay <= 2.0 && worstWall < 5.0;
  std::printf(
      "%d exchanges, %d failed; worst |offset| %.3f ms, worst delay %.3f ms, worst exchange %.3f ms, worst sync %.3f "
      "ms: %s\n",
      count, failures, worstOffset, worstDelay, worstWall, worstSync, met ? "targets met" : "targets MISSED");
  DestroyWindow(sink);
  slot.Delete();
  WinsockLibrary::Release();
  return met ? 0 : 1;
}
