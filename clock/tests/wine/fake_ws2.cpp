// A stand-in for ws2_32 in tests: every name forwards to ws2_32 except the
// name-service calls, which Wine only stubs. "ntp.test" resolves to
// 127.0.0.1; "slow.test" blocks for 7 s and then fails. shutdown can be
// made to fail. Unloading this library while a look-up runs in it ends the
// process with code 3.
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {
int g_next = 0;
GUID g_lastClass{};
DWORD g_lastFlags = 0;
bool g_failShutdown = false;
volatile LONG g_inLookup = 0;
}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // reserved is null when FreeLibrary unloads us, not at process end.
  if (reason == DLL_PROCESS_DETACH && !reserved && g_inLookup > 0) TerminateProcess(GetCurrentProcess(), 3);
  return TRUE;
}

__declspec(dllexport) void FakeFailShutdown(BOOL fail) { g_failShutdown = fail != FALSE; }

INT WSAAPI FakeShutdown(SOCKET s, int how) {
  const int r = shutdown(s, how);
  if (!g_failShutdown) return r;
  WSASetLastError(WSAENETDOWN);
  return SOCKET_ERROR;
}

__declspec(dllexport) void FakeLastQuery(GUID* serviceClass, DWORD* flags) {
  *serviceClass = g_lastClass;
  *flags = g_lastFlags;
}

INT WSAAPI FakeLookupServiceBeginW(LPWSAQUERYSETW query, DWORD flags, LPHANDLE lookup) {
  const wchar_t* name = query ? query->lpszServiceInstanceName : nullptr;
  if (query && query->lpServiceClassId) g_lastClass = *query->lpServiceClassId;
  g_lastFlags = flags;
  if (name && std::wcscmp(name, L"ntp.test") == 0) {
    g_next = 0;
    *lookup = reinterpret_cast<HANDLE>(1);
    return 0;
  }
  if (name && std::wcscmp(name, L"slow.test") == 0) {
    InterlockedIncrement(&g_inLookup);
    Sleep(7000);
    InterlockedDecrement(&g_inLookup);
  }
  WSASetLastError(WSAHOST_NOT_FOUND);
  return SOCKET_ERROR;
}

INT WSAAPI FakeLookupServiceNextW(HANDLE, DWORD, LPDWORD length, LPWSAQUERYSETW results) {
  if (g_next > 0) {
    WSASetLastError(WSA_E_NO_MORE);
    return SOCKET_ERROR;
  }
  struct Block {
    WSAQUERYSETW set;
    CSADDR_INFO info;
    sockaddr_in local;
    sockaddr_in remote;
  };
  if (*length < sizeof(Block)) {
    *length = sizeof(Block);
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  auto* b = reinterpret_cast<Block*>(results);
  std::memset(b, 0, sizeof *b);
  b->set.dwSize = sizeof b->set;
  b->set.dwNumberOfCsAddrs = 1;
  b->set.lpcsaBuffer = &b->info;
  b->remote.sin_family = AF_INET;
  b->remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  b->local.sin_family = AF_INET;
  b->info.RemoteAddr.lpSockaddr = reinterpret_cast<sockaddr*>(&b->remote);
  b->info.RemoteAddr.iSockaddrLength = sizeof b->remote;
  b->info.LocalAddr.lpSockaddr = reinterpret_cast<sockaddr*>(&b->local);
  b->info.LocalAddr.iSockaddrLength = sizeof b->local;
  b->info.iSocketType = SOCK_DGRAM;
  b->info.iProtocol = IPPROTO_UDP;
  ++g_next;
  return 0;
}

INT WSAAPI FakeLookupServiceEnd(HANDLE) { return 0; }
}
