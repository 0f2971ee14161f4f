#include "winsock.h"

namespace horlane {
namespace {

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

const wchar_t* g_file = L"ws2_32.dll";
// An abandoned worker may still release its reference while a new one
// acquires; the count is kept under this lock.
SRWLOCK g_lock = SRWLOCK_INIT;
long g_workers = 0;  // under g_lock

using Shared = SharedLibrary<WinsockBinding>;

void DestroyAtExit() {
  AcquireSRWLockExclusive(&g_lock);
  if (g_workers == 0) Shared::DestroyAtExit();
  ReleaseSRWLockExclusive(&g_lock);
}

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
  if (ok && Shared::Count() == 1) {
    WSADATA data;
    if (ws::Startup(0x0202, &data) != 0) {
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

void WinsockLibrary::WorkerEnded() {
  AcquireSRWLockExclusive(&g_lock);
  --g_workers;
  ReleaseSRWLockExclusive(&g_lock);
}

namespace ws {

int Startup(WORD version, WSADATA* data) {
  auto f = Get<int(WSAAPI*)(WORD, WSADATA*)>(kStartup);
  return f ? f(version, data) : WSASYSNOTREADY;
}
int Cleanup() {
  auto f = Get<int(WSAAPI*)()>(kCleanup);
  return f ? f() : SOCKET_ERROR;
}
SOCKET Socket(int af, int type, int protocol, DWORD flags) {
  auto f = Get<SOCKET(WSAAPI*)(int, int, int, WSAPROTOCOL_INFOW*, GROUP, DWORD)>(kSocket);
  return f ? f(af, type, protocol, nullptr, 0, flags) : INVALID_SOCKET;
}
int CloseSocket(SOCKET s) {
  auto f = Get<int(WSAAPI*)(SOCKET)>(kClose);
  return f ? f(s) : SOCKET_ERROR;
}
int Bind(SOCKET s, const sockaddr* addr, int len) {
  auto f = Get<int(WSAAPI*)(SOCKET, const sockaddr*, int)>(kBind);
  return f ? f(s, addr, len) : SOCKET_ERROR;
}
int Connect(SOCKET s, const sockaddr* addr, int len, QOS* qos) {
  auto f = Get<int(WSAAPI*)(SOCKET, const sockaddr*, int, WSABUF*, WSABUF*, QOS*, QOS*)>(kConnect);
  return f ? f(s, addr, len, nullptr, nullptr, qos, nullptr) : SOCKET_ERROR;
}
int Recv(SOCKET s, WSABUF* buf, DWORD* bytes, DWORD* flags, WSAOVERLAPPED* ov) {
  auto f = Get<int(WSAAPI*)(SOCKET, WSABUF*, DWORD, DWORD*, DWORD*, WSAOVERLAPPED*,
                            LPWSAOVERLAPPED_COMPLETION_ROUTINE)>(kRecv);
  return f ? f(s, buf, 1, bytes, flags, ov, nullptr) : SOCKET_ERROR;
}
int Send(SOCKET s, WSABUF* buf, DWORD* bytes, WSAOVERLAPPED* ov) {
  auto f = Get<int(WSAAPI*)(SOCKET, WSABUF*, DWORD, DWORD*, DWORD, WSAOVERLAPPED*,
                            LPWSAOVERLAPPED_COMPLETION_ROUTINE)>(kSend);
  return f ? f(s, buf, 1, bytes, 0, ov, nullptr) : SOCKET_ERROR;
}
int Shutdown(SOCKET s, int how) {
  auto f = Get<int(WSAAPI*)(SOCKET, int)>(kShutdown);
  return f ? f(s, how) : SOCKET_ERROR;
}
WSAEVENT CreateEvent() {
  auto f = Get<WSAEVENT(WSAAPI*)()>(kCreateEvent);
  return f ? f() : WSA_INVALID_EVENT;
}
BOOL CloseEvent(WSAEVENT e) {
  auto f = Get<BOOL(WSAAPI*)(WSAEVENT)>(kCloseEvent);
  return f ? f(e) : FALSE;
}
BOOL SetEvent(WSAEVENT e) {
  auto f = Get<BOOL(WSAAPI*)(WSAEVENT)>(kSetEvent);
  return f ? f(e) : FALSE;
}
BOOL ResetEvent(WSAEVENT e) {
  auto f = Get<BOOL(WSAAPI*)(WSAEVENT)>(kResetEvent);
  return f ? f(e) : FALSE;
}
DWORD WaitForMultipleEvents(DWORD n, const WSAEVENT* events, BOOL all, DWORD timeout, BOOL alertable) {
  auto f = Get<DWORD(WSAAPI*)(DWORD, const WSAEVENT*, BOOL, DWORD, BOOL)>(kWait);
  return f ? f(n, events, all, timeout, alertable) : WSA_WAIT_FAILED;
}
BOOL GetOverlappedResult(SOCKET s, WSAOVERLAPPED* ov, DWORD* bytes, BOOL wait, DWORD* flags) {
  auto f = Get<BOOL(WSAAPI*)(SOCKET, WSAOVERLAPPED*, DWORD*, BOOL, DWORD*)>(kOverlapped);
  return f ? f(s, ov, bytes, wait, flags) : FALSE;
}
int Htons(SOCKET s, u_short host, u_short* net) {
  auto f = Get<int(WSAAPI*)(SOCKET, u_short, u_short*)>(kHtons);
  return f ? f(s, host, net) : SOCKET_ERROR;
}
int Htonl(SOCKET s, u_long host, u_long* net) {
  auto f = Get<int(WSAAPI*)(SOCKET, u_long, u_long*)>(kHtonl);
  return f ? f(s, host, net) : SOCKET_ERROR;
}
int Ntohl(SOCKET s, u_long net, u_long* host) {
  auto f = Get<int(WSAAPI*)(SOCKET, u_long, u_long*)>(kNtohl);
  return f ? f(s, net, host) : SOCKET_ERROR;
}
int StringToAddress(wchar_t* text, int family, sockaddr* addr, int* len) {
  auto f = Get<int(WSAAPI*)(LPWSTR, INT, WSAPROTOCOL_INFOW*, sockaddr*, INT*)>(kStringToAddress);
  return f ? f(text, family, nullptr, addr, len) : SOCKET_ERROR;
}
int LookupServiceBegin(WSAQUERYSETW* query, DWORD flags, HANDLE* lookup) {
  auto f = Get<int(WSAAPI*)(WSAQUERYSETW*, DWORD, HANDLE*)>(kLookupBegin);
  return f ? f(query, flags, lookup) : SOCKET_ERROR;
}
int LookupServiceNext(HANDLE lookup, DWORD flags, DWORD* len, WSAQUERYSETW* results) {
  auto f = Get<int(WSAAPI*)(HANDLE, DWORD, DWORD*, WSAQUERYSETW*)>(kLookupNext);
  return f ? f(lookup, flags, len, results) : SOCKET_ERROR;
}
int LookupServiceEnd(HANDLE lookup) {
  auto f = Get<int(WSAAPI*)(HANDLE)>(kLookupEnd);
  return f ? f(lookup) : SOCKET_ERROR;
}
int LastError() {
  auto f = Get<int(WSAAPI*)()>(kLastError);
  return f ? f() : WSAEFAULT;
}

}  // namespace ws
}  // namespace horlane
