/*
 * Gives each function that is looked up by name a pointer type, grouped by the DLL that exports
 * it. An address found by name carries no type, so the cast to one of these aliases is what fixes
 * the parameters and the calling convention of the call. Each alias is the function's name plus
 * Fn; the macro in bound_api_checks.cpp builds the alias name that way, so a new alias needs that
 * spelling and its own line there to be checked.
 */
#pragma once
// The signatures through which every function bound by name is called.
// bound_api_checks.cpp holds each against the system's own declaration, so
// a wrong parameter or calling convention fails the build (the 32-bit one
// in particular, where WINAPI is __stdcall).
#include "win.h"

#include <ws2tcpip.h>

// Only pointers to these two structures appear below, so declaring their tags is enough and
// commctrl.h and shellapi.h stay out of this header. The declarations must stand outside the
// namespace: first named inside horlane::api, the tags would make new types unrelated to the
// system's.
struct tagINITCOMMONCONTROLSEX;
struct _NOTIFYICONDATAW;

namespace horlane::api {

// ws2_32
using WSAStartupFn = int(WSAAPI*)(WORD, LPWSADATA);
using WSACleanupFn = int(WSAAPI*)();
using WSASocketWFn = SOCKET(WSAAPI*)(int, int, int, LPWSAPROTOCOL_INFOW, GROUP, DWORD);
using closesocketFn = int(WSAAPI*)(SOCKET);
using bindFn = int(WSAAPI*)(SOCKET, const sockaddr*, int);
using WSAConnectFn = int(WSAAPI*)(SOCKET, const sockaddr*, int, LPWSABUF, LPWSABUF, LPQOS, LPQOS);
using WSARecvFn = int(WSAAPI*)(SOCKET, LPWSABUF, DWORD, LPDWORD, LPDWORD, LPWSAOVERLAPPED,
                               LPWSAOVERLAPPED_COMPLETION_ROUTINE);
using WSASendFn = int(WSAAPI*)(SOCKET, LPWSABUF, DWORD, LPDWORD, DWORD, LPWSAOVERLAPPED,
                               LPWSAOVERLAPPED_COMPLETION_ROUTINE);
using shutdownFn = int(WSAAPI*)(SOCKET, int);
using WSACreateEventFn = WSAEVENT(WSAAPI*)();
using WSACloseEventFn = BOOL(WSAAPI*)(WSAEVENT);
using WSASetEventFn = BOOL(WSAAPI*)(WSAEVENT);
using WSAResetEventFn = BOOL(WSAAPI*)(WSAEVENT);
using WSAWaitForMultipleEventsFn = DWORD(WSAAPI*)(DWORD, const WSAEVENT*, BOOL, DWORD, BOOL);
using WSAGetOverlappedResultFn = BOOL(WSAAPI*)(SOCKET, LPWSAOVERLAPPED, LPDWORD, BOOL, LPDWORD);
using WSAHtonsFn = int(WSAAPI*)(SOCKET, u_short, u_short*);
using WSAHtonlFn = int(WSAAPI*)(SOCKET, u_long, u_long*);
using WSANtohlFn = int(WSAAPI*)(SOCKET, u_long, u_long*);
using WSAStringToAddressWFn = INT(WSAAPI*)(LPWSTR, INT, LPWSAPROTOCOL_INFOW, LPSOCKADDR, LPINT);
using WSALookupServiceBeginWFn = INT(WSAAPI*)(LPWSAQUERYSETW, DWORD, LPHANDLE);
using WSALookupServiceNextWFn = INT(WSAAPI*)(HANDLE, DWORD, LPDWORD, LPWSAQUERYSETW);
using WSALookupServiceEndFn = INT(WSAAPI*)(HANDLE);
using WSAGetLastErrorFn = int(WSAAPI*)();

// advapi32
using RegCreateKeyExWFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY,
                                           LPDWORD);
using RegOpenKeyExWFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
using RegCloseKeyFn = LSTATUS(WINAPI*)(HKEY);
using RegQueryValueExWFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using RegSetValueExWFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
using RegDeleteValueWFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR);

// version
using GetFileVersionInfoSizeWFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
using GetFileVersionInfoWFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
using VerQueryValueWFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

// comctl32, uxtheme, hhctrl.ocx, shell32
using InitCommonControlsExFn = BOOL(WINAPI*)(const tagINITCOMMONCONTROLSEX*);
using EnableThemeDialogTextureFn = HRESULT(WINAPI*)(HWND, DWORD);
using HtmlHelpWFn = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
using Shell_NotifyIconWFn = BOOL(WINAPI*)(DWORD, _NOTIFYICONDATAW*);

}  // namespace horlane::api
