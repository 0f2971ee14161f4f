/*
 * Connects the core's memory and text operations to Windows through two tables of functions.
 * Create makes a heap and installs the table that carries its handle; InstallWindowsText installs
 * comparison and ANSI conversion. Buffers must be freed while the heap they came from still
 * exists.
 */
#include "heap.h"

#include <cstring>

namespace horlane {
namespace {

void* HeapAllocFn(void* ctx, size_t n) { return HeapAlloc(static_cast<HANDLE>(ctx), 0, n); }
void* HeapReAllocFn(void* ctx, void* p, size_t n) { return HeapReAlloc(static_cast<HANDLE>(ctx), 0, p, n); }
bool HeapFreeFn(void* ctx, void* p) { return HeapFree(static_cast<HANDLE>(ctx), 0, p) != FALSE; }
HeapTable g_table{HeapAllocFn, HeapReAllocFn, HeapFreeFn, nullptr};

bool WinEqual(const WChar* a, size_t na, const WChar* b, size_t nb, bool ignoreCase) {
  // The API takes int lengths, so a longer text is refused before the casts below could turn it
  // negative.
  if (na > 0x7FFFFFFF || nb > 0x7FFFFFFF) return false;
  if (na == 0 || nb == 0) return na == nb;
  return CompareStringW(LOCALE_USER_DEFAULT, ignoreCase ? NORM_IGNORECASE : 0, W(a), int(na), W(b), int(nb)) ==
         CSTR_EQUAL;
}

size_t WinFromAnsi(const char* text, size_t n, WChar* out, size_t capacity) {
  if (n == 0 || n > 0x7FFFFFFF || capacity > 0x7FFFFFFF) return 0;
  // Without an output buffer the capacity is 0, and the call returns the number of characters
  // needed.
  const int r = MultiByteToWideChar(CP_ACP, 0, text, int(n), out ? W(out) : nullptr, out ? int(capacity) : 0);
  return r > 0 ? size_t(r) : 0;
}
const TextTable kWinText{WinEqual, WinFromAnsi};

}  // namespace

bool PrivateHeap::Create() {
  if (heap_) return false;
  heap_ = HeapCreate(0, 0, 0);
  if (!heap_) return false;
  // The handle goes in before the table is installed, so no allocation sees a null heap.
  g_table.ctx = heap_;
  SetHeapTable(&g_table);
  return true;
}

bool PrivateHeap::Destroy() {
  if (!heap_) return false;
  // The table is withdrawn first, so nothing allocates from a heap being destroyed.
  SetHeapTable(nullptr);
  const bool ok = HeapDestroy(heap_) != FALSE;
  heap_ = nullptr;
  return ok;
}

void InstallWindowsText() { SetTextTable(&kWinText); }

bool WString::FromAnsi(const char* text) {
  const size_t n = text ? strlen(text) : 0;
  if (n == 0) return AssignText(u"");
  const size_t need = WinFromAnsi(text, n, nullptr, 0);
  if (!need) return false;
  Buffer wide;
  // need counts UTF-16 units of 2 bytes.
  if (!wide.Allocate(need * 2)) return false;
  const size_t got = WinFromAnsi(text, n, reinterpret_cast<WChar*>(wide.Data()), need);
  // Given an explicit length, the conversion writes no terminator, so the count is passed on.
  return got && AssignText(reinterpret_cast<const WChar*>(wide.Data()), ptrdiff_t(got));
}

namespace {
struct LoadCtx {
  UINT id;
};
size_t LoadStringProducer(void* c, WChar* buf, size_t capacity) {
  const int n = LoadStringW(GetModuleHandleW(nullptr), static_cast<LoadCtx*>(c)->id, W(buf),
                            capacity > 0x7FFFFFFF ? 0x7FFFFFFF : int(capacity));
  return n > 0 ? size_t(n) : 0;
}
}  // namespace

bool WString::LoadResource(uint32_t id) {
  LoadCtx ctx{id};
  return FillByCallback(LoadStringProducer, &ctx);
}

}  // namespace horlane
