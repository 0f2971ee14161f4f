#pragma once
// Common Windows includes and the UTF-16 pointer casts between the core's
// char16_t and the API's wchar_t (both 16 bits on Windows).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>

#include "wstring.h"

namespace horlane {

static_assert(sizeof(wchar_t) == sizeof(WChar));
inline const wchar_t* W(const WChar* p) { return reinterpret_cast<const wchar_t*>(p); }
inline wchar_t* W(WChar* p) { return reinterpret_cast<wchar_t*>(p); }
inline const WChar* U(const wchar_t* p) { return reinterpret_cast<const WChar*>(p); }
inline WChar* U(wchar_t* p) { return reinterpret_cast<WChar*>(p); }

}  // namespace horlane
