#pragma once
// One SNTP exchange on a worker thread, its result slot and its request.
#include <atomic>
#include <cstdint>

#include "sntp_codec.h"
#include "thread.h"
#include "win.h"

namespace horlane {

constexpr UINT kMsgSyncEnded = WM_APP + 2;
constexpr uint16_t kMaxAttemptTime = 9999;

class SyncResultSlot {
public:
  bool Init() { return lock_.Init(); }
  bool Delete() { return lock_.Delete(); }
  bool Store(const SyncResult& result);
  int Get(SyncResult& result);  // 1 copied, 2 empty, 0 lock failure
  int State();                  // 1 present, 2 empty, 0 lock failure
  bool Clear();

private:
  uint8_t hasResult_ = 0;
  CriticalSection lock_;
  SyncResult result_{};
};

struct SyncRequest {
  SyncResultSlot* slot = nullptr;
  WString host;
  uint16_t serverPort = 123;
  uint16_t localPort = 0;
  uint16_t attemptTime = kMaxAttemptTime;
  uint8_t numericOnly = 0;
  HWND notify = nullptr;  // receives kMsgSyncEnded
};

// Why the last reply was refused; check Ok when none was (no reply, a
// failure before it, or an accepted one).
struct SyncRefusal {
  ReplyCheck check = ReplyCheck::Ok;
  uint32_t referenceId = 0;
};

class DatagramBuffer {
public:
  virtual ~DatagramBuffer() { Release(); }
  virtual LPWSAOVERLAPPED_COMPLETION_ROUTINE CompletionRoutine() const { return nullptr; }
  bool Prepare();
  void ClearOverlapped();
  bool Release();
  uint8_t* Bytes() const { return data.Data(); }

  WSAOVERLAPPED overlapped{};
  Buffer data;
};

class SyncThread : public Thread {
public:
  static SyncThread* Create();
  // Stops the thread if it still runs and destroys it; clears the holder.
  // refusal, when given, receives the ended worker's refusal.
  static bool Release(SyncThread*& holder, SyncRefusal* refusal = nullptr);

  bool Start(const SyncRequest& request);
  // Cancels and waits up to 5 s. A worker that does not end by then is left
  // to end by itself (it then neither stores nor posts and frees itself);
  // it is never killed, as it may hold the heap's or the slot's lock.
  bool Stop(DWORD* exitCode = nullptr, bool* abandoned = nullptr);
  DWORD Run() override;

  // Workers left running after a stop; the private heap outlives them.
  static long AbandonedCount();
  // Wall time of the last request/reply exchange (for the benchmark).
  double ExchangeMilliseconds() const;

protected:
  void Ended(bool threw) override;

private:
  enum State : int { kIdle, kRunning, kFinished, kAbandoned };
  SyncThread() = default;
  bool RunSteps();
  bool Resolve(Buffer& address);
  bool Exchange(SOCKET s, DatagramBuffer& send, DatagramBuffer& recv, uint64_t& t4);
  bool Cancelled() const;

  SyncRequest request_;
  Event cancel_;
  std::atomic<int> state_{kIdle};
  bool success_ = false;
  SyncRefusal refusal_;
  int64_t exchangeTicks_ = 0;
};

}  // namespace horlane
