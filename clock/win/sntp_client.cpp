/*
 * Runs one SNTP request and reply on a worker thread and leaves the result in a slot guarded by a
 * lock. Start takes over the request and launches the worker, which acquires Winsock, resolves the
 * host, connects a UDP socket, exchanges overlapped datagrams and checks the reply. Owner and
 * worker share a cancel event, which ends the wait for a reply, and an atomic state, which decides
 * who frees the object. An object serves one successful Start, and Release is the way to dispose
 * of it, since Stop may leave it to the worker.
 */
#include "sntp_client.h"

#include <cstring>
#include <new>

#include "time_utils.h"
#include "winsock.h"

namespace horlane {
namespace {

std::atomic<long> g_abandoned{0};

// Exchange goes on only with kPending and kComplete, so a datagram of the wrong size ends it just
// as a failure does.
enum Completion { kPending = 0, kComplete = 1, kShort = 2, kFailed = 3 };

int CompletionStatus(SOCKET s, DatagramBuffer& b) {
  DWORD bytes = 0, flags = 0;
  if (ws::GetOverlappedResult(s, &b.overlapped, &bytes, FALSE, &flags)) {
    const int st = bytes == kSntpPacketSize ? kComplete : kShort;
    // The event is reset here, or the next wait would return at once for the same completion.
    return ws::ResetEvent(b.overlapped.hEvent) ? st : kFailed;
  }
  return ws::LastError() == WSA_IO_INCOMPLETE ? kPending : kFailed;
}

bool PostReceive(SOCKET s, DatagramBuffer& b) {
  WSABUF wb{kSntpPacketSize, reinterpret_cast<char*>(b.Bytes())};
  DWORD bytes = 0, flags = 0;
  // An operation that completes at once still signals its event, so Exchange picks it up through
  // the same wait as a pending one.
  if (ws::Recv(s, &wb, &bytes, &flags, &b.overlapped) == 0) return bytes == kSntpPacketSize;
  return ws::LastError() == WSA_IO_PENDING;
}

bool PostSend(SOCKET s, DatagramBuffer& b) {
  WSABUF wb{kSntpPacketSize, reinterpret_cast<char*>(b.Bytes())};
  DWORD bytes = 0;
  if (ws::Send(s, &wb, &bytes, &b.overlapped) == 0) return bytes == kSntpPacketSize;
  return ws::LastError() == WSA_IO_PENDING;
}

void FillFlowSpec(FLOWSPEC& f) {
  f.TokenRate = 128;
  f.TokenBucketSize = 128;
  f.PeakBandwidth = 512;
  f.Latency = 250000;
  f.DelayVariation = 249999;
  f.ServiceType = SERVICETYPE_BESTEFFORT;
  f.MaxSduSize = 128;
  f.MinimumPolicedSize = 48;
}

struct StringToAddressCtx {
  wchar_t* host;
};

uint32_t StringToAddressProducer(void* c, uint8_t* data, uint32_t size) {
  auto* ctx = static_cast<StringToAddressCtx*>(c);
  int len = static_cast<int>(size);
  if (ws::StringToAddress(ctx->host, AF_INET, reinterpret_cast<sockaddr*>(data), &len) == 0)
    return len > 0 ? static_cast<uint32_t>(len) : 0;
  // Returns the larger size needed when the buffer is too small; 0 means the text is not an
  // address or the call failed.
  if (ws::LastError() == WSAEFAULT && len > static_cast<int>(size)) return static_cast<uint32_t>(len);
  return 0;
}

}  // namespace

bool SyncResultSlot::Store(const SyncResult& result) {
  if (!lock_.Enter()) return false;
  result_ = result;
  hasResult_ = 1;
  return lock_.Leave();
}

// The flag and the result are read under one lock, so a concurrent Store is seen either whole or
// not at all.
int SyncResultSlot::Get(SyncResult& result) {
  if (!lock_.Enter()) return 0;
  const bool has = hasResult_ != 0;
  if (has) result = result_;
  if (!lock_.Leave()) return 0;
  return has ? 1 : 2;
}

int SyncResultSlot::State() {
  if (!lock_.Enter()) return 0;
  const bool has = hasResult_ != 0;
  if (!lock_.Leave()) return 0;
  return has ? 1 : 2;
}

bool SyncResultSlot::Clear() {
  if (!lock_.Enter()) return false;
  hasResult_ = 0;
  return lock_.Leave();
}

bool DatagramBuffer::Prepare() {
  ClearOverlapped();
  // A buffer that still has its event is refused; Release must come before a second Prepare.
  if (overlapped.hEvent) return false;
  overlapped.hEvent = ws::CreateEvent();
  if (overlapped.hEvent == WSA_INVALID_EVENT) {
    overlapped.hEvent = nullptr;
    return false;
  }
  // If this fails the event stays set, and Release or the destructor closes it.
  if (!data.Allocate(kSntpPacketSize)) return false;
  std::memset(data.Data(), 0, kSntpPacketSize);
  return true;
}

void DatagramBuffer::ClearOverlapped() {
  // The event handle survives the wipe, so the same buffer can be posted again after a reply that
  // is not ours.
  const WSAEVENT keep = overlapped.hEvent;
  std::memset(&overlapped, 0, sizeof overlapped);
  overlapped.hEvent = keep;
}

bool DatagramBuffer::Release() {
  bool ok = true;
  if (overlapped.hEvent) {
    ok = ws::CloseEvent(overlapped.hEvent) != FALSE;
    overlapped.hEvent = nullptr;
  }
  data.Clear();
  return ok;
}

SyncThread* SyncThread::Create() { return new (std::nothrow) SyncThread; }

long SyncThread::AbandonedCount() { return g_abandoned.load(); }

double SyncThread::ExchangeMilliseconds() const {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  // For example, 25,000 ticks at 10,000,000 ticks a second give 2.5 ms. The result is 0 before any
  // exchange.
  return double(exchangeTicks_) * 1000.0 / double(f.QuadPart);
}

bool SyncThread::Release(SyncThread*& holder, SyncRefusal* refusal) {
  if (refusal) *refusal = SyncRefusal{};
  if (!holder) return false;
  bool ok = true;
  if (holder->Handle()) {
    bool abandoned = false;
    ok = holder->Stop(nullptr, &abandoned);
    if (abandoned) {  // the worker frees itself
      holder = nullptr;
      return false;
    }
  }
  // Read only after Stop, since the worker writes refusal_ while it runs. For an abandoned worker
  // the caller keeps the default value.
  if (refusal) *refusal = holder->refusal_;
  delete holder;
  holder = nullptr;
  return ok;
}

bool SyncThread::Start(const SyncRequest& request) {
  // The state never returns to kIdle after a run, so a finished object cannot be started again.
  if (Handle() || state_.load() != kIdle) return false;
  if (!request.slot || request.host.Empty() || request.serverPort == 0 || request.attemptTime > kMaxAttemptTime)
    return false;
  // Only the slot's pointer is kept, so the slot must outlive the run.
  request_.slot = request.slot;
  request_.serverPort = request.serverPort;
  request_.localPort = request.localPort;
  request_.attemptTime = request.attemptTime;
  request_.numericOnly = request.numericOnly;
  request_.notify = request.notify;
  if (!request_.host.Assign(request.host) || !cancel_.Create()) {
    request_.host.Clear();
    cancel_.Close();
    return false;
  }
  // The state and the worker count are set before the thread exists, because a quick worker could
  // otherwise reach Ended first. Both are undone if the thread cannot be created.
  state_.store(kRunning);
  WinsockLibrary::WorkerStarted();
  if (!Thread::Start()) {
    WinsockLibrary::WorkerEnded();
    state_.store(kIdle);
    request_.host.Clear();
    cancel_.Close();
    return false;
  }
  return true;
}

bool SyncThread::Stop(DWORD* exitCode, bool* abandoned) {
  if (abandoned) *abandoned = false;
  if (!Handle()) return false;
  bool ok = cancel_.Set();
  DWORD w = WaitForSingleObject(Handle(), 5000);
  if (w == WAIT_TIMEOUT) {
    int expected = kRunning;
    // Either this exchange or the one in Ended comes first. If this one wins, the worker finds
    // kAbandoned and deletes the object, possibly at once, so no member may be touched from here
    // on.
    if (state_.compare_exchange_strong(expected, kAbandoned)) {
      ++g_abandoned;
      if (abandoned) *abandoned = true;
      return false;
    }
    // It finished just now; only its return is left.
    w = WaitForSingleObject(Handle(), 5000);
  }
  if (w != WAIT_OBJECT_0) ok = false;
  cancel_.Close();
  DWORD code = 0;
  if (!GetExitCode(code) || code == STILL_ACTIVE) ok = false;
  if (exitCode) *exitCode = code;
  Close();
  return ok;
}

bool SyncThread::Cancelled() const { return WaitForSingleObject(cancel_.Handle(), 0) == WAIT_OBJECT_0; }

DWORD SyncThread::Run() {
  // success_ stays false if RunSteps throws. The exit codes 1 and 0 cannot be mistaken for
  // STILL_ACTIVE (259), which Stop treats as a failure.
  success_ = RunSteps();
  return success_ ? 1 : 0;
}

void SyncThread::Ended(bool threw) {
  // The outcome and the window are copied first, so that nothing of the object is read once
  // kFinished is published.
  const bool ok = success_ && !threw;
  const HWND notify = request_.notify;
  WinsockLibrary::WorkerEnded();
  if (state_.exchange(kFinished) == kAbandoned) {
    // The count lets the heap go at exit: lower it only after the last free.
    delete this;
    --g_abandoned;
    return;
  }
  // Also after an exception, so the application never waits for ever.
  if (notify) PostMessageW(notify, kMsgSyncEnded, ok ? 1 : 0, 0);
}

bool SyncThread::Resolve(Buffer& address) {
  Buffer hostText;
  // The address calls take a writable string, so they get a copy with its NUL: 8 characters need
  // 18 bytes.
  if (!hostText.Assign(request_.host.Text(), (request_.host.Length() + 1) * 2)) return false;
  StringToAddressCtx ctx{reinterpret_cast<wchar_t*>(hostText.Data())};
  if (address.FillByCallback(16, StringToAddressProducer, &ctx)) return true;
  address.Clear();
  if (request_.numericOnly) return false;

  WSAQUERYSETW query;
  std::memset(&query, 0, sizeof query);
  query.dwSize = sizeof query;
  query.lpszServiceInstanceName = ctx.host;
  // The service class carries the UDP port in its first field: port 123 (0x7B) gives 0x000A007B.
  GUID service{0x000A0000u + request_.serverPort, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  query.lpServiceClassId = &service;
  query.dwNameSpace = NS_ALL;
  AFPROTOCOLS protocol{AF_INET, IPPROTO_UDP};
  query.dwNumberOfProtocols = 1;
  query.lpafpProtocols = &protocol;
  const DWORD flags = LUP_RETURN_ADDR | LUP_NEAREST;
  HANDLE lookup = nullptr;
  // The lookup does not watch cancel_, so a slow one can outlast the wait in Stop.
  if (ws::LookupServiceBegin(&query, flags, &lookup) != 0) return false;
  Buffer results;
  bool any = false, copied = false, ok = results.Allocate(sizeof(WSAQUERYSETW));
  while (ok) {
    DWORD len = results.Size();
    if (ws::LookupServiceNext(lookup, flags, &len, reinterpret_cast<WSAQUERYSETW*>(results.Data())) != 0) {
      // The length now holds the size needed; the buffer grows and the same result is asked for
      // again.
      if (ws::LastError() == WSAEFAULT && len > results.Size() && results.Resize(len)) continue;
      break;
    }
    any = true;
    if (copied) continue;  // later results are read but ignored
    WSAQUERYSETW set;
    std::memcpy(&set, results.Data(), sizeof set);
    if (set.dwNumberOfCsAddrs < 1 || !set.lpcsaBuffer) continue;
    CSADDR_INFO info;
    // The set's pointers lead into results, which the next call overwrites, so the address has to
    // be taken out in this pass.
    std::memcpy(&info, set.lpcsaBuffer, sizeof info);
    if (info.RemoteAddr.lpSockaddr && info.RemoteAddr.iSockaddrLength > 0)
      copied = address.Assign(info.RemoteAddr.lpSockaddr, size_t(info.RemoteAddr.iSockaddrLength));
  }
  const bool ended = ws::LookupServiceEnd(lookup) == 0;
  return ended && any && copied;
}

bool SyncThread::Exchange(SOCKET s, DatagramBuffer& send, DatagramBuffer& recv, uint64_t& t4) {
  PriorityBoost boost;
  boost.Begin();
  LARGE_INTEGER begin, end;
  QueryPerformanceCounter(&begin);
  // Declared after boost, so it is destroyed first and the end time is taken at raised priority,
  // whichever return is used.
  struct Timer {
    LARGE_INTEGER& begin;
    LARGE_INTEGER& end;
    int64_t& out;
    ~Timer() {
      QueryPerformanceCounter(&end);
      out = end.QuadPart - begin.QuadPart;
    }
  } timer{begin, end, exchangeTicks_};
  // Posted before the request is built, so a buffer is waiting for the reply and the request's
  // timestamp is taken as late as possible.
  if (!PostReceive(s, recv)) return false;

  uint32_t words[kSntpWords];
  BuildRequest(words, FileTimeToNtp(UtcNow100ns()));
  for (unsigned i = 0; i < kSntpWords; ++i) {
    u_long net;
    if (ws::Htonl(s, words[i], &net) != 0) return false;
    std::memcpy(send.Bytes() + i * 4, &net, 4);
  }
  if (!PostSend(s, send)) return false;
  const DWORD attempt = request_.attemptTime;
  // One deadline covers the whole exchange; stray replies do not extend it.
  const DWORD deadline = GetTickCount() + attempt;

  int recvState = kPending, sendState = kPending;
  for (;;) {
    DWORD left = deadline - GetTickCount();
    // Past the deadline the unsigned difference wraps: 5 ms late gives 4294967291, which is above
    // attempt and becomes 0. The subtraction also holds when the tick count itself wraps.
    if (left > attempt) left = 0;
    const WSAEVENT events[3] = {recv.overlapped.hEvent, send.overlapped.hEvent, cancel_.Handle()};
    // With several events signalled the lowest index is returned, so a reply is handled before a
    // cancel.
    const DWORD w = ws::WaitForMultipleEvents(3, events, FALSE, left, FALSE);
    if (w == WSA_WAIT_EVENT_0) {
      // Taken before any other work, so that checking the reply does not count as travel time. A
      // later reply replaces it.
      t4 = UtcNow100ns();
      const int st = CompletionStatus(s, recv);
      if (st == kComplete && !OriginateMatches(recv.Bytes(), send.Bytes())) {
        recv.ClearOverlapped();  // not our reply
        recvState = PostReceive(s, recv) ? kPending : kFailed;
      } else {
        recvState = st;
      }
    } else if (w == WSA_WAIT_EVENT_0 + 1) {
      sendState = CompletionStatus(s, send);
    } else {
      return false;  // cancelled, deadline passed or the wait failed
    }
    if (recvState == kPending) {
      if (sendState == kPending || sendState == kComplete) continue;
      return false;
    }
    if (recvState != kComplete) return false;
    // The reply can be reported before the send completes; the loop then waits for the send as
    // well.
    if (sendState == kPending) continue;
    return sendState == kComplete && OriginateMatches(recv.Bytes(), send.Bytes());
  }
}

bool SyncThread::RunSteps() {
  if (!WinsockLibrary::Acquire()) return false;
  SyncResult result{};
  bool measured = false;
  bool clean = true;
  SOCKET s = INVALID_SOCKET;
  {
    DatagramBuffer send, recv;
    Buffer address, local;
    do {
      if (!send.Prepare() || !recv.Prepare()) break;
      s = ws::Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, WSA_FLAG_OVERLAPPED);
      if (s == INVALID_SOCKET) break;
      if (!Resolve(address)) break;
      sockaddr_in sin;
      if (address.Size() < sizeof sin) break;
      std::memcpy(&sin, address.Data(), sizeof sin);
      if (sin.sin_family != AF_INET) break;
      u_short port;
      if (ws::Htons(s, request_.serverPort, &port) != 0) break;
      // The requested port replaces any port the address came with.
      sin.sin_port = port;
      std::memcpy(address.Data(), &sin, sizeof sin);
      if (request_.localPort) {
        sockaddr_in any = sin;
        // The copy keeps the address family, and the bind fixes only the local port.
        any.sin_addr.s_addr = INADDR_ANY;
        if (ws::Htons(s, request_.localPort, &port) != 0) break;
        any.sin_port = port;
        if (!local.Assign(&any, sizeof any)) break;
        if (ws::Bind(s, reinterpret_cast<const sockaddr*>(local.Data()), int(local.Size())) != 0) break;
      }
      QOS qos;
      std::memset(&qos, 0, sizeof qos);
      FillFlowSpec(qos.SendingFlowspec);
      FillFlowSpec(qos.ReceivingFlowspec);
      if (ws::Connect(s, reinterpret_cast<const sockaddr*>(address.Data()), int(address.Size()), &qos) != 0 &&
          ws::LastError() != WSAEWOULDBLOCK)
        break;
      uint64_t t4 = 0;
      if (!Exchange(s, send, recv, t4)) break;
      uint32_t words[kSntpWords];
      bool converted = true;
      for (unsigned i = 0; i < kSntpWords && converted; ++i) {
        u_long net, host;
        std::memcpy(&net, recv.Bytes() + i * 4, 4);
        converted = ws::Ntohl(s, net, &host) == 0;
        words[i] = static_cast<uint32_t>(host);
      }
      if (!converted) break;
      const ReplyCheck check = CheckReply(words);
      if (check != ReplyCheck::Ok) {
        // Kept for the owner, who can read it through Release once the worker has ended.
        refusal_ = SyncRefusal{check, words[3]};
        break;
      }
      result = ComputeResult(words, t4);
      measured = true;
    } while (false);
    // The socket is closed before the datagram buffers are released, because a pending receive
    // still refers to their memory and events. Winsock is released last, as these calls need it.
    address.Clear();
    local.Clear();
    if (s != INVALID_SOCKET) {
      if (ws::Shutdown(s, SD_BOTH) != 0) clean = false;
      if (ws::CloseSocket(s) != 0) clean = false;
    }
    if (!send.Release()) clean = false;
    if (!recv.Release()) clean = false;
  }
  if (!WinsockLibrary::Release()) clean = false;
  // Stored only with a clean end, so a failed run never leaves a result to
  // adjust the clock with; a stopped sync leaves the slot alone.
  if (!measured || !clean || Cancelled()) return false;
  return request_.slot->Store(result);
}

}  // namespace horlane
