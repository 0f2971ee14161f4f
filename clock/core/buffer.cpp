/*
 * Keeps a byte block whose first four bytes hold its length, with memory coming from a replaceable
 * heap table. An empty buffer has no block at all, so length zero and a null pointer go together.
 * The editing methods do their work through Resize, which is where blocks are allocated, grown,
 * shrunk and released.
 */
#include "buffer.h"

#include <cstdlib>
#include <cstring>

namespace horlane {
namespace {

void* MallocAlloc(void*, size_t n) { return std::malloc(n); }
void* MallocRealloc(void*, void* p, size_t n) { return std::realloc(p, n); }
bool MallocFree(void*, void* p) {
  std::free(p);
  return true;
}
const HeapTable kMallocTable{MallocAlloc, MallocRealloc, MallocFree, nullptr};
const HeapTable* g_heap = &kMallocTable;

// Copied bytewise, so the block needs no particular alignment.
void SetCount(uint8_t* block, uint32_t n) { std::memcpy(block, &n, 4); }

}  // namespace

// Blocks are resized and freed through the table current at that moment, so switch tables only
// while no buffer holds a block.
void SetHeapTable(const HeapTable* table) { g_heap = table ? table : &kMallocTable; }
const HeapTable& CurrentHeapTable() { return *g_heap; }

uint32_t Buffer::Size() const {
  if (!block_) return 0;
  uint32_t n;
  std::memcpy(&n, block_, 4);
  return n;
}

bool Buffer::Allocate(size_t n) {
  // The largest n plus the four count bytes is 0xFFFFFFFF, so the sum still fits a 32-bit size_t.
  // An existing block is refused rather than leaked.
  if (block_ || n == 0 || n > kBufferMaxSize) return false;
  auto* b = static_cast<uint8_t*>(g_heap->alloc(g_heap->ctx, n + 4));
  if (!b) return false;
  SetCount(b, static_cast<uint32_t>(n));
  block_ = b;
  return true;
}

bool Buffer::Resize(size_t n) {
  if (n == Size()) return true;
  if (n == 0) return Clear();
  if (n > kBufferMaxSize) return false;
  if (!block_) return Allocate(n);
  auto* b = static_cast<uint8_t*>(g_heap->realloc(g_heap->ctx, block_, n + 4));
  // A failed realloc leaves the old block and its count valid, so the buffer keeps its contents.
  if (!b) return false;
  SetCount(b, static_cast<uint32_t>(n));
  block_ = b;
  return true;
}

bool Buffer::Free() {
  if (!block_) return false;
  if (!g_heap->free(g_heap->ctx, block_)) return false;
  block_ = nullptr;
  return true;
}

bool Buffer::Clear() { return block_ ? Free() : true; }

bool Buffer::Assign(const void* mem, size_t n) {
  if (n && !mem) return false;
  if (!Resize(n)) return false;
  if (n) std::memmove(Data(), mem, n);
  return true;
}

bool Buffer::CopyTo(void* mem) const {
  const uint32_t n = Size();
  // Copies only 1 to 256 bytes; the caller must provide room for Size() bytes, as no capacity is
  // passed.
  if (n < 1 || n > 256 || !mem) return false;
  std::memcpy(mem, Data(), n);
  return true;
}

bool Buffer::CopyFrom(const Buffer& other) {
  if (&other == this) return true;
  return Assign(other.Data(), other.Size());
}

bool Buffer::Insert(const void* mem, size_t n, ptrdiff_t pos) {
  const uint32_t old = Size();
  if (n == 0) return true;
  // Subtracting from the maximum avoids the overflow that old + n could cause.
  if (!mem || n > kBufferMaxSize - old) return false;
  const size_t at = pos < 0 ? old : static_cast<size_t>(pos);
  if (at > old) return false;
  // The source may lie inside this buffer; keep a copy across the resize.
  const uint8_t* src = static_cast<const uint8_t*>(mem);
  const bool inside = block_ && src >= Data() && src < Data() + old;
  Buffer copy;
  if (inside) {
    if (!copy.Assign(src, n)) return false;
    src = copy.Data();
  }
  if (!Resize(old + n)) return false;
  // Inserting 2 bytes at 1 into 4 bytes grows the block to 6, moves the 3 tail bytes from 1 to 3,
  // then fills 1 and 2.
  std::memmove(Data() + at + n, Data() + at, old - at);
  std::memcpy(Data() + at, src, n);
  return true;
}

bool Buffer::Erase(size_t pos, ptrdiff_t n) {
  const uint32_t old = Size();
  if (pos > old) return false;
  // A negative n means up to the end: pos 2 of 5 bytes gives 3. A larger count than remains is
  // refused, not shortened.
  const size_t count = n < 0 ? old - pos : static_cast<size_t>(n);
  if (count > old - pos) return false;
  if (count == 0) return true;
  if (count == old) return Clear();
  // The tail has to move down before Resize cuts off the end.
  std::memmove(Data() + pos, Data() + pos + count, old - pos - count);
  return Resize(old - count);
}

bool Buffer::Extract(const void* from, size_t n, Buffer& dest) const {
  const auto* p = static_cast<const uint8_t*>(from);
  if (!block_ || !p || &dest == this) return false;
  // The range must lie wholly inside this buffer. It is appended to dest, not put in place of its
  // contents.
  if (p < Data() || p > Data() + Size() || n > static_cast<size_t>(Data() + Size() - p)) return false;
  return dest.Insert(p, n, -1);
}

bool Buffer::FillByCallback(uint32_t startSize, Producer producer, void* ctx) {
  uint32_t size = startSize;
  for (;;) {
    if (!Resize(size)) return false;
    // Suppose size is 100 and the producer asks for 260: the block grows and the producer runs
    // again. If it then returns 240, the block is trimmed to 240 and the loop ends.
    const uint32_t need = producer(ctx, Data(), Size());
    if (need == 0) return false;
    if (need == size) return true;
    if (need < size) return Resize(need);
    size = need;
  }
}

}  // namespace horlane
