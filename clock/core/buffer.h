#pragma once
// Heap blocks with a 32-bit byte count in front. The heap comes through a
// small table so the Windows-free core runs natively on malloc.
#include <cstddef>
#include <cstdint>

namespace horlane {

struct HeapTable {
  void* (*alloc)(void* ctx, size_t n);
  void* (*realloc)(void* ctx, void* block, size_t n);
  bool (*free)(void* ctx, void* block);
  void* ctx;
};

// nullptr restores the malloc table.
void SetHeapTable(const HeapTable* table);
const HeapTable& CurrentHeapTable();

constexpr uint32_t kBufferMaxSize = 0xFFFFFFFBu;

class Buffer {
public:
  // Returns the size it needs (0 = failure). Called with the current data.
  using Producer = uint32_t (*)(void* ctx, uint8_t* data, uint32_t size);

  Buffer() = default;
  ~Buffer() { Clear(); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
  Buffer& operator=(Buffer&& o) noexcept {
    if (this != &o) {
      Clear();
      block_ = o.block_;
      o.block_ = nullptr;
    }
    return *this;
  }

  bool Allocate(size_t n);
  bool Resize(size_t n);
  bool Free();
  bool Clear();
  uint8_t* Data() const { return block_ ? block_ + 4 : nullptr; }
  uint32_t Size() const;
  bool Assign(const void* mem, size_t n);
  bool CopyTo(void* mem) const;
  bool CopyFrom(const Buffer& other);
  bool Insert(const void* mem, size_t n, ptrdiff_t pos = -1);
  bool Erase(size_t pos, ptrdiff_t n = -1);
  bool Extract(const void* from, size_t n, Buffer& dest) const;
  bool FillByCallback(uint32_t startSize, Producer producer, void* ctx);

private:
  uint8_t* block_ = nullptr;
};

}  // namespace horlane
