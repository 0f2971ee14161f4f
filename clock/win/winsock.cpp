/*
 * Routes socket calls through entry points that one shared binding looks up by name. Acquire makes
 * or shares the binding and runs WSAStartup on the first reference; Release runs WSACleanup before
 * the last one goes. In between, a ws wrapper fetches its pointer through Get and returns an error
 * value when there is none. g_lock orders acquiring, releasing, the worker count and the exit
 * handler. The ws wrappers must not take it, because Acquire and Release call them while holding
 * it.
 */
#include "winsock.h"

#include "bound_api.h"

namespace horlane {
namespace {

// Slot values index this table, so both lists must keep the same order: WSARecv is entry 6 and
// kRecv is 6.
const char* const kNames[23] = {
    "WSAStartup",     "WSACleanup",     "WSASocketW",         "closesocket",
    "bind",           "WSAConnect",     "WSARecv",            "WSASend",
    "shutdown",       "WSACreateEvent", "WSACloseEvent",      "WSASetEvent",
    "WSAResetEvent",  "WSAWaitForMultipleEvents",             "WSAGetOverlappedResult",
    "WSAHtons",       "WSAHtonl",       "WSANtohl",           "WSAStringToAddressW",
    "WSALookupServiceBeginW",           "WSALookupServiceNextW", "WSALookupServiceEnd",
    "WSAGetLastError"};
enum Slot {
  kStartup, kCleanup, kSocket, kClose, kBind, kConnect, kRecv, kSend, kShutdown, kCreateEvent, kCloseEvent,
  kSetEvent, kResetEvent, kWait, kOverlapped, kHtons, kHtonl, kNtohl, kStringToAddress, kLookupBegin,
  kLookupNext, kLookupEnd, kLastError
};

// Holds the pointer, not a copy of the text, so a name given to SetFileName must stay valid. It is
// read when a binding is constructed.
const wchar_t* g_file = L"ws2_32.dll";
// An abandoned worker may still release its reference while a new one
// acquires; the count is kept under this lock.
SRWLOCK g_lock = SRWLOCK_INIT;
long g_workers = 0;  // under g_lock

using Shared = SharedLibrary<WinsockBinding>;

// The lock covers both the test and the destruction, so WorkerStarted cannot slip in between them.
void DestroyAtExit() {
  AcquireSRWLockExclusive(&g_lock);
  if (g_workers == 0) Shared::DestroyAtExit();
  ReleaseSRWLockExclusive(&g_lock);
}

// F must be the type of the function in slot s; nothing here checks the pair. Callers test the
// result for null before calling through it.
template <typename F>
F Get(Slot s) {
  WinsockBinding* b = Shared::Get();
  return b ? b->Fn<F>(s) : nullptr;
}

}  // namespace

WinsockBinding::WinsockBinding() : Binding<23>(g_file, kNames) {}

void WinsockLibrary::SetFileName(const wchar_t* file) { g_file = file ? file : L"ws2_32.dll"; }

bool WinsockLibrary::Acquire() {
  AcquireSRWLockExclusive(&g_lock);
  Shared::RegisterExit(&DestroyAtExit);
  bool ok = Shared::Acquire();
  // A count of 1 means this call took the first reference, so WSAStartup is due. Later references
  // share that start.
  if (ok && Shared::Count() == 1) {
    WSADATA data;
    if (ws::Startup(0x0202, &data) != 0) {
      // A failed WSAStartup must not be paired with WSACleanup, so the reference alone is given
      // back.
      Shared::Release();
      ok = false;
    }
  }
  ReleaseSRWLockExclusive(&g_lock);
  return ok;
}

bool WinsockLibrary::Release() {
  AcquireSRWLockExclusive(&g_lock);
  bool ok = true;
  // WSACleanup is reached through the binding, so it has to run before the last reference is
  // dropped. If it fails, the count stays 1 and the caller gets false.
  if (Shared::Count() == 1 && ws::Cleanup() != 0) ok = false;  // the binding stays
  else ok = Shared::Release();
  ReleaseSRWLockExclusive(&g_lock);
  return ok;
}

uint32_t WinsockLibrary::Count() { return Shared::Count(); }

void WinsockLibrary::WorkerStarted() {
  AcquireSRWLockExclusive(&g_lock);
  ++g_workers;
  ReleaseSRWLockExclusive(&g_lock);
}

// Must match an earlier WorkerStarted. The count has no floor and DestroyAtExit tests for exactly
// 0, so a negative count would also keep the library loaded.
void WinsockLibrary::WorkerEnded() {
  AcquireSRWLockExclusive(&g_lock);
  --g_workers;
  ReleaseSRWLockExclusive(&g_lock);
}

namespace ws {

// Acquire treats a nonzero result as failure, so a missing entry point ends like a failed start.
int Startup(WORD version, WSADATA* data) {
  auto f = Get<api::WSAStartupFn>(kStartup);
  return f ? f(version, data) : WSASYSNOTREADY;
}
int Cleanup() {
  auto f = Get<api::WSACleanupFn>(kCleanup);
  return f ? f() : SOCKET_ERROR;
}
SOCKET Socket(int af, int type, int protocol, DWORD flags) {
  auto f = Get<api::WSASocketWFn>(kSocket);
  return f ? f(af, type, protocol, nullptr, 0, flags) : INVALID_SOCKET;
}
int CloseSocket(SOCKET s) {
  auto f = Get<api::closesocketFn>(kClose);
  return f ? f(s) : SOCKET_ERROR;
}
int Bind(SOCKET s, const sockaddr* addr, int len) {
  auto f = Get<api::bindFn>(kBind);
  return f ? f(s, addr, len) : SOCKET_ERROR;
}
int Connect(SOCKET s, const sockaddr* addr, int len, QOS* qos) {
  auto f = Get<api::WSAConnectFn>(kConnect);
  return f ? f(s, addr, len, nullptr, nullptr, qos, nullptr) : SOCKET_ERROR;
}
// Passes one buffer and no completion routine; an overlapped receive is followed through ov.
int Recv(SOCKET s, WSABUF* buf, DWORD* bytes, DWORD* flags, WSAOVERLAPPED* ov) {
  auto f = Get<api::WSARecvFn>(kRecv);
  return f ? f(s, buf, 1, bytes, flags, ov, nullptr) : SOCKET_ERROR;
}
int Send(SOCKET s, WSABUF* buf, DWORD* bytes, WSAOVERLAPPED* ov) {
  auto f = Get<api::WSASendFn>(kSend);
  return f ? f(s, buf, 1, bytes, 0, ov, nullptr) : SOCKET_ERROR;
}
int Shutdown(SOCKET s, int how) {
  auto f = Get<api::shutdownFn>(kShutdown);
  return f ? f(s, how) : SOCKET_ERROR;
}
// windows.h defines CreateEvent as a macro, so callers need the same UNICODE setting as this file
// to link to the same name.
WSAEVENT CreateEvent() {
  auto f = Get<api::WSACreateEventFn>(kCreateEvent);
  return f ? f() : WSA_INVALID_EVENT;
}
BOOL CloseEvent(WSAEVENT e) {
  auto f = Get<api::WSACloseEventFn>(kCloseEvent);
  return f ? f(e) : FALSE;
}
BOOL SetEvent(WSAEVENT e) {
  auto f = Get<api::WSASetEventFn>(kSetEvent);
  return f ? f(e) : FALSE;
}
BOOL ResetEvent(WSAEVENT e) {
  auto f = Get<api::WSAResetEventFn>(kResetEvent);
  return f ? f(e) : FALSE;
}
DWORD WaitForMultipleEvents(DWORD n, const WSAEVENT* events, BOOL all, DWORD timeout, BOOL alertable) {
  auto f = Get<api::WSAWaitForMultipleEventsFn>(kWait);
  return f ? f(n, events, all, timeout, alertable) : WSA_WAIT_FAILED;
}
BOOL GetOverlappedResult(SOCKET s, WSAOVERLAPPED* ov, DWORD* bytes, BOOL wait, DWORD* flags) {
  auto f = Get<api::WSAGetOverlappedResultFn>(kOverlapped);
  return f ? f(s, ov, bytes, wait, flags) : FALSE;
}
int Htons(SOCKET s, u_short host, u_short* net) {
  auto f = Get<api::WSAHtonsFn>(kHtons);
  return f ? f(s, host, net) : SOCKET_ERROR;
}
int Htonl(SOCKET s, u_long host, u_long* net) {
  auto f = Get<api::WSAHtonlFn>(kHtonl);
  return f ? f(s, host, net) : SOCKET_ERROR;
}
int Ntohl(SOCKET s, u_long net, u_long* host) {
  auto f = Get<api::WSANtohlFn>(kNtohl);
  return f ? f(s, net, host) : SOCKET_ERROR;
}
// On entry len must hold the size of the addr buffer.
int StringToAddress(wchar_t* text, int family, sockaddr* addr, int* len) {
  auto f = Get<api::WSAStringToAddressWFn>(kStringToAddress);
  return f ? f(text, family, nullptr, addr, len) : SOCKET_ERROR;
}
int LookupServiceBegin(WSAQUERYSETW* query, DWORD flags, HANDLE* lookup) {
  auto f = Get<api::WSALookupServiceBeginWFn>(kLookupBegin);
  return f ? f(query, flags, lookup) : SOCKET_ERROR;
}
int LookupServiceNext(HANDLE lookup, DWORD flags, DWORD* len, WSAQUERYSETW* results) {
  auto f = Get<api::WSALookupServiceNextWFn>(kLookupNext);
  return f ? f(lookup, flags, len, results) : SOCKET_ERROR;
}
int LookupServiceEnd(HANDLE lookup) {
  auto f = Get<api::WSALookupServiceEndFn>(kLookupEnd);
  return f ? f(lookup) : SOCKET_ERROR;
}
int LastError() {
  auto f = Get<api::WSAGetLastErrorFn>(kLastError);
  return f ? f() : WSAEFAULT;
}

}  // namespace ws
}  // namespace horlane
