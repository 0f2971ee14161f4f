// Compile-time checks of the Win32 layouts and signatures the program
// depends on. The shipped program is the 32-bit build, which only compiles
// here (no 32-bit program runs), so its layout is checked at build time.
#include "bound_api.h"
#include "sntp_client.h"

#include <commctrl.h>
#include <htmlhelp.h>
#include <shellapi.h>
#include <uxtheme.h>
#include <winver.h>

#include <cstddef>
#include <type_traits>

namespace horlane {
namespace {

// The match is exact, with no conversions: a const, an integer type of the same size or another
// calling convention makes it false.
template <typename Ours, typename System>
constexpr bool kSame = std::is_same_v<Ours, System>;

// For closesocket this compares api::closesocketFn with decltype(&::closesocket). The operand of
// decltype is not evaluated, so the check calls nothing and adds no import of the function.
#define HORLANE_SAME_SIGNATURE(name) \
  static_assert(kSame<api::name##Fn, decltype(&::name)>, "bound signature of " #name " differs from the system's")
HORLANE_SAME_SIGNATURE(WSAStartup);
HORLANE_SAME_SIGNATURE(WSACleanup);
HORLANE_SAME_SIGNATURE(WSASocketW);
HORLANE_SAME_SIGNATURE(closesocket);
HORLANE_SAME_SIGNATURE(bind);
HORLANE_SAME_SIGNATURE(WSAConnect);
HORLANE_SAME_SIGNATURE(WSARecv);
HORLANE_SAME_SIGNATURE(WSASend);
HORLANE_SAME_SIGNATURE(shutdown);
HORLANE_SAME_SIGNATURE(WSACreateEvent);
HORLANE_SAME_SIGNATURE(WSACloseEvent);
HORLANE_SAME_SIGNATURE(WSASetEvent);
HORLANE_SAME_SIGNATURE(WSAResetEvent);
HORLANE_SAME_SIGNATURE(WSAWaitForMultipleEvents);
HORLANE_SAME_SIGNATURE(WSAGetOverlappedResult);
HORLANE_SAME_SIGNATURE(WSAHtons);
HORLANE_SAME_SIGNATURE(WSAHtonl);
HORLANE_SAME_SIGNATURE(WSANtohl);
HORLANE_SAME_SIGNATURE(WSAStringToAddressW);
HORLANE_SAME_SIGNATURE(WSALookupServiceBeginW);
HORLANE_SAME_SIGNATURE(WSALookupServiceNextW);
HORLANE_SAME_SIGNATURE(WSALookupServiceEnd);
HORLANE_SAME_SIGNATURE(WSAGetLastError);
HORLANE_SAME_SIGNATURE(RegCreateKeyExW);
HORLANE_SAME_SIGNATURE(RegOpenKeyExW);
HORLANE_SAME_SIGNATURE(RegCloseKey);
HORLANE_SAME_SIGNATURE(RegQueryValueExW);
HORLANE_SAME_SIGNATURE(RegSetValueExW);
HORLANE_SAME_SIGNATURE(RegDeleteValueW);
HORLANE_SAME_SIGNATURE(GetFileVersionInfoSizeW);
HORLANE_SAME_SIGNATURE(GetFileVersionInfoW);
HORLANE_SAME_SIGNATURE(VerQueryValueW);
// Here the tags declared in bound_api.h meet the full system structures; a misspelt tag would be
// another type and fail.
HORLANE_SAME_SIGNATURE(InitCommonControlsEx);
HORLANE_SAME_SIGNATURE(EnableThemeDialogTexture);
HORLANE_SAME_SIGNATURE(HtmlHelpW);
HORLANE_SAME_SIGNATURE(Shell_NotifyIconW);
#undef HORLANE_SAME_SIGNATURE

// The SNTP packet and the result record.
static_assert(kSntpPacketSize == 48 && sizeof(uint32_t[kSntpWords]) == kSntpPacketSize);
// This stands outside the 32-bit block, so the size must hold for every build, whatever the
// pointer size.
static_assert(sizeof(SyncResult) == 32);

#if defined(__i386__)
// The 32-bit layouts (WINAPI is __stdcall, pointers 4 bytes).
static_assert(sizeof(void*) == 4);
// The members up to the vendor pointer take 394 bytes, 2 of padding align it at 396, and its 4
// bytes make 400.
static_assert(sizeof(WSADATA) == 400);
// Fifteen members of 4 bytes each.
static_assert(sizeof(WSAQUERYSETW) == 60);
// Two SOCKET_ADDRESS of 8 bytes and two ints.
static_assert(sizeof(CSADDR_INFO) == 24);
static_assert(sizeof(SOCKET_ADDRESS) == 8);
static_assert(sizeof(AFPROTOCOLS) == 8);
static_assert(sizeof(FLOWSPEC) == 32);
// Two FLOWSPEC of 32 bytes and a WSABUF of 8.
static_assert(sizeof(QOS) == 72);
static_assert(sizeof(WSABUF) == 8);
static_assert(sizeof(WSAOVERLAPPED) == 20);
static_assert(sizeof(sockaddr_in) == 16);
static_assert(sizeof(GUID) == 16);
static_assert(sizeof(SOCKET) == 4);
static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(FILETIME) == 8);
static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);
static_assert(sizeof(TCITEMW) == 28);
static_assert(sizeof(NMHDR) == 12);
// The offset equals the size of the structure without guidItem and what follows: 24 bytes up to
// szTip, 256 for the tip, 8 of state, 512 for szInfo, 4, 128 for the title and 4 of flags.
static_assert(offsetof(NOTIFYICONDATAW, guidItem) == 936);
#endif

}  // namespace
}  // namespace horlane
