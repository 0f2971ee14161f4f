/*
 * Checks the growable byte block: allocation, edits by range, copying out and filling through a
 * callback. A test drives its Buffer through a chain of steps, so many expectations rest on the
 * contents left by the step before. The last test swaps the heap functions that Buffer works with
 * and has to put the default back for whatever runs after it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "buffer.h"

using horlane::Buffer;

TEST(Buffer, AllocateRejectsZeroAndSecondAllocation) {
  Buffer b;
  EXPECT_FALSE(b.Allocate(0));
  ASSERT_TRUE(b.Allocate(10));
  EXPECT_EQ(b.Size(), 10u);
  EXPECT_FALSE(b.Allocate(5));
  EXPECT_EQ(b.Size(), 10u);
  EXPECT_FALSE(Buffer().Allocate(0xFFFFFFFCu));
}

TEST(Buffer, CopyToOnlyForOneTo256Bytes) {
  uint8_t out[300];
  std::memset(out, 0xAA, sizeof out);
  Buffer b;
  EXPECT_FALSE(b.CopyTo(out));
  uint8_t src[257];
  std::memset(src, 1, sizeof src);
  // 257 bytes is one past the limit, so the copy is refused whole; cutting the block to 256 keeps
  // its leading bytes and brings it into range.
  ASSERT_TRUE(b.Assign(src, 257));
  EXPECT_FALSE(b.CopyTo(out));
  EXPECT_EQ(out[0], 0xAA);  // nothing copied
  ASSERT_TRUE(b.Resize(256));
  EXPECT_TRUE(b.CopyTo(out));
  EXPECT_EQ(out[255], 1);
}

TEST(Buffer, InsertEraseAndExtract) {
  Buffer b;
  ASSERT_TRUE(b.Assign("ace", 3));
  ASSERT_TRUE(b.Insert("b", 1, 1));
  ASSERT_TRUE(b.Insert("d", 1, 3));
  // Position -1 means the end. Position 7 is refused below because the block holds six bytes by
  // then.
  ASSERT_TRUE(b.Insert("f", 1, -1));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data()), b.Size()), "abcdef");
  EXPECT_FALSE(b.Insert("x", 1, 7));
  // The source lies in the block that is being grown and shifted, so its two bytes must survive
  // the move: "ef" at offset 4 ends up in front.
  ASSERT_TRUE(b.Insert(b.Data() + 4, 2, 0));  // from inside itself
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data()), b.Size()), "efabcdef");
  Buffer part;
  EXPECT_TRUE(b.Extract(b.Data() + 2, 3, part));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(part.Data()), part.Size()), "abc");
  EXPECT_FALSE(b.Extract(b.Data() + 6, 3, part));  // runs past the end
  EXPECT_EQ(part.Size(), 3u);
  ASSERT_TRUE(b.Erase(0, 2));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data()), b.Size()), "abcdef");
  EXPECT_FALSE(b.Erase(4, 3));
  ASSERT_TRUE(b.Erase(0, -1));
  EXPECT_EQ(b.Data(), nullptr);  // removing everything frees the block
  EXPECT_FALSE(b.Free());
  EXPECT_TRUE(b.Clear());
}

TEST(Buffer, FillByCallbackGrowsAndShrinks) {
  struct Ctx {
    uint32_t need;
    int calls = 0;
  } ctx{700};
  auto producer = [](void* c, uint8_t* data, uint32_t size) -> uint32_t {
    auto* x = static_cast<Ctx*>(c);
    ++x->calls;
    if (size < x->need) return x->need;
    std::memset(data, 7, x->need);
    return x->need - 100;
  };
  Buffer b;
  // The first call is offered 16 bytes and asks for 700; the second fills 700 but reports 600,
  // which becomes the final size.
  ASSERT_TRUE(b.FillByCallback(16, producer, &ctx));
  EXPECT_EQ(ctx.calls, 2);
  EXPECT_EQ(b.Size(), 600u);
  auto failing = [](void*, uint8_t*, uint32_t) -> uint32_t { return 0; };
  EXPECT_FALSE(b.FillByCallback(16, failing, nullptr));
}

TEST(Buffer, FailedHeapLeavesBufferAsItWas) {
  // Static, because lambdas that convert to plain function pointers cannot capture a local.
  static bool fail = false;
  horlane::HeapTable table{
      [](void*, size_t n) -> void* { return fail ? nullptr : std::malloc(n); },
      [](void*, void* p, size_t n) -> void* { return fail ? nullptr : std::realloc(p, n); },
      [](void*, void* p) {
        std::free(p);
        return true;
      },
      nullptr};
  horlane::SetHeapTable(&table);
  {
    // The inner scope ends the buffer's life while the table that allocated its block is still
    // set.
    Buffer b;
    ASSERT_TRUE(b.Assign("abc", 3));
    fail = true;
    EXPECT_FALSE(b.Insert("d", 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data()), b.Size()), "abc");
    fail = false;
  }
  horlane::SetHeapTable(nullptr);
}
