// The real PC's pool of gathered randomness: what it credits, and what it
// gives.
#include "metal/entropy_pool.h"

#include <gtest/gtest.h>

#include <array>

namespace {

std::array<std::uint8_t, 64> take(MetalEntropyPool* pool, std::uint16_t* bits) {
  std::array<std::uint8_t, 64> out{};
  *bits = metal_pool_take(pool, out.data(), out.size());
  return out;
}

TEST(EntropyPool, CountsQuarterBitsUpToItsSize) {
  MetalEntropyPool pool{};
  // 2 bits a key interrupt, a quarter bit a serial byte, nothing for the clock.
  const struct {
    std::uint8_t quarters;
    int samples;
    std::uint16_t bits_after;
  } steps[] = {{0, 10, 0}, {1, 3, 0}, {1, 1, 1}, {8, 63, 127}, {8, 1, 129}, {8, 1000, 512}};
  std::uint32_t sample = 1;
  for (const auto& step : steps) {
    for (int i = 0; i < step.samples; ++i) metal_pool_mix(&pool, sample++, step.quarters);
    EXPECT_EQ(metal_pool_bits(pool), step.bits_after);
  }
}

TEST(EntropyPool, ATakeSpendsTheCountAndGivesAtMostEightBitsAByte) {
  MetalEntropyPool pool{};
  for (std::uint32_t i = 0; i < 100; ++i) metal_pool_mix(&pool, i * 977, 8);
  std::uint8_t small[4];
  EXPECT_EQ(metal_pool_take(&pool, small, sizeof small), 32u);
  EXPECT_EQ(metal_pool_bits(pool), 0u);  // the rest is spent too: it was written out in part
  std::uint16_t bits = 1;
  take(&pool, &bits);
  EXPECT_EQ(bits, 0u);
}

TEST(EntropyPool, TheSamplesTimingShowsInWhatItGives) {
  // The same events with one counter reading a step apart, and the same
  // reading twice in a row: each changes the pool.
  MetalEntropyPool a{}, b{}, c{};
  for (std::uint32_t i = 0; i < 40; ++i) {
    metal_pool_mix(&a, 1000 + i, 1);
    metal_pool_mix(&b, 1000 + i + (i == 17 ? 1 : 0), 1);
    metal_pool_mix(&c, 1000 + (i == 18 ? 17 : i), 1);
  }
  std::uint16_t bits = 0;
  const auto from_a = take(&a, &bits);
  EXPECT_NE(from_a, take(&b, &bits));
  EXPECT_NE(from_a, take(&c, &bits));
  // Not left as the zeros it started from, anywhere.
  int zero_words = 0;
  for (std::size_t i = 0; i < from_a.size(); i += 4) {
    zero_words += from_a[i] == 0 && from_a[i + 1] == 0 && from_a[i + 2] == 0 && from_a[i + 3] == 0;
  }
  EXPECT_EQ(zero_words, 0);
}

}  // namespace
