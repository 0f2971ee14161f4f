#pragma once
// ws2_32 bound by name at run time: one reference-counted global; the first
// reference starts Winsock 2.2, the last cleans it up.
#include <ws2tcpip.h>

#include "library.h"
#include "win.h"

namespace horlane {

class WinsockBinding : public Binding<23> {
public:
  WinsockBinding();
};

class WinsockLibrary {
public:
  static bool Acquire();
  static bool Release();
  static uint32_t Count();
  // Brackets a sync worker's life. While a worker may run, the exit-time
  // clean-up leaves the library loaded: the worker may be inside it.
  static void WorkerStarted();
  static void WorkerEnded();
  // Tests bind a stand-in library of the same names.
  static void SetFileName(const wchar_t* file);
};

// Wrappers: each fails (SOCKET_ERROR, INVALID_SOCKET, FALSE or null) while
// the library is not bound; LastError then gives WSAEFAULT.
namespace ws {
int Startup(WORD version, WSADATA* data);
int Cleanup();
SOCKET Socket(int af, int type, int protocol, DWORD flags);
int CloseSocket(SOCKET s);
int Bind(SOCKET s, const sockaddr* addr, int len);
int Connect(SOCKET s, const sockaddr* addr, int len, QOS* qos);
int Recv(SOCKET s, WSABUF* buf, DWORD* bytes, DWORD* flags, WSAOVERLAPPED* ov);
int Send(SOCKET s, WSABUF* buf, DWORD* bytes, WSAOVERLAPPED* ov);
int Shutdown(SOCKET s, int how);
WSAEVENT CreateEvent();
BOOL CloseEvent(WSAEVENT e);
BOOL SetEvent(WSAEVENT e);
BOOL ResetEvent(WSAEVENT e);
DWORD WaitForMultipleEvents(DWORD n, const WSAEVENT* events, BOOL all, DWORD timeout, BOOL alertable);
BOOL GetOverlappedResult(SOCKET s, WSAOVERLAPPED* ov, DWORD* bytes, BOOL wait, DWORD* flags);
int Htons(SOCKET s, u_short host, u_short* net);
int Htonl(SOCKET s, u_long host, u_long* net);
int Ntohl(SOCKET s, u_long net, u_long* host);
int StringToAddress(wchar_t* text, int family, sockaddr* addr, int* len);
int LookupServiceBegin(WSAQUERYSETW* query, DWORD flags, HANDLE* lookup);
int LookupServiceNext(HANDLE lookup, DWORD flags, DWORD* len, WSAQUERYSETW* results);
int LookupServiceEnd(HANDLE lookup);
int LastError();
}  // namespace ws

}  // namespace horlane
