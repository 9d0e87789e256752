// The fixed arena behind the heap: blocks that do not overlap, taken back and
// joined so that the serial rings can be had again after a close.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "metal/arena.h"

namespace {

class MetalArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { metal_arena_init(arena, memory, sizeof memory); }
  alignas(8) std::uint8_t memory[1024];
  MetalArena arena{};
};

}  // namespace

TEST_F(MetalArenaTest, BlocksAreAlignedApartAndCounted) {
  auto* a = static_cast<std::uint8_t*>(metal_arena_alloc(arena, 100));
  auto* b = static_cast<std::uint8_t*>(metal_arena_alloc(arena, 1));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 8, 0u);
  EXPECT_GE(b, a + 100);
  std::memset(a, 0xAA, 100);
  *b = 0x55;
  EXPECT_EQ(a[99], 0xAA);
  EXPECT_EQ(arena.live, 2);
  metal_arena_free(arena, a);
  metal_arena_free(arena, b);
  EXPECT_EQ(arena.live, 0);
}

TEST_F(MetalArenaTest, FreedNeighboursJoinSoTheWholeArenaComesBack) {
  // Open, close, open again: the rings of the serial driver.
  for (int round = 0; round < 3; ++round) {
    void* rx = metal_arena_alloc(arena, 600);
    void* tx = metal_arena_alloc(arena, 300);
    ASSERT_NE(rx, nullptr) << round;
    ASSERT_NE(tx, nullptr) << round;
    EXPECT_EQ(metal_arena_alloc(arena, 200), nullptr) << "no room is left";
    metal_arena_free(arena, rx);
    metal_arena_free(arena, tx);
  }
  // In either order of freeing, one block of nearly everything fits again.
  void* a = metal_arena_alloc(arena, 400);
  void* b = metal_arena_alloc(arena, 400);
  metal_arena_free(arena, b);
  metal_arena_free(arena, a);
  EXPECT_NE(metal_arena_alloc(arena, 1024 - 8), nullptr);
}

TEST_F(MetalArenaTest, TooLargeStrayAndDoubleFreesChangeNothing) {
  EXPECT_EQ(metal_arena_alloc(arena, 1024), nullptr);
  EXPECT_EQ(metal_arena_alloc(arena, static_cast<std::size_t>(-1)), nullptr);
  void* a = metal_arena_alloc(arena, 64);
  ASSERT_NE(a, nullptr);
  metal_arena_free(arena, nullptr);
  metal_arena_free(arena, memory + 3);
  metal_arena_free(arena, a);
  metal_arena_free(arena, a);
  EXPECT_EQ(arena.live, 0);
  EXPECT_NE(metal_arena_alloc(arena, 1024 - 8), nullptr);
  MetalArena tiny{};
  metal_arena_init(tiny, memory, 7);
  EXPECT_EQ(metal_arena_alloc(tiny, 1), nullptr);
  metal_arena_free(tiny, memory);
}
